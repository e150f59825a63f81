#include "monitor/reconnectPause.h"

#include <algorithm>

int reconnectPauseMs(int failures, int firstMs)
{
    long long pause = firstMs;
    for (int i = 1; i < failures && pause < kLongestPauseMs; ++i)
        pause *= 2;
    return static_cast<int>(std::min<long long>(pause, kLongestPauseMs));
}
