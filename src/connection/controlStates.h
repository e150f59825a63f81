#pragma once
// Controls that depend on other controls' values, brought into line after a
// connection attempt, at start-up and from the connection page.

void setupControlStates();
