#include "recorder/recorder.h"

QString recordFile;
