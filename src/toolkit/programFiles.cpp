/*
 * Asks Qt for the executable's folder; QCoreApplication must exist first.
 */
#include "toolkit/programFiles.h"

#include <QCoreApplication>

QString programDirectory()
{
    return QCoreApplication::applicationDirPath();
}
