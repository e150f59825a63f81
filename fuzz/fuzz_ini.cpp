// The INI reader as the settings file and the parameter file use it. Whatever
// a file holds, what the program reads from it must come back unchanged when
// written and read again.

#include "core/iniFile.h"
#include "core/parameterFile.h"
#include "core/settingsFile.h"

#include <cstdlib>

namespace
{

void require(bool condition)
{
    if (!condition)
        std::abort();
}

IniFile reparsed(const IniFile &ini)
{
    const std::optional<IniFile> again = IniFile::parse(ini.toBytes());
    require(again.has_value());
    return *again;
}

void checkSettings(const IniFile &ini)
{
    const AppSettings read = settingsFromIni(ini, AppSettings{});
    require(settingsFromIni(reparsed(settingsToIni(read)), AppSettings{}) == read);
}

QByteArray parameterBytes(const IniFile &ini)
{
    ParameterFrame frame;
    CalibrationData calib;
    getParameterSections(ini, frame, calib);
    IniFile written;
    putParameterSections(written, frame, calib);
    return written.toBytes();
}

void checkParameters(const IniFile &ini)
{
    const QByteArray bytes = parameterBytes(ini);
    const std::optional<IniFile> written = IniFile::parse(bytes);
    require(written.has_value() && parameterBytes(*written) == bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, std::size_t size)
{
    const std::optional<IniFile> ini = IniFile::parse(
        QByteArray(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(size)));
    if (!ini)
        return 0;
    require(reparsed(*ini).toBytes() == ini->toBytes());
    checkSettings(*ini);
    checkParameters(*ini);
    return 0;
}
