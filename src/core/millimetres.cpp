/*
 * Converts to millimetres by floating-point division, so fractions of a millimetre survive.
 */
#include "core/millimetres.h"

double slopePixelsToMm(int pixels, double umPerPixel)
{
    return pixels * umPerPixel / 1000.0;
}

double sensorMicrometresToMm(uint32_t micrometres)
{
    return micrometres / 1000.0;
}
