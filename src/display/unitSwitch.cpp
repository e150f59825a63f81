#include "unitSwitch.h"

int mmMode = 0;
