#include "core/positionBarModel.h"

#include "core/toleranceBand.h"

#include <algorithm>

namespace
{

constexpr double kMiddle = 0.5;

// Evaluation mode that measures a width: the set point is then the width.
constexpr uint16_t kWidthMode = 2;

BarRect shadowRect(double x1, double x2)
{
    return {x1, kMiddle, x2, 1.0, BarColour::Shadow};
}

BarRect windowRect(double x1, double x2)
{
    return {x1, 0.0, x2, kMiddle, BarColour::Tolerance};
}

int cursorPosition(int evaluated, const ModelConstants &model)
{
    // Before identification posMax is 0, which puts the cursor at 1.
    const int withinModel = std::min<int>(std::max<int>(evaluated, model.posMin), model.posMax);
    return std::min<int>(std::max(withinModel, 1), model.pixelCount);
}

BarRects shadowRects(const DataRecord &record, const ModelConstants &model)
{
    BarRects rects;
    if (record.edges >= 2)
        rects.add(shadowRect(record.eLeft, record.eRight));
    // With one edge the sensor tells on which side of it the dark part lies.
    else if (record.edges == 1 && record.sideLeft < record.sideRight)
        rects.add(shadowRect(record.eLeft, model.posMax));
    else if (record.edges == 1)
        rects.add(shadowRect(1, record.eLeft));
    return rects;
}

// Only a negative left end and a right end beyond the last pixel are pulled in.
BarRect limitedWindow(int left, int right, int pixelCount)
{
    return windowRect(left < 0 ? 1 : left, right > pixelCount - 1 ? pixelCount : right);
}

// Around each expected edge of an object of the set width, the band in which
// that edge may lie while the width stays within the tolerances.
BarRects widthWindows(int position, const ToleranceBand &band, int pixelCount)
{
    const int halfWidth = band.setPoint / 2;
    const int halfUpper = band.upperTolerance / 2;
    const int halfLower = band.lowerTolerance / 2;
    const int leftEdge = position - halfWidth;
    const int rightEdge = position + halfWidth;
    BarRects rects;
    rects.add(limitedWindow(leftEdge - halfUpper, leftEdge + halfLower, pixelCount));
    rects.add(windowRect(rightEdge - halfLower, rightEdge + halfUpper));
    return rects;
}

BarRects toleranceRects(const DataRecord &record, uint16_t evalMode, int position,
                        const ToleranceBand &band, int pixelCount)
{
    if (evalMode == kWidthMode)
        return record.edges == 0 ? BarRects{} : widthWindows(position, band, pixelCount);
    BarRects rects;
    rects.add(limitedWindow(band.setPoint - band.lowerTolerance,
                            band.setPoint + band.upperTolerance, pixelCount));
    return rects;
}

} // namespace

int evaluatedPosition(const DataRecord &record, uint16_t evalMode)
{
    if (evalMode == 0)
        return record.eLeft;
    if (evalMode == 1)
        return record.eRight;
    if (record.eLeft == 0 || record.eRight == 0)
        return 1;
    return (record.eLeft + record.eRight) / 2;
}

PositionBarModel positionBarModel(const DataRecord &record, const ParameterFrame &frame,
                                  const ModelConstants &model)
{
    const int n = model.pixelCount;
    const ToleranceBand band = toleranceBand(record, frame, n);
    const int position = cursorPosition(evaluatedPosition(record, frame.evalMode), model);
    PositionBarModel bar;
    bar.xMin = 1.0;
    bar.xMax = n;
    bar.position = {double(position), kMiddle};
    bar.evalBegin = {double(frame.evalBegin), kMiddle};
    bar.evalEnd = {double(frame.evalEnd), kMiddle};
    bar.shadow = shadowRects(record, model);
    bar.toleranceWindows = toleranceRects(record, frame.evalMode, position, band, n);
    return bar;
}
