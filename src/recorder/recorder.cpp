#include "recorder.h"

QString recordFile;
