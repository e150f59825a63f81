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
