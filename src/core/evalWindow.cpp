/*
 * Corrects the begin and the end of the evaluation window against the hardware limits, each on its
 * own and without comparing the two.
 */
#include "core/evalWindow.h"

#include <algorithm>
#include <limits>

namespace
{

// A broken hardware record can put a limit at 0 or below; the field stays unsigned.
EvalCorrection correctedTo(int value)
{
    return {static_cast<uint16_t>(std::clamp(value, 0, int{std::numeric_limits<uint16_t>::max()})),
            true};
}

} // namespace

EvalCorrection correctEvalBegin(uint16_t value, EvalLimits limits)
{
    EvalCorrection result{value, false};
    // With limits 1 and 6144, a begin of 0 becomes 1 and 7000 becomes 6143.
    if (result.value < limits.lower)
        result = correctedTo(limits.lower);
    if (result.value > limits.upper)
        result = correctedTo(limits.upper - 1);
    return result;
}

EvalCorrection correctEvalEnd(uint16_t value, EvalLimits limits)
{
    EvalCorrection result{value, false};
    // With the same limits, an end of 7000 becomes 6144 and 0 becomes 2; a value equal to a limit
    // is left alone.
    if (result.value > limits.upper)
        result = correctedTo(limits.upper);
    if (result.value < limits.lower)
        result = correctedTo(limits.lower + 1);
    return result;
}
