/*
 * Moves a parameter frame and the calibration values between memory and an INI file. Writing and
 * reading walk the same two tables, the frame's field table and kCalibFields, and reach each value
 * through a pointer to member, so one table entry serves both directions. Loading fills copies and
 * hands them to the caller only when at least one frame field was found.
 */
#include "core/parameterFile.h"

#include <variant>

namespace
{

const QString kParameterSection = QStringLiteral("PARAMETER");
const QString kCalibSection = QStringLiteral("CALIBDATA");

struct CalibField {
    // Members of two integer widths share one table this way; std::visit recovers the actual type
    // at each use.
    std::variant<int32_t CalibrationData::*, uint16_t CalibrationData::*> member;
    const char *iniKeyWritten;
    const char *iniKeyAlias; // a second spelling accepted when reading, or nullptr
};

using CD = CalibrationData;

// Written in this order.
const std::array<CalibField, 7> kCalibFields{{
    {&CD::hwType, "HW-TYPE:", nullptr},
    {&CD::serNo, "SER-NO:", nullptr},
    {&CD::xfDivisor, "XF-DIVISOR:", nullptr},
    {&CD::xfSize, "XF-SIZE: ", nullptr},
    {&CD::umOffset, "UM-OFFSET:", "UMOFFSET"},
    {&CD::umSlopeX16384, "UMSLOPE_x16384", nullptr},
    {&CD::umRange, "UM-RANGE:", "UMRANGE"},
}};

std::optional<int64_t> readEither(const IniFile &ini, const QString &section, const char *written,
                                  const char *alias)
{
    const std::optional<int64_t> value = ini.getInt(section, QLatin1String(written));
    if (value || alias == nullptr)
        return value;
    return ini.getInt(section, QLatin1String(alias));
}

} // namespace

void putParameterSections(IniFile &ini, const ParameterFrame &frame, const CalibrationData &calib)
{
    for (const ParameterField &field : parameterFields())
        ini.putInt(kParameterSection, QLatin1String(field.iniKeyWritten), frame.*field.member);
    for (const CalibField &field : kCalibFields) {
        // int64_t holds both member types exactly, so a negative 32-bit value keeps its sign in
        // the file.
        const int64_t value =
            std::visit([&](auto member) -> int64_t { return calib.*member; }, field.member);
        ini.putInt(kCalibSection, QLatin1String(field.iniKeyWritten), value);
    }
}

int getParameterSections(const IniFile &ini, ParameterFrame &frame, CalibrationData &calib)
{
    int stored = 0;
    for (const ParameterField &field : parameterFields()) {
        const std::optional<int64_t> value =
            readEither(ini, kParameterSection, field.iniKeyWritten, field.iniKeyAlias);
        if (!value)
            continue;
        // The cast keeps the low 16 bits: 65537 is stored as 1, and -1 as 65535.
        frame.*field.member = static_cast<uint16_t>(*value);
        ++stored;
    }
    for (const CalibField &field : kCalibFields) {
        const std::optional<int64_t> value =
            readEither(ini, kCalibSection, field.iniKeyWritten, field.iniKeyAlias);
        if (!value)
            continue;
        std::visit(
            [&](auto member) {
                using Field = std::remove_reference_t<decltype(calib.*member)>;
                // Casting to the member's own type makes 4294967295 become -1 in a 32-bit field
                // and 65535 in a 16-bit one.
                calib.*member = static_cast<Field>(*value);
            },
            field.member);
    }
    // Calibration values are not counted, which is how loadParameterFile recognises a file without
    // frame values.
    return stored;
}

WriteResult saveParameterFile(const QString &path, const ParameterFrame &frame,
                              const CalibrationData &calib)
{
    IniFile ini;
    putParameterSections(ini, frame, calib);
    return ini.writeFile(path);
}

bool loadParameterFile(const QString &path, ParameterFrame &frame, CalibrationData &calib)
{
    const std::optional<IniFile> ini = IniFile::readFile(path);
    if (!ini)
        return false;
    // The copies start from the caller's values because items absent from the file must keep them.
    ParameterFrame loadedFrame = frame;
    CalibrationData loadedCalib = calib;
    if (getParameterSections(*ini, loadedFrame, loadedCalib) == 0)
        return false;
    frame = loadedFrame;
    calib = loadedCalib;
    return true;
}
