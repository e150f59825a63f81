#pragma once
// The recorder's data file as bytes: a short header that says when, how often
// and with which calibration line a series was taken, then one tab-separated
// line per sample. Every line ends in CR LF and the micro sign is the single
// byte 0xB5, as the tools that read these files expect.

#include "core/dataRecord.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

#include <cstdint>

// The sensor's RS-232 output modes; only the first two can be recorded.
enum Rs232Mode {
    RS232_STATIC_REC = 0,        // one record per request
    RS232_EXT_TRIGGER = 1,       // an order-18 frame on every edge of input IN0
    RS232_EXT_TRIGGER_3BYTE = 2, // short messages of the sensor's own
    RS232_CONTINUOUS = 3,
};

// Samples in one recording at most, whatever the samples setting says.
constexpr int kMaxRecordSamples = 32000;

// The longest interval between two requests, as the interval's help text says.
constexpr double kMaxRecordIntervalS = 3600;
// Entered as the interval, this opens the calibration write controls for
// service: a whole number of seconds no one records with.
constexpr double kServiceIntervalS = 7531;

// The interval as the recorder takes an entry: the service value as it is,
// anything else above the longest interval as the longest.
double acceptedIntervalS(double enteredS);

struct RecordHeader {
    QDate date;
    QTime time;
    double intervalS = 0; // the ring's mode decides: 0 for a triggered series
    int samples = 0;
    int32_t umOffset = 0;
    int32_t umSlopeX16384 = 0;
};

// Date (month-day-year) and time (hours:minutes:seconds) as the file and the
// recorder page show them.
QString recordDateText(const QDate &date);
QString recordTimeText(const QTime &time);

// The interval the header reports for the mode the ring shows.
double headerIntervalS(int ringMode, double intervalS);

// The seven header lines, up to the column titles.
QByteArray recordHeaderBytes(const RecordHeader &header);
// One sample, stamped with the time it is written.
QByteArray recordLineBytes(const QTime &time, const DataRecord &record);

// samples x interval in whole seconds; the interval has one decimal, so the
// product is truncated as the decimal number it stands for.
int expectedDurationS(int samples, double intervalS);

struct DurationParts {
    uint16_t days = 0;
    uint16_t hours = 0;
    uint16_t minutes = 0;
    uint16_t seconds = 0;
};
DurationParts splitDuration(int64_t seconds);

// What the recorder page offers in a mode: the interval only in STATIC(REC);
// nothing that starts or steers a recording in the two 3-byte modes.
struct RecorderModeControls {
    bool intervalEnabled = true;
    bool recordingEnabled = true;
};
RecorderModeControls recorderModeControls(int ringMode);
