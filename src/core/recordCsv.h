#pragma once
// The recorder's CSV beside its data file: the same samples in the same
// columns, each stamped with date and time to the millisecond in ISO 8601 with
// the UTC offset, for spreadsheets and scripts. The data file is unchanged by it.

#include "core/dataRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// RECORD.DAT -> RECORD.csv in the same folder.
QString csvPathBeside(const QString &dataPath);

// 2027-01-02T17:11:20.123+01:00, as the CSV and the monitor's messages stamp a sample.
QString isoTimeWithOffset(const QDateTime &at);

QByteArray recordCsvHeaderBytes();
QByteArray recordCsvLineBytes(const QDateTime &at, const DataRecord &record);
