#pragma once
// Where the program's own files live.

#include <QString>

// The directory the program was started from; its settings, logo and default
// data files sit next to it.
QString programDirectory();
