// The measurement statistics against a recorded data file read back on its own,
// with a plain two-pass computation, and the process capability of known sets.
#include "core/measurementStatistics.h"
#include "core/recordFormat.h"
#include "core/recordWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace
{

// The reference for the running statistics: it keeps all values and computes from them afterwards,
// sharing no formula state with the code under test.
struct Column {
    std::vector<double> values;

    double mean() const
    {
        // The start value 0.0L makes the whole sum run in long double. At least one value is
        // needed, as the sum is divided by the count.
        return std::accumulate(values.begin(), values.end(), 0.0L) /
               static_cast<long double>(values.size());
    }
    // The mean is found first and the squared deviations are summed in a second pass, so no two
    // large sums are subtracted. Division by n - 1 gives the deviation of a sample and needs at
    // least two values.
    double sigma() const
    {
        const long double m = mean();
        long double sum = 0;
        for (double v : values)
            sum += (v - m) * (v - m);
        return std::sqrt(sum / static_cast<long double>(values.size() - 1));
    }
};

// M-VALUE and M-VAL[um] of every sample line behind the seven header lines.
std::pair<Column, Column> readRecordFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    Column pixels, micrometres;
    // A file with fewer lines leaves both columns empty, which the caller's check for 64 values
    // catches.
    for (qsizetype i = 7; i < lines.size(); ++i) {
        // Splitting at line ends leaves an empty piece behind the last one.
        if (lines[i].isEmpty())
            continue;
        const QList<QByteArray> fields = lines[i].trimmed().split('\t');
        // A fatal ASSERT is not possible here, because the function returns a value.
        EXPECT_EQ(fields.size(), 6) << lines[i].toStdString();
        pixels.values.push_back(fields[1].toDouble());
        micrometres.values.push_back(fields[5].toDouble());
    }
    return {pixels, micrometres};
}

// Values around 1000 pixels and around 2.1e9 um (well inside what a line holds):
// the micrometre spread of a few units is what a naive sum of squares loses.
std::vector<DataRecord> sampleRecords()
{
    std::vector<DataRecord> records;
    for (int k = 0; k < 64; ++k) {
        DataRecord r;
        // 37 and 41 have no common factor, so the first 41 samples take every value from 980 to
        // 1020. Both limits of the band used below occur, and so do values outside it.
        r.mValue = static_cast<uint16_t>(1000 + (k * 37) % 41 - 20);
        // Seven neighbouring values. In millimetres their squares lie near 4.4e12, where doubles
        // are about 0.001 apart, while the squared deviations are only a few millionths.
        r.mValUm = 2'100'000'000u + static_cast<uint32_t>((k * 13) % 7);
        r.setPoint = 1000;
        records.push_back(r);
    }
    return records;
}

void expectMatches(const RunningStatistics &s, const Column &c, double tolerance)
{
    EXPECT_EQ(s.count, static_cast<int64_t>(c.values.size()));
    EXPECT_NEAR(s.mean, c.mean(), tolerance);
    EXPECT_NEAR(s.standardDeviation(), c.sigma(), tolerance);
    // Minimum and maximum are picked, not computed, so they have to match exactly. For millimetres
    // this means the same double as um / 1000.0.
    EXPECT_EQ(s.min, *std::min_element(c.values.begin(), c.values.end()));
    EXPECT_EQ(s.max, *std::max_element(c.values.begin(), c.values.end()));
}

} // namespace

TEST(MeasurementStatistics, AgreeWithARecordedFileReadBackOnItsOwn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RECORD.DAT"));
    RecordWriter writer;
    ASSERT_TRUE(writer.start(path, recordHeaderBytes(RecordHeader{})));
    ParameterFrame frame;
    frame.hardwareMode = 0;
    frame.upperTolerance = 10;
    frame.lowerTolerance = 15;
    MeasurementStatistics stats;
    for (const DataRecord &r : sampleRecords()) {
        ASSERT_TRUE(writer.append(recordLineBytes(QTime(12, 0), r)));
        // File and statistics are given the same record in the same pass, so any difference later
        // comes from one of the two paths. The band is worked out anew per record.
        stats.add(r, toleranceBand(r, frame, 2048));
    }
    // Has to come before the reading, since the comparison needs all 64 lines in the file.
    writer.finish();

    const auto [pixels, micrometres] = readRecordFile(path);
    ASSERT_EQ(pixels.values.size(), 64u);
    expectMatches(stats.pixels, pixels, 1e-9);
    Column millimetres;
    for (double um : micrometres.values)
        millimetres.values.push_back(um / 1000.0);
    // The deviation should be near 0.002 mm. If the values were all equal, a statistic that loses
    // small deviations would pass unnoticed.
    ASSERT_GT(millimetres.sigma(), 1e-3) << "the fixture lost its spread";
    expectMatches(stats.millimetres, millimetres, 1e-9);

    // The band is 985..1010; its limits count as inside.
    const auto inside = std::count_if(pixels.values.begin(), pixels.values.end(),
                                      [](double v) { return v >= 985 && v <= 1010; });
    // Makes sure a value lies exactly on the lower limit; without one, a strict comparison in the
    // statistics would give the same count.
    ASSERT_TRUE(std::count(pixels.values.begin(), pixels.values.end(), 985.0) > 0);
    EXPECT_EQ(stats.inside, inside);
    EXPECT_EQ(stats.outside, 64 - inside);
    EXPECT_EQ(stats.band.lowerLimit, 985);
    EXPECT_EQ(stats.band.upperLimit, 1010);
}

// Both results are set or both are empty; the test reads cpk on the strength of cp.
struct CapabilityCase {
    const char *name;
    std::vector<double> values;
    double lower, upper;
    std::optional<double> cp, cpk;
};

class ProcessCapabilityOf : public testing::TestWithParam<CapabilityCase>
{
};

TEST_P(ProcessCapabilityOf, KnownSet)
{
    const CapabilityCase &c = GetParam();
    RunningStatistics s;
    for (double v : c.values)
        s.add(v);
    // cp is the band width over six sigma, cpk the distance from the mean to the nearer limit over
    // three sigma. For 9, 10, 11 in 4 to 19 that is 15 / 6 = 2.5 and 6 / 3 = 2.0. A mean outside
    // the band makes cpk negative: (10 - 12) / 3. With fewer than two values, or no spread, sigma
    // cannot serve as a divisor and both stay empty.
    const ProcessCapability got = processCapability(s, c.lower, c.upper);
    // Has to be fatal: the optionals are dereferenced below.
    ASSERT_EQ(got.cp.has_value(), c.cp.has_value());
    ASSERT_EQ(got.cpk.has_value(), c.cpk.has_value());
    if (c.cp) {
        EXPECT_NEAR(*got.cp, *c.cp, 1e-12);
        EXPECT_NEAR(*got.cpk, *c.cpk, 1e-12);
    }
}

// 9, 10, 11: mean 10, sigma 1. 2, 4, 4, 4, 5, 5, 7, 9: mean 5, sigma sqrt(32/7).
INSTANTIATE_TEST_SUITE_P(
    Sets, ProcessCapabilityOf,
    testing::Values(CapabilityCase{"Centred", {9, 10, 11}, 4, 16, 2.0, 2.0},
                    CapabilityCase{"NearerTheUpperLimit", {9, 10, 11}, 4, 19, 2.5, 2.0},
                    CapabilityCase{"MeanOutsideTheBand", {9, 10, 11}, 12, 20, 8.0 / 6, -2.0 / 3},
                    CapabilityCase{"EightValues",
                                   {2, 4, 4, 4, 5, 5, 7, 9},
                                   -1,
                                   8,
                                   9 / (6 * std::sqrt(32.0 / 7)),
                                   3 / (3 * std::sqrt(32.0 / 7))},
                    CapabilityCase{"OneSample", {10}, 4, 16, std::nullopt, std::nullopt},
                    CapabilityCase{"NoSpread", {7, 7, 7}, 4, 16, std::nullopt, std::nullopt},
                    CapabilityCase{"NoSample", {}, 4, 16, std::nullopt, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });
