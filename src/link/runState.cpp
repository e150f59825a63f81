#include "link/runState.h"

#include "link/sensorSession.h"

void runOrDefer(void (*action)(), DeferredRequest request)
{
    SensorSession &s = session();
    if (s.runState == RUN_IDLE) {
        action();
        s.deferred.clear(request);
    } else {
        s.deferred.ask(request);
    }
}
