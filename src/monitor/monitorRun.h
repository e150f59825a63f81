#pragma once
// `vk-divor monitor ...`: the gauge's gateway to the plant, without a window.

// True when the first argument is "monitor".
bool monitorRequested(int argc, char **argv);
// The monitor from its arguments to its exit code.
int runMonitor(int argc, char **argv);
