#pragma once
// Who owns the link, and the sensor requests deferred while a loop owns it.

enum RunState { RUN_FAILED = -1, RUN_ACTIVE = 0, RUN_IDLE = 1, RUN_RECORDED = 2 };

extern int runState;
extern int pendingSend;
extern int pendingGet;
extern int pendingTeach;
extern int pendingReset;
extern int pendingCalibStart;
extern int pendingCalibStore;
extern int pendingCalibStop;

void resetRunState();

// With no loop on the link the action runs at once and its request is
// cleared; otherwise the request is left for the loop to serve after its cycle.
void runOrDefer(void (*action)(), int &pending);
