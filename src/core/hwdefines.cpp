/*
 * Finds the slope and range for a hardware type in a fixed table of groups. hardwareTypeDefaults
 * asks groupHolds for one group after another, which compares the type first with the article
 * codes behind the row titles and then with the group's further codes. slopeToX16384 works apart
 * from the table and turns a slope into the fixed-point integer of the record.
 */
#include "core/hwdefines.h"

#include "codec/modelCodes.h"

#include <cmath>
#include <limits>
#include <span>
#include <string_view>

namespace
{

struct DefaultsGroup {
    std::span<const std::string_view> rowTitles;
    std::span<const int32_t> furtherTypes;
    double slopeUmPerPixel;
    int32_t umRange;
};

constexpr std::string_view kRows75[] = {"K-ZIR-VK-75", "K-ZIR-VK-75-CL"};
constexpr int32_t kTypes75[] = {hwtype::kVk75Special};
constexpr std::string_view kRows100[] = {"K-ZIR-VK-100", "K-ZIR-VK-100-CL"};
constexpr int32_t kTypes100[] = {hwtype::kVk100Special};
constexpr std::string_view kRows16[] = {"K-ZIR-VK-(F)-16", "K-ZIR-VK-(F)-16-CL"};
constexpr int32_t kTypes28[] = {hwtype::kVk28A, hwtype::kVk28B};
constexpr std::string_view kRows50[] = {"K-ZIR-VK-DUNO-50", "K-ZIR-VK-50-CL"};

constexpr DefaultsGroup kGroups[] = {
    {kRows75, kTypes75, 7.938, 74612}, {kRows100, kTypes100, 7.938, 97537},
    {kRows16, {}, 7.938, 16256},       {{}, kTypes28, 1.75, 28672},
    {kRows50, {}, 7.938, 48768},
};

bool isArticleOf(int32_t hwType, std::string_view title)
{
    // A title unknown to findModelCode gives null and so matches nothing.
    const ModelCode *code = findModelCode(title);
    return code && code->articleCode == hwType;
}

bool groupHolds(const DefaultsGroup &group, int32_t hwType)
{
    for (std::string_view title : group.rowTitles)
        if (isArticleOf(hwType, title))
            return true;
    for (int32_t type : group.furtherTypes)
        if (type == hwType)
            return true;
    return false;
}

} // namespace

HardwareTypeDefaults hardwareTypeDefaults(int32_t hwType)
{
    HardwareTypeDefaults defaults;
    // The first match wins; with none, the struct's own 7.938 and 48768 stay, the same values as
    // in the kRows50 group.
    for (const DefaultsGroup &group : kGroups) {
        if (groupHolds(group, hwType)) {
            defaults.slopeUmPerPixel = group.slopeUmPerPixel;
            defaults.umRange = group.umRange;
            break;
        }
    }
    return defaults;
}

int32_t slopeToX16384(double umPerPixel)
{
    // For 7.938 the product is 130056.192, stored as 130056.
    const double scaled = std::trunc(16384.0 * umPerPixel);
    // NaN has to be caught first: it fails both range tests below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(scaled))
        return 0;
    if (scaled >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (scaled <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}
