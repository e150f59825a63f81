#pragma once
// The straight line micrometres = slope x pixels + offset that the sensor uses
// to turn its pixel measurement into micrometres, fitted through the points of
// one or two reference objects of known diameter.

#include <array>
#include <cstdint>
#include <optional>

struct CalibPoint {
    double pixels = 0.0; // the object's measured value
    double um = 0.0;     // the object's diameter
};
using CalibPoints = std::array<CalibPoint, 2>;

struct CalibLine {
    double slope = 0.0;     // micrometres per pixel
    double intercept = 0.0; // micrometres
};

// The two points a fit goes through. With a single accepted object the origin
// stands in for the other one, so the line passes through (0, 0); with none,
// object 1's stored point is used as if it had been accepted.
CalibPoints fitPoints(const CalibPoints &stored, bool object1Accepted, bool object2Accepted);

// The least-squares line through the two points, which passes through both;
// none when both lie on the same pixel value, where no line is defined.
std::optional<CalibLine> fitLine(const CalibPoints &points);

// The line as the calibration record holds it: micrometres per pixel x 16384
// truncated toward zero, and the offset in whole micrometres with halves
// rounded away from zero.
struct RecordLine {
    int32_t slopeX16384 = 0;
    int32_t offsetUm = 0;
};

// None when the record cannot hold the line: a slope or an offset beyond its
// signed 32-bit fields, or a slope that is not 0 but smaller than the record's
// step of 1/16384 micrometre per pixel, which would be stored as 0.
std::optional<RecordLine> recordLine(const CalibLine &line);
