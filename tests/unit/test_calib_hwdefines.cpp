// Calibration defaults per hardware type and the slope as stored in the record.
#include "codec/modelCodes.h"
#include "core/hwdefines.h"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>

namespace
{

// A title that is not found is reported here and yields 0 instead of a null dereference. The rows
// for DUNO-50, 50-CL and 8 expect the same numbers as type 0, so for them only this check reveals
// a missing title.
int32_t articleOf(std::string_view title)
{
    const ModelCode *code = findModelCode(title);
    EXPECT_NE(code, nullptr) << title;
    return code ? code->articleCode : 0;
}

struct DefaultsCase {
    const char *name;
    int32_t hwType;
    double slope;
    int32_t umRange;
};

void PrintTo(const DefaultsCase &c, std::ostream *os)
{
    *os << c.name;
}

class HardwareTypeDefaultsTable : public ::testing::TestWithParam<DefaultsCase>
{
};

TEST_P(HardwareTypeDefaultsTable, GivesSlopeRangeAndFixedXfValues)
{
    const DefaultsCase &c = GetParam();
    const HardwareTypeDefaults d = hardwareTypeDefaults(c.hwType);
    // Compared exactly: the defaults have to hold the very double 7.938 or 1.75, not a value
    // computed close to it.
    EXPECT_EQ(d.slopeUmPerPixel, c.slope);
    EXPECT_EQ(d.umRange, c.umRange);
    EXPECT_EQ(d.xfSize, 2048);
    EXPECT_EQ(d.xfDivisor, 1);
    EXPECT_EQ(d.umOffset, 0);
}

// The last three rows pin the fallback: 8, 0 and -1 are given the same 7.938 and 48768 as the two
// 50 types, so an unlisted type yields usable numbers instead of an error.
INSTANTIATE_TEST_SUITE_P(
    Types, HardwareTypeDefaultsTable,
    ::testing::Values(DefaultsCase{"75", articleOf("K-ZIR-VK-75"), 7.938, 74612},
                      DefaultsCase{"75-CL", articleOf("K-ZIR-VK-75-CL"), 7.938, 74612},
                      DefaultsCase{"75 special", hwtype::kVk75Special, 7.938, 74612},
                      DefaultsCase{"100", articleOf("K-ZIR-VK-100"), 7.938, 97537},
                      DefaultsCase{"100-CL", articleOf("K-ZIR-VK-100-CL"), 7.938, 97537},
                      DefaultsCase{"100 special", hwtype::kVk100Special, 7.938, 97537},
                      DefaultsCase{"(F)-16", articleOf("K-ZIR-VK-(F)-16"), 7.938, 16256},
                      DefaultsCase{"(F)-16-CL", articleOf("K-ZIR-VK-(F)-16-CL"), 7.938, 16256},
                      DefaultsCase{"28 A", hwtype::kVk28A, 1.75, 28672},
                      DefaultsCase{"28 B", hwtype::kVk28B, 1.75, 28672},
                      DefaultsCase{"DUNO-50", articleOf("K-ZIR-VK-DUNO-50"), 7.938, 48768},
                      DefaultsCase{"50-CL", articleOf("K-ZIR-VK-50-CL"), 7.938, 48768},
                      DefaultsCase{"8", articleOf("K-ZIR-VK-8"), 7.938, 48768},
                      DefaultsCase{"zero", 0, 7.938, 48768},
                      DefaultsCase{"negative", -1, 7.938, 48768}),
    [](const ::testing::TestParamInfo<DefaultsCase> &param) {
        // Test names may hold only letters, digits and underscores, and have to differ within the
        // suite: "(F)-16" becomes "_F__16". The cast matters because isalnum is undefined for a
        // negative char.
        std::string name;
        for (const char ch : std::string_view(param.param.name))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(SlopeToX16384, TruncatesTowardZero)
{
    // 7.938 * 16384 is 130056.192, and the fraction is dropped.
    EXPECT_EQ(slopeToX16384(7.938), 130056);
    EXPECT_EQ(slopeToX16384(1.75), 28672);
    EXPECT_EQ(slopeToX16384(1.0), 16384);
    EXPECT_EQ(slopeToX16384(0.0), 0);
    EXPECT_EQ(slopeToX16384(-1.00001), -16384);
    EXPECT_EQ(slopeToX16384(-7.938), -130056);
    // Past the half step: truncating and rounding part here.
    EXPECT_EQ(slopeToX16384(1.00006), 16384);
    // The product is about -16384.98. Rounding or flooring would both give -16385, so this row
    // tells truncation from either.
    EXPECT_EQ(slopeToX16384(-1.00006), -16384);
    EXPECT_EQ(slopeToX16384(33.2541567), 544836);
}

TEST(SlopeToX16384, ClampsWhatTheRecordCannotHold)
{
    // 1e9 * 16384 is far above the int32_t maximum, and converting such a double directly is
    // undefined, so the limits have to apply before the conversion. NaN compares false with both
    // limits and therefore needs its own result, 0.
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    EXPECT_EQ(slopeToX16384(1e9), kMax);
    EXPECT_EQ(slopeToX16384(-1e9), kMin);
    EXPECT_EQ(slopeToX16384(std::numeric_limits<double>::infinity()), kMax);
    EXPECT_EQ(slopeToX16384(std::numeric_limits<double>::quiet_NaN()), 0);
}

} // namespace
