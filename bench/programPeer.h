#pragma once
// What the benchmarks of the main window share: the program started up as it
// runs, offscreen, from a settings file that points at the simulator, and the
// processor time it uses.

#include "app/callbackTables.h"
#include "app/programState.h"
#include "app/startup.h"
#include "link/status.h"
#include "settings/settings.h"
#include "toolkit/helpBox.h"
#include "window/mainPanel.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/resource.h>

#include <cstdio>

namespace bench
{

// User and system time of this process so far.
inline double cpuSecondsUsed()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A failure that ends the benchmark: what and why on standard error; exit code 2.
inline int fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(detail));
    return 2;
}

// The settings file the program reads at start-up, pointing at the simulator.
inline bool writeTcpSettings(const QString &path, quint16 port)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write("[CONNECTION]\r\nCOMM TYPE = 1\r\nRS232 PORT = 1\r\nRS232 BAUDRATE = 4\r\n"
                      "IP ADDRESS = \"127.0.0.1\"\r\nPORT NUMBER = \"" +
                      QByteArray::number(port) + "\"\r\n\r\n") > 0;
}

// Start-up as the program runs it, up to the event loop; true once the sensor
// is identified.
inline bool startProgram(const QString &settingsFile)
{
    createMainWindow();
    settingsPath = settingsFile;
    return startUp() == 1;
}

} // namespace bench
