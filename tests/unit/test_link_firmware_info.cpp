// Firmware line, family check and version check of the identification.
#include "core/firmwareInfo.h"

#include <gtest/gtest.h>

namespace
{

// Fills the text with NULs up to the full field size, so the parser gets a reply of the usual
// length. Cases with a NUL inside or with more than 72 bytes build their array directly.
QByteArray padded(QByteArray text)
{
    text.append(QByteArray(kFirmwareInfoSize - text.size(), '\0'));
    return text;
}

struct LineCase {
    const char *name;
    QByteArray raw;
    QString line;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type. It puts the case name in the test output in place of the raw bytes.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class FirmwareLine : public ::testing::TestWithParam<LineCase>
{
};

// The line is token 1, a dot, token 2, three blanks and token 4. From K-ZIR-VK-DUNO-50.V2.05 build
// 0412 extra the tokens are K-ZIR-VK-DUNO-50, V2, 05 and build; 05 is left out, and so is the text
// after token 4.
TEST_P(FirmwareLine, TakesTokensOneTwoAndFour)
{
    EXPECT_EQ(firmwareLineFromRaw(GetParam().raw), GetParam().line) << GetParam().name;
}

// A missing token leaves its place empty while the dot and the three blanks stay, so empty text
// still gives a dot and three blanks. Runs of delimiters count as one, and leading ones are
// skipped. In the over-long case "A.B.C " takes 6 bytes and the x run 66, which makes exactly 72,
// so tail is cut off.
INSTANTIATE_TEST_SUITE_P(
    Tokens, FirmwareLine,
    ::testing::Values(LineCase{"normal line", padded("K-ZIR-VK-DUNO-50.V2.05 build 0412 extra"),
                               "K-ZIR-VK-DUNO-50.V2   build"},
                      // Token 3 runs to the next blank, so a third dot stays inside it.
                      LineCase{"dots after token 2", padded("K-ZIR-VK.DUNO.x.y.z 2021.03 end"),
                               "K-ZIR-VK.DUNO   2021.03"},
                      LineCase{"no token 4", padded("K-ZIR-VK.V2.05"), "K-ZIR-VK.V2   "},
                      LineCase{"only token 1", padded("VELTRIS"), "VELTRIS.   "},
                      LineCase{"empty text", padded(""), ".   "},
                      LineCase{"leading delimiters", padded("..K-ZIR-VK...V2.  05   build"),
                               "K-ZIR-VK.V2   build"},
                      // The C string ends at the first NUL: what follows is not read.
                      LineCase{"text after NUL", QByteArray("ZPX12.A.b c\0d.e.f g h", 21),
                               "ZPX12.A   c"},
                      // Only 72 bytes are part of the reply text.
                      LineCase{"longer than 72 bytes",
                               QByteArray("A.B.C ") + QByteArray(66, 'x') + QByteArray("tail"),
                               "A.B   " + QString(66, u'x')},
                      LineCase{"Latin-1 bytes", padded("K-ZIR-VK.\xB5m.c d"),
                               QStringLiteral("K-ZIR-VK.µm   d")}));

// Support and popup are separate results: the ZPX12-TOOL case is supported and still brings a
// popup, while an unknown text is unsupported and brings none.
struct FamilyCase {
    const char *firmwareText;
    bool supported;
    const char *popup;
    const char *status;
    bool logLine;
    const char *connLogNow;
};

void PrintTo(const FamilyCase &c, std::ostream *os)
{
    *os << c.firmwareText;
}

class FamilyTable : public ::testing::TestWithParam<FamilyCase>
{
};

TEST_P(FamilyTable, DecidesSupportPopupAndTexts)
{
    const FamilyCase &c = GetParam();
    const FamilyCheck check = checkFirmwareFamily(QString::fromLatin1(c.firmwareText));
    SCOPED_TRACE(c.firmwareText);
    EXPECT_EQ(check.supported, c.supported);
    // Dimming has no column of its own because it must be the exact opposite of support.
    EXPECT_EQ(check.dimControls, !c.supported);
    // An empty text in the table matches a null QString as well as an empty one, since Qt's
    // comparison does not tell them apart.
    EXPECT_EQ(check.popupText, QString::fromLatin1(c.popup));
    EXPECT_EQ(check.statusText, QString::fromLatin1(c.status));
    EXPECT_EQ(check.logFirmwareLine, c.logLine);
    EXPECT_EQ(check.connLogNow, QString::fromLatin1(c.connLogNow));
}

// K-ZIR-VK alone is enough to match, while K-ZIR-V and ZPX1 are each one character short of a
// known prefix and k-zir-vk differs in case. Such texts are refused silently, with no popup,
// status or log line. Only the VELTRIS case also fills connLogNow.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, FamilyTable,
    ::testing::Values(
        FamilyCase{"K-ZIR-VK-DUNO-50.V2   build", true, "", "", false, ""},
        FamilyCase{"K-ZIR-VK", true, "", "", false, ""},
        FamilyCase{"K-ZIR-LT-20.V1   x", false,
                   "Incompatible hardware detected!\nPlease use K-ZIR-LT-Divor software version!",
                   "Please use K-ZIR-LT-Divor software version!", true, ""},
        FamilyCase{"K-ZIR-RL.V1   x", false,
                   "Incompatible hardware detected!\nPlease use K-ZIR-RL-Divor software version!",
                   "Please use K-ZIR-RL-Divor software version!", true, ""},
        FamilyCase{"ZPX12-TOOL.V4   x", true,
                   "Orvelline ZPX-TOOL firmware-version detected!\nPlease use ZPX-TOOL-V4.x "
                   "software!",
                   "Please use ZPX-TOOL-V4.x software!", true, ""},
        FamilyCase{"VELTRIS.V3   x", false,
                   "Incompatible hardware detected!\nPlease use VELTRIS-Divor software version!",
                   "Please use VELTRIS-Divor software version!", true,
                   "Please use VELTRIS-Divor software version!"},
        // Case-sensitive and over the whole prefix.
        FamilyCase{"k-zir-vk.V2   x", false, "", "", false, ""},
        FamilyCase{"K-ZIR-V.V2   x", false, "", "", false, ""},
        FamilyCase{"ZPX1.V4   x", false, "", "", false, ""},
        FamilyCase{"V2.0", false, "", "", false, ""}));

// The version is a plain number, with 205 standing inside the accepted range; the two texts are
// empty when it is accepted.
struct VersionCase {
    int16_t version;
    bool ok;
    const char *popup;
    const char *status;
};

void PrintTo(const VersionCase &c, std::ostream *os)
{
    *os << c.version;
}

class VersionTable : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P(VersionTable, AcceptsOnly200To209)
{
    const VersionCase &c = GetParam();
    const VersionCheck check = checkFirmwareVersion(c.version);
    SCOPED_TRACE(c.version);
    EXPECT_EQ(check.ok, c.ok);
    EXPECT_EQ(check.popupText, QString::fromLatin1(c.popup));
    EXPECT_EQ(check.statusText, QString::fromLatin1(c.status));
}

// Neighbouring literals are joined with nothing between them, so the blank before a closing quote
// is part of the expected text.
constexpr const char *kOldPopup = "Incompatible hardware detected!\nPlease use K-ZIR-VK-DUNO-Divor "
                                  "software version 1.xx !";
constexpr const char *kOldStatus = "Please use K-ZIR-VK-DUNO-Divor Version 1.xx !";
constexpr const char *kNewPopup = "Incompatible or newer firmware detected!\nPlease use "
                                  "K-ZIR-VK-DUNO-Divor software version newer than V2.00 !";
constexpr const char *kNewStatus = "Please use K-ZIR-VK-DUNO-Divor Version newer than V2.00 !";

// Both edges are tested from each side: 199 and 200, 209 and 210. A negative number counts as too
// old, and 32767, the largest int16_t, as too new.
INSTANTIATE_TEST_SUITE_P(Versions, VersionTable,
                         ::testing::Values(VersionCase{-5, false, kOldPopup, kOldStatus},
                                           VersionCase{199, false, kOldPopup, kOldStatus},
                                           VersionCase{200, true, "", ""},
                                           VersionCase{205, true, "", ""},
                                           VersionCase{209, true, "", ""},
                                           VersionCase{210, false, kNewPopup, kNewStatus},
                                           VersionCase{32767, false, kNewPopup, kNewStatus}));

} // namespace
