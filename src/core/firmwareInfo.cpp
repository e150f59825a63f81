/*
 * Turns the raw firmware reply into a short display line and decides whether family and version
 * are ones the program goes on with. The line is assembled from tokens of the text; the family
 * check then compares the start of such a line with a rule table, while the version check holds a
 * number against a fixed range. Nothing is shown or stored here: the results carry the texts for
 * the caller. A family without a rule yields the defaults of FamilyCheck, unsupported and without
 * texts.
 */
#include "core/firmwareInfo.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace
{

// strtok over a string view: every call may use other delimiters, and once
// the text is used up every further token is empty.
class Tokenizer
{
  public:
    // Only a view is kept, so the text must outlive the tokenizer and the tokens it hands out.
    explicit Tokenizer(std::string_view text) : rest_(text) {}

    std::string_view next(std::string_view delimiters)
    {
        const auto begin = rest_.find_first_not_of(delimiters);
        if (begin == std::string_view::npos) {
            rest_ = {};
            return {};
        }
        rest_.remove_prefix(begin);
        const auto end = rest_.find_first_of(delimiters);
        const std::string_view token = rest_.substr(0, end);
        // Drops the token and the one delimiter that ended it. At the end of the text npos + 1
        // would wrap to 0, and the same token would come back on the next call.
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return token;
    }

  private:
    std::string_view rest_;
};

QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

struct FamilyRule {
    std::string_view prefix;
    bool supported;
    std::string_view popup;
    std::string_view status;
    bool statusAlsoToConnLog;
};

// The first matching prefix decides. Support and texts are independent columns: ZPX12 counts as
// supported and still brings a popup and a status text.
constexpr std::array<FamilyRule, 5> kFamilyRules{{
    {"K-ZIR-VK", true, "", "", false},
    {"K-ZIR-LT", false,
     "Incompatible hardware detected!\nPlease use K-ZIR-LT-Divor software version!",
     "Please use K-ZIR-LT-Divor software version!", false},
    {"K-ZIR-RL", false,
     "Incompatible hardware detected!\nPlease use K-ZIR-RL-Divor software version!",
     "Please use K-ZIR-RL-Divor software version!", false},
    {"ZPX12", true,
     "Orvelline ZPX-TOOL firmware-version detected!\nPlease use ZPX-TOOL-V4.x software!",
     "Please use ZPX-TOOL-V4.x software!", false},
    {"VELTRIS", false,
     "Incompatible hardware detected!\nPlease use VELTRIS-Divor software version!",
     "Please use VELTRIS-Divor software version!", true},
}};

FamilyCheck familyCheckFrom(const FamilyRule &rule)
{
    FamilyCheck check;
    check.supported = rule.supported;
    check.dimControls = !rule.supported;
    check.popupText = latin1(rule.popup);
    check.statusText = latin1(rule.status);
    // A status text of its own takes the place of the firmware line in the status, so the line is
    // sent to the log instead.
    check.logFirmwareLine = !rule.status.empty();
    if (rule.statusAlsoToConnLog)
        check.connLogNow = check.statusText;
    return check;
}

} // namespace

QString firmwareLineFromRaw(const QByteArray &raw72)
{
    // The view gets an explicit length because the reply need not contain a NUL; without one, the
    // cut below keeps the whole text.
    std::string_view text(raw72.constData(), static_cast<std::size_t>(std::min<qsizetype>(
                                                 raw72.size(), kFirmwareInfoSize)));
    text = text.substr(0, text.find('\0'));
    Tokenizer tokens(text);
    const std::string_view first = tokens.next(".");
    const std::string_view second = tokens.next(".");
    // The third token is read only to get past it: "AB.12.34 56 78" yields AB, 12, 34 and 56, and
    // the line becomes "AB.12   56".
    tokens.next(" ");
    const std::string_view fourth = tokens.next(" ");
    return latin1(first) + QLatin1Char('.') + latin1(second) + QStringLiteral("   ") +
           latin1(fourth);
}

FamilyCheck checkFirmwareFamily(const QString &firmwareText)
{
    for (const FamilyRule &rule : kFamilyRules)
        if (firmwareText.startsWith(latin1(rule.prefix), Qt::CaseSensitive))
            return familyCheckFrom(rule);
    return FamilyCheck{};
}

VersionCheck checkFirmwareVersion(int16_t version)
{
    // Both bounds are inclusive: 200 and 209 pass, 199 gets the first message and 210 the second.
    if (version < kLowestFirmwareVersion)
        return {false,
                QStringLiteral("Incompatible hardware detected!\nPlease use K-ZIR-VK-DUNO-Divor "
                               "software version 1.xx !"),
                QStringLiteral("Please use K-ZIR-VK-DUNO-Divor Version 1.xx !")};
    if (version > kHighestFirmwareVersion)
        return {false,
                QStringLiteral("Incompatible or newer firmware detected!\nPlease use "
                               "K-ZIR-VK-DUNO-Divor software version newer than V2.00 !"),
                QStringLiteral("Please use K-ZIR-VK-DUNO-Divor Version newer than V2.00 !")};
    return {};
}
