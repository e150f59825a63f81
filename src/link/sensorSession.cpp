#include "link/sensorSession.h"

#include <QtGlobal>

namespace
{

SensorSession *activeSession = nullptr;

} // namespace

SensorSession::SensorSession()
{
    // A loop on a thread of its own ends its cycle for a request asked meanwhile.
    deferred.whenAsked([this] { transport.cycles().stopAtCycleEnd(); });
}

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
