#pragma once
// The evaluation window the edge inputs set, held inside the limits the
// sensor's hardware record allows.

#include <cstdint>

// Lower and upper limit as the hardware record carries them (signed 16-bit).
struct EvalLimits {
    int lower = 1;
    int upper = 6144;
};

// The value the input shows after correction; `corrected` says whether the
// frame's field takes it at once (an uncorrected value waits for the next
// collection of the frame from the controls).
struct EvalCorrection {
    uint16_t value = 0;
    bool corrected = false;
};

// Below the lower limit the begin rises to it; above the upper limit it stops
// one short of it, so the window keeps at least one pixel.
EvalCorrection correctEvalBegin(uint16_t value, EvalLimits limits);
// Above the upper limit the end falls to it; below the lower limit it stops
// one beyond it.
EvalCorrection correctEvalEnd(uint16_t value, EvalLimits limits);
