/*
 * Doubles in 64 bits until the longest is reached: failure 7 gives 64000, cut to 60000.
 */
#include "monitor/reconnectPause.h"

#include <algorithm>

int reconnectPauseMs(int failures, int firstMs, int longestMs)
{
    long long pause = firstMs;
    for (int i = 1; i < failures && pause < longestMs; ++i)
        pause *= 2;
    return static_cast<int>(std::min<long long>(pause, longestMs));
}
