#pragma once
// The video graph GRAPHVideo: an intensity profile and one threshold curve,
// both against the same x-scale, and on request the preview of a new threshold.

#include "display/videoData.h"

#include <array>

// Replaces every plot of GRAPHVideo by the profile (red) and the curve (green)
// over the first `count` positions of the x-scale, then redraws the graph once.
void plotVideo(const Curve &profile, const Curve &curve, const std::array<double, 256> &xScale,
               int count);

// As plotVideo, with a third curve: the preview in thin dark green.
void plotVideoWithPreview(const Curve &profile, const Curve &curve, const Curve &preview,
                          const std::array<double, 256> &xScale, int count);
