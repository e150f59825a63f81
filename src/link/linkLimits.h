#pragma once
// The program's time limits of the link: the defaults of a session's times
// (SessionTimes), which tests shorten.

constexpr int kReplyTimeoutMs = 1500; // RS-232: header wait, data wait, port read time-out
constexpr int kTcpExtraTimeMs = 500;  // TCP header wait = reply time-out + extra time
constexpr int kTcpIoTimeoutMs = 2000; // TCP: write, receive read, data wait
constexpr int kTcpConnectTimeoutMs = 4000;
