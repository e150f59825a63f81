/*
 * Holds the constant table of sensor models and looks rows up by title. Callers get spans,
 * pointers and references into that table, which stay valid for the whole run.
 */
#include "codec/modelCodes.h"

#include <array>

namespace
{

// The family code alone does not name a row: K-ZIR-VK-25 and K-ZIR-VK-35 share 25 and differ by
// article code, 2501 and 3501. The array size must follow the number of rows, as missing ones
// would be zero-filled.
constexpr std::array<ModelCode, 17> kCodes{{
    {"K-ZIR-VK-8", family::kVk8, 801, 8192, 1024},
    {"K-ZIR-VK-25", family::kVk25_35, 2501, 4096, 1024},
    {"K-ZIR-VK-35", family::kVk25_35, 3501, 4096, 1024},
    {"K-ZIR-VK-12", family::kVk12, 1201, 2048, 256},
    {"K-ZIR-VK-(F)-6", family::kVk6, 601, 4096, 256},
    {"K-ZIR-VK-(F)-6-CL 4096", family::kVk6, 611, 4096, 256},
    {"K-ZIR-VK-(F)-6-CL 1792", family::kVk6, 612, 1792, 256},
    {"K-ZIR-VK-28-CL", family::kVk28, 2811, 16384, 1024},
    {"K-ZIR-VK-(F)-16-CL", family::kVk16, 1611, 2048, 1024},
    {"K-ZIR-VK-(F)-16", family::kVk16, 1601, 2048, 1024},
    {"K-ZIR-VK-50", family::kVk50, 5001, 6144, 1024},
    {"K-ZIR-VK-50-CL", family::kVk50, 5011, 6144, 1024},
    {"K-ZIR-VK-DUNO-50", family::kVk50, 5021, 6144, 1024},
    {"K-ZIR-VK-75", family::kVk75, 7501, 9216, 1024},
    {"K-ZIR-VK-75-CL", family::kVk75, 7511, 9216, 1024},
    {"K-ZIR-VK-100", family::kVk100, 10001, 12288, 1024},
    {"K-ZIR-VK-100-CL", family::kVk100, 10011, 12288, 1024},
}};

} // namespace

std::span<const ModelCode> modelCodes()
{
    return kCodes;
}

const ModelCode *findModelCode(std::string_view title)
{
    for (const auto &code : kCodes)
        if (code.title == title)
            return &code;
    return nullptr;
}

const ModelCode &defaultModelCode()
{
    // Dereferenced without a check, so this title must stay in the table.
    return *findModelCode("K-ZIR-VK-DUNO-50");
}
