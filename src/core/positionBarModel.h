#pragma once
// What the position bar GRAPHData shows for one record: a picture of the CCD
// line in pixels 1..N, the shadow in the upper half (y 0.5..1), the tolerance
// window or windows in the lower half (y 0..0.5) and three cursors.

#include "core/dataRecord.h"
#include "core/hardwareInfo.h"
#include "core/parameterFrame.h"

#include <array>
#include <cstdint>

enum class BarColour : uint32_t { Shadow = 0xFF0000, Tolerance = 0x00FF00 };

struct BarRect {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    BarColour colour = BarColour::Shadow;

    bool operator==(const BarRect &) const = default;
};

// At most two rectangles of one kind, held in place: the bar is rebuilt for
// every record and must not allocate.
class BarRects
{
  public:
    void add(const BarRect &rect) { rects[count++] = rect; }
    const BarRect *begin() const { return rects.data(); }
    const BarRect *end() const { return rects.data() + count; }
    std::size_t size() const { return count; }

  private:
    std::array<BarRect, 2> rects{};
    std::size_t count = 0;
};

struct BarCursor {
    double x = 0.0;
    double y = 0.0;

    bool operator==(const BarCursor &) const = default;
};

struct PositionBarModel {
    double xMin = 1.0;
    double xMax = 1.0;
    BarCursor position;  // cursor 1: the evaluated position
    BarCursor evalBegin; // cursor 2
    BarCursor evalEnd;   // cursor 3
    BarRects shadow;
    BarRects toleranceWindows;
};

// The position the evaluation mode measures: the left edge, the right edge, or
// the middle of both (1 while either edge is missing).
int evaluatedPosition(const DataRecord &record, uint16_t evalMode);

PositionBarModel positionBarModel(const DataRecord &record, const ParameterFrame &frame,
                                  const ModelConstants &model);
