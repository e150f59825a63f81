#pragma once
// Registers every subsystem's callback table on the window.

class MainPanel;

void installAllCallbacks(MainPanel &panel);
