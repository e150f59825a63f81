#include "display/unitSwitch.h"

int mmMode = 0;
