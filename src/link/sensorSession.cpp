/*
 * Holds the pointer behind session(): ActiveSession sets and clears it, and a call without one
 * aborts the program.
 */
#include "link/sensorSession.h"

#include <QtGlobal>

namespace
{

SensorSession *activeSession = nullptr;

} // namespace

SensorSession &session()
{
    if (!activeSession)
        qFatal("No sensor session is active");
    return *activeSession;
}

ActiveSession::ActiveSession()
{
    activeSession = &sensor;
}

ActiveSession::~ActiveSession()
{
    activeSession = nullptr;
}
