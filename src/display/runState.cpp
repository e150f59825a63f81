/*
 * Holds the run state and one flag for each kind of deferred sensor request as globals shared with
 * the rest of the program.
 */
#include "display/runState.h"

int runState = RUN_IDLE;
int pendingSend = 0;
int pendingGet = 0;
int pendingTeach = 0;
int pendingReset = 0;
int pendingCalibStart = 0;
int pendingCalibStore = 0;
int pendingCalibStop = 0;

void resetRunState()
{
    runState = RUN_IDLE;
    pendingSend = pendingGet = pendingTeach = pendingReset = 0;
    pendingCalibStart = pendingCalibStore = pendingCalibStop = 0;
}

void runOrDefer(void (*action)(), int &pending)
{
    // Only RUN_IDLE lets the action run; RUN_FAILED and RUN_RECORDED defer it just as RUN_ACTIVE
    // does.
    if (runState == RUN_IDLE) {
        action();
        // Cleared after the action, so a flag the action itself raises for this request is dropped
        // too.
        pending = 0;
    } else {
        // A flag, not a count: three deferred requests of one kind leave a single one to serve.
        pending = 1;
    }
}
