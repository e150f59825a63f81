#include "xflash.h"

int calibLocked = 1;
