#pragma once
// The exchanges that identify a connected sensor. They talk to the sensor and
// fill the records; what the window makes of the answers is decided elsewhere.

// ORDER_ECHO. 1 = the line works; reports in the status line and the connection log.
int echoCheck();
