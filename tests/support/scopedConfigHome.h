#pragma once
// The user's configuration folder (XDG_CONFIG_HOME) pointed at a folder of the
// test for as long as the object lives, so that no test reads or writes the
// settings of the machine's own user. Header-only, so that the tests of the
// widget-free core can use it too.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace testsupport
{

class ScopedConfigHome
{
  public:
    explicit ScopedConfigHome(const QString &path)
        : wasSet(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), saved(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path));
    }
    ~ScopedConfigHome()
    {
        if (wasSet)
            qputenv("XDG_CONFIG_HOME", saved);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    ScopedConfigHome(const ScopedConfigHome &) = delete;
    ScopedConfigHome &operator=(const ScopedConfigHome &) = delete;

  private:
    bool wasSet;
    QByteArray saved;
};

} // namespace testsupport
