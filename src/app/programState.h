#pragma once
// The program-wide start-up state.

// Every start value, and the window prepared for them.
void initState();
// Route the link's status messages to statusLine and connLog.
void connectStatusToWindow();
