#pragma once
// The video exchange: the sensor's profile and automatic threshold curve,
// 256 unsigned 16-bit values each, one per position of the video x-scale.

#include "core/videoCurves.h"
#include "link/com232.h"

#include <array>
#include <cstdint>

// One ORDER_GET_VIDEO exchange without any text: param 0 fills videoProfile, 1
// autoThresholdCurve; a failed exchange leaves both as they were.
LinkOutcome requestVideo(uint16_t param);
// The same exchange in parts for a loop that does not wait: the request built
// in txFrame (its length returned), and takeVideo for its reply.
uint16_t buildVideoRequest(uint16_t param);
void takeVideo(uint16_t param);
// One ORDER_GET_VIDEO exchange: param 0 fills videoProfile, 1 autoThresholdCurve.
// The outcome; a failure other than a busy link also sets runState idle.
// Writes statusText only.
LinkOutcome fetchVideo(uint16_t param);
