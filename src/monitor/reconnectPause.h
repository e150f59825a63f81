#pragma once
// How long the monitor waits before it tries the sensor again: one second
// after the first failure, twice as long after each further one, at most a
// minute, so that a sensor switched off for the night costs nothing and one
// back in the morning is measuring within a minute. The broker's connection
// grows its pause the same way, to a shorter longest.

constexpr int kFirstPauseMs = 1000;
constexpr int kLongestPauseMs = 60000;

// The pause after `failures` failed attempts in a row (from 1).
int reconnectPauseMs(int failures, int firstMs = kFirstPauseMs, int longestMs = kLongestPauseMs);
