#pragma once
// The automatic reconnect. With "AUTO RECONNECT" ticked, a run or video loop
// that ended on a failed link is followed by attempts to open the link again,
// a few seconds apart with a countdown in the status line. When the sensor
// answers it is identified again and the loop resumes. A user who takes the
// link over in the meantime (STOP, RUN, VIDEO, a connection-page button) ends
// the attempts; so does unticking the box.

class MainPanel;

// Installs the reconnect as what follows a loop of `panel` that lost its link.
void installReconnect(MainPanel &panel);

// Seconds between two attempts.
constexpr int kReconnectSeconds = 3;
