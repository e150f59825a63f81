/*
 * Turns what a sensor reports about itself into its display settings: ranges, scales, precisions
 * and the entries of the selection lists. applyModelTable scales the pixel axis first, then looks
 * up the family in kFamilies and the article in kRows and merges the two; an unknown family gets a
 * fixed default set. An output variant or range that neither table gives stays empty, and
 * modelConstantsAfter then keeps the previous value. No function here keeps state, so the caller
 * passes the previous constants in on each call.
 */
#include "core/modelTable.h"

#include "codec/modelCodes.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <string_view>

namespace
{

struct ItemEntry {
    std::string_view text;
    int value;
};

constexpr ItemEntry kGainItems[] = {{"LOW CCD-GAIN", 0}, {"HIGH CCD-GAIN", 1}};
constexpr ItemEntry kSpeedItems[] = {{"NORMAL-SPEED", 0}, {"DOUBLE-SPEED", 1}};
// The values differ from those of kSpeedItems, not only their count: DOUBLE-SPEED is 1 there and 2
// here. 2 and 4 are also the modes for which resolutionLine gives a coarser line.
constexpr ItemEntry kDunoSpeedItems[] = {
    {"NORMAL-SPEED", 1}, {"DOUBLE-SPEED", 2}, {"QUAD-SPEED", 4}};
constexpr ItemEntry kThreeOutputItems[] = {{"[ - ]OUT0, [+]OUT1, [OK]OUT2", 0},
                                           {"[TRG]OUT0, [+]OUT1, [OK]OUT2", 1},
                                           {"[TRG]OUT0, [-]OUT1, [OK]OUT2", 2}};
constexpr ItemEntry kTwoOutputItems[] = {{"[ - ]OUT0, [+]OUT1", 0},
                                         {"[ - ]OUT0, [OK]OUT1", 1},
                                         {"[OK]OUT0, [+]OUT1", 2},
                                         {"[TRG]OUT0, [OK]OUT1", 3}};

constexpr std::string_view kSaveToRam = "SAVE VTHD->RAM";
constexpr std::string_view kSaveToEeprom = "SAVE VTHD->EE";
constexpr std::string_view kLaserOn = "LASER-ON-IN0 HIGH";

constexpr ThresholdTarget kTargetRam{1, true};
constexpr ThresholdTarget kTargetEeprom{2, true};

enum class OutputList { Three, Two, ByVariant };

// Which videoResolution values give the high full scale of 1024.
enum class VideoMaxRule { OnlyAt1024, UnlessAt256 };

// The settings a family's articles have in common. Where an optional field is empty and no row
// matches, or the row leaves it empty too, the result stays empty as well.
struct FamilyEntry {
    int32_t familyCode;
    std::optional<int> precision = {}; // empty: set by the row
    int16_t mmPrecision;
    std::span<const ItemEntry> ccdItems = {};   // empty: set by the row
    std::optional<ThresholdTarget> target = {}; // empty: set by the row
    std::string_view item3;
    OutputList outputs;
    std::optional<double> rangeMm = {}; // empty: the row's value
    VideoMaxRule videoMax;
    bool outputModeEnabled = true;
};

// findFamily takes the first entry with the code, so a code belongs here once. kVk28 leaves out
// precision, ccdItems and target, which the row K-ZIR-VK-28-CL gives. Designated initializers must
// follow the order of the members, so a new field goes into the entries at the place it has in
// FamilyEntry.
constexpr FamilyEntry kFamilies[] = {
    {.familyCode = family::kVk8,
     .precision = 3,
     .mmPrecision = 3,
     .ccdItems = kGainItems,
     .target = kTargetRam,
     .item3 = kSaveToRam,
     .outputs = OutputList::Three,
     .videoMax = VideoMaxRule::OnlyAt1024,
     .outputModeEnabled = false},
    {.familyCode = family::kVk25_35,
     .precision = 3,
     .mmPrecision = 3,
     .ccdItems = kGainItems,
     .target = kTargetRam,
     .item3 = kSaveToRam,
     .outputs = OutputList::Three,
     .videoMax = VideoMaxRule::OnlyAt1024},
    {.familyCode = family::kVk12,
     .precision = 3,
     .mmPrecision = 3,
     .ccdItems = kGainItems,
     .target = kTargetRam,
     .item3 = kSaveToRam,
     .outputs = OutputList::Three,
     .rangeMm = 12.8,
     .videoMax = VideoMaxRule::OnlyAt1024},
    {.familyCode = family::kVk6,
     .precision = 3,
     .mmPrecision = 3,
     .ccdItems = kSpeedItems,
     .target = kTargetRam,
     .item3 = kSaveToRam,
     .outputs = OutputList::ByVariant,
     .videoMax = VideoMaxRule::UnlessAt256},
    {.familyCode = family::kVk28,
     .mmPrecision = 3,
     .item3 = kSaveToRam,
     .outputs = OutputList::Two,
     .rangeMm = 28.672,
     .videoMax = VideoMaxRule::UnlessAt256},
    {.familyCode = family::kVk16,
     .precision = 2,
     .mmPrecision = 2,
     .ccdItems = kSpeedItems,
     .target = kTargetRam,
     .item3 = kSaveToRam,
     .outputs = OutputList::ByVariant,
     .rangeMm = 16.256,
     .videoMax = VideoMaxRule::UnlessAt256},
    {.familyCode = family::kVk50,
     .precision = 2,
     .mmPrecision = 2,
     .ccdItems = kSpeedItems,
     .target = kTargetRam,
     .item3 = kSaveToRam,
     .outputs = OutputList::ByVariant,
     .rangeMm = 48.768,
     .videoMax = VideoMaxRule::UnlessAt256},
    {.familyCode = family::kVk75,
     .precision = 2,
     .mmPrecision = 2,
     .ccdItems = kSpeedItems,
     .target = kTargetEeprom,
     .item3 = kSaveToEeprom,
     .outputs = OutputList::ByVariant,
     .rangeMm = 74.9,
     .videoMax = VideoMaxRule::UnlessAt256},
    {.familyCode = family::kVk100,
     .precision = 2,
     .mmPrecision = 2,
     .ccdItems = kSpeedItems,
     .target = kTargetEeprom,
     .item3 = kSaveToEeprom,
     .outputs = OutputList::ByVariant,
     .rangeMm = 97.536,
     .videoMax = VideoMaxRule::UnlessAt256},
};

// A row is named by its title in the model codes, which give its family and
// article code. precision and the fields after it override the family's
// settings (the column "Further" of the table).
struct RowEntry {
    // Looked up with findModelCode; a row whose title is not found there never matches a sensor.
    std::string_view title;
    std::array<std::string_view, 4> lines; // UTF-8; "µ" is the micro sign U+00B5
    std::optional<bool> hardwareDimmed;    // empty: DROPhardware stays as it was
    int16_t outputVariant;
    std::optional<double> rangeMm = {};
    // When set, the article code is not compared, so the row also serves articles without a row of
    // their own.
    bool matchesWholeFamily = false;
    // Counts only where the family has none; ccdItems, target and item3 replace the family's value
    // whenever they are set.
    std::optional<int> precision = {};
    std::span<const ItemEntry> ccdItems = {};
    std::optional<ThresholdTarget> target = {};
    std::string_view item3 = {}; // replaces item 3 after the family's refill
    std::string_view item5 = kLaserOn;
    bool intTriggerModeDimmed = false;
};

constexpr std::string_view kResolution8um = "resolution    = +/- 8 µm";

// The order matters, because findRow keeps the last match. A row that accepts its whole family,
// such as K-ZIR-VK-(F)-16-CL, has to stand before the rows of that family that compare the article
// code, or it would hide them.
const RowEntry kRows[] = {
    {.title = "K-ZIR-VK-8",
     .lines = {"-------- K-ZIR-VK-8 --------", "8192 subpixel - pixel-pitch = 0.975µm",
               "working range = 7.9 mm", "resolution    = +/- 1 µm"},
     .hardwareDimmed = false,
     .outputVariant = 2,
     .rangeMm = 7.987},
    {.title = "K-ZIR-VK-25",
     .lines = {"-------- K-ZIR-VK-25 --------", "4096 subpixel - pixel-pitch = 6.25µm",
               "working range = 25 mm", "resolution    = +/- 7 µm"},
     .hardwareDimmed = false,
     .outputVariant = 2,
     .rangeMm = 25.6},
    {.title = "K-ZIR-VK-35",
     .lines = {"-------- K-ZIR-VK-35 --------", "4096 subpixel ", "working range = 35 mm",
               "resolution    = +/- 9 µm"},
     .hardwareDimmed = false,
     .outputVariant = 2,
     .rangeMm = 35.0},
    {.title = "K-ZIR-VK-12",
     .lines = {"-------- K-ZIR-VK-12 --------", "2048 subpixel - pixel-pitch = 6.25µm",
               "working range = 12.8 mm", "resolution    = +/- 7 µm"},
     .hardwareDimmed = false,
     .outputVariant = 2,
     .rangeMm = 12.8},
    {.title = "K-ZIR-VK-(F)-6",
     .lines = {"-------- K-ZIR-VK-(F)-6 --------", "4096-subpixel;  1.563µm pixel-pitch",
               "working range = 6.4 mm", "resolution    = +/- 2 µm"},
     .hardwareDimmed = false,
     .outputVariant = 2,
     .rangeMm = 6.4},
    {.title = "K-ZIR-VK-(F)-6-CL 4096",
     .lines = {"-------- K-ZIR-VK-(F)-6-CL --------", "4096-subpixel;  1.563µm pixel-pitch",
               "working range = 6.4 mm", "resolution    = +/- 2 µm"},
     .hardwareDimmed = {},
     .outputVariant = 1,
     .rangeMm = 6.4},
    {.title = "K-ZIR-VK-(F)-6-CL 1792",
     .lines = {"-------- K-ZIR-VK-(F)-6-CL --------", "1792-subpixel;  3.125µm pixel-pitch",
               "working range = 5.6 mm", "resolution    = +/- 3 µm"},
     .hardwareDimmed = true,
     .outputVariant = 1,
     .rangeMm = 5.6,
     .item5 = "TEACH IN0 L/H"},
    {.title = "K-ZIR-VK-28-CL",
     .lines = {"-------- K-ZIR-VK-28-CL --------", "16k-subpixel;  1.75µm pixel-pitch",
               "working range = 28.6 mm", "resolution    = +/- 2 µm"},
     .hardwareDimmed = true,
     .outputVariant = 1,
     .precision = 3,
     .ccdItems = kSpeedItems,
     .target = ThresholdTarget{2, false},
     .item3 = "SAVE-VTHD->EE"},
    {.title = "K-ZIR-VK-(F)-16-CL",
     .lines = {"-------- K-ZIR-VK-(F)-16-CL --------", "2048 subpixel - pixel-pitch =  7.938 µm",
               "working range = 16.2 mm", kResolution8um},
     .hardwareDimmed = true,
     .outputVariant = 1,
     .matchesWholeFamily = true},
    {.title = "K-ZIR-VK-(F)-16",
     .lines = {"-------- K-ZIR-VK-(F)-16 --------", "2048 subpixel - pixel-pitch = 7.938µm",
               "working range = 16.2 mm", kResolution8um},
     .hardwareDimmed = false,
     .outputVariant = 2},
    {.title = "K-ZIR-VK-50",
     .lines = {"-------- K-ZIR-VK-50 --------", "6144 subpixel - pixel-pitch = 7.938µm",
               "working range = 48.8 mm", kResolution8um},
     .hardwareDimmed = false,
     .outputVariant = 2},
    {.title = "K-ZIR-VK-50-CL",
     .lines = {"-------- K-ZIR-VK-50-CL --------", "6144 subpixel - pixel-pitch =  7.938µm",
               "working range = 48.8 mm", kResolution8um},
     .hardwareDimmed = true,
     .outputVariant = 1},
    {.title = "K-ZIR-VK-DUNO-50",
     .lines = {"-------- K-ZIR-VK-DUNO-50 --------", "6144 subpixel - pixel-pitch =  7.938µm",
               "working range = 48.8 mm", kResolution8um},
     .hardwareDimmed = true,
     .outputVariant = 1,
     .ccdItems = kDunoSpeedItems,
     .intTriggerModeDimmed = true},
    {.title = "K-ZIR-VK-75",
     .lines = {"-------- K-ZIR-VK-75 --------", "9216 subpixel - pixel-pitch = 7.938µm",
               "working range = 74.9 mm", kResolution8um},
     .hardwareDimmed = false,
     .outputVariant = 2},
    {.title = "K-ZIR-VK-75-CL",
     .lines = {"-------- K-ZIR-VK-75-CL --------", "9216 subpixel - pixel-pitch = 7.938µm",
               "working range = 74.9 mm", kResolution8um},
     .hardwareDimmed = true,
     .outputVariant = 1},
    {.title = "K-ZIR-VK-100",
     .lines = {"-------- K-ZIR-VK-100 --------", "12288 subpixel - pixel-pitch = 7.938µm",
               "working range = 97.5 mm", kResolution8um},
     .hardwareDimmed = false,
     .outputVariant = 2},
    {.title = "K-ZIR-VK-100-CL",
     .lines = {"-------- K-ZIR-VK-100-CL --------", "12288 subpixel - pixel-pitch = 7.938µm",
               "working range = 97.5 mm", kResolution8um},
     .hardwareDimmed = true,
     .outputVariant = 1},
};

struct PixelFactor {
    int pixelCount;
    int factor;
};

// Each factor is the number of pixels from one of the 256 video positions to the next. It is
// looked up and not computed, since it is not count / 256 throughout: 6144 gives 24, but 1792
// gives 8 rather than 7.
constexpr PixelFactor kPixelFactors[] = {
    {256, 1},   {512, 2},   {768, 3},   {1024, 4},   {1180, 5},   {1280, 5},
    {1536, 6},  {1792, 8},  {1920, 8},  {2048, 8},   {2360, 10},  {2560, 10},
    {3072, 12}, {4096, 16}, {4608, 18}, {4720, 18},  {5120, 18},  {6144, 24},
    {8192, 32}, {9216, 40}, {9440, 40}, {10240, 40}, {12288, 48}, {16384, 64},
};

constexpr int kUnknownCountFactor = 4;
constexpr int16_t kUnknownCountPixels = 1024;

// Empty for a count that is not listed, with no rounding to a neighbour, so that each caller picks
// its own fallback: pixelFactor replaces the factor only, pixelScale the count as well.
std::optional<int> tableFactor(int pixelCount)
{
    for (const PixelFactor &entry : kPixelFactors)
        if (entry.pixelCount == pixelCount)
            return entry.factor;
    return std::nullopt;
}

QString text(std::string_view utf8)
{
    // The size is passed because a string_view need not end in a NUL; it counts bytes, so the
    // micro sign adds two.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

RingItems ringItems(std::span<const ItemEntry> items)
{
    RingItems ring;
    ring.reserve(items.size());
    for (const ItemEntry &item : items)
        ring.push_back({text(item.text), item.value});
    return ring;
}

// The values 0 to 5 are the same for each sensor; only the texts of items 3 and 5 change, as in
// the 1792-pixel row, where item 5 reads "TEACH IN0 L/H".
RingItems triggerModeItems(std::string_view item3, std::string_view item5)
{
    const std::array<ItemEntry, 6> items{{{"NOT USED", 0},
                                          {"TRIGG-IN0 L/H", 1},
                                          {"TRIGG-IN0 HIGH", 2},
                                          {item3, 3},
                                          {"OUTPUT WIDTH", 4},
                                          {item5, 5}}};
    return ringItems(items);
}

RingItems outputModeItems(OutputList list, int16_t outputVariant)
{
    // ByVariant shows two outputs for variant 1 alone; variant 2, and also the 0 that
    // ModelConstants defaults to, give the three-output list.
    const bool twoOutputs =
        list == OutputList::Two || (list == OutputList::ByVariant && outputVariant == 1);
    return twoOutputs ? ringItems(kTwoOutputItems) : ringItems(kThreeOutputItems);
}

// The two rules differ for resolutions other than 256 and 1024: with 512, or with 0, OnlyAt1024
// gives 256 and UnlessAt256 gives 1024.
uint16_t videoMaxFor(VideoMaxRule rule, int16_t videoResolution)
{
    if (rule == VideoMaxRule::OnlyAt1024)
        return videoResolution == 1024 ? 1024 : 256;
    return videoResolution == 256 ? 256 : 1024;
}

const FamilyEntry *findFamily(int32_t familyCode)
{
    for (const FamilyEntry &family : kFamilies)
        if (family.familyCode == familyCode)
            return &family;
    return nullptr;
}

bool rowMatches(const RowEntry &row, int32_t familyCode, int32_t articleCode)
{
    const ModelCode *code = findModelCode(row.title);
    return code && code->familyCode == familyCode &&
           (row.matchesWholeFamily || code->articleCode == articleCode);
}

const RowEntry *findRow(int32_t familyCode, int32_t articleCode)
{
    const RowEntry *match = nullptr;
    // The loop runs to the end without a break, so a later match replaces an earlier one; the
    // result is null when no row fits the article.
    for (const RowEntry &row : kRows)
        if (rowMatches(row, familyCode, articleCode))
            match = &row;
    return match;
}

void applyRowLines(const RowEntry &row, ModelSettings &s)
{
    std::array<QString, 4> lines;
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i] = text(row.lines[i]);
    s.modelInfoLines = lines;
    s.hardwareModeDimmed = row.hardwareDimmed;
    s.outputVariant = row.outputVariant;
}

// The family comes first here, unlike in applyRings, where the row does. With the present tables
// the row is asked only for kVk28: K-ZIR-VK-28-CL gives 3, and without a row the precision stays
// empty.
std::optional<int> displayPrecision(const FamilyEntry &family, const RowEntry *row)
{
    if (family.precision)
        return family.precision;
    return row ? row->precision : std::nullopt;
}

void applyRings(const FamilyEntry &family, const RowEntry *row, int16_t outputVariant,
                ModelSettings &s)
{
    // An empty span stands for "not set". The row K-ZIR-VK-DUNO-50 puts its three speeds in place
    // of the family's items this way.
    const std::span<const ItemEntry> ccdItems =
        row && !row->ccdItems.empty() ? row->ccdItems : family.ccdItems;
    if (!ccdItems.empty())
        s.ccdModeItems = ringItems(ccdItems);
    s.thresholdTarget = row && row->target ? row->target : family.target;
    s.triggerModeItems = triggerModeItems(row && !row->item3.empty() ? row->item3 : family.item3,
                                          row ? row->item5 : kLaserOn);
    s.outputModeItems = outputModeItems(family.outputs, outputVariant);
}

void applyEnables(const FamilyEntry &family, const RowEntry *row, ModelSettings &s)
{
    s.intTriggerModeEnabled = !(row && row->intTriggerModeDimmed);
    s.triggerPixelEnabled = true;
    s.outputModeEnabled = family.outputModeEnabled;
    s.triggerGroupEnabled = true;
}

void applyFamily(const FamilyEntry &family, const RowEntry *row, const HardwareInfo &info,
                 const ModelConstants &previous, ModelSettings &s)
{
    // Has to run before applyRings below, which needs the row's outputVariant; without a row the
    // variant stays empty and the previous one is used.
    if (row)
        applyRowLines(*row, s);
    // The family's range goes before the row's. For kVk8, kVk25_35 and kVk6 the row has to give
    // it; if none matches, the range stays empty and applyModelTable calculates with the previous
    // one.
    s.rangeMm = family.rangeMm ? family.rangeMm : row ? row->rangeMm : std::nullopt;
    s.measValuePrecision = displayPrecision(family, row);
    s.tolerancePrecision = s.measValuePrecision;
    s.mmPrecision = family.mmPrecision;
    s.videoMax = videoMaxFor(family.videoMax, info.videoResolution);
    applyRings(family, row, s.outputVariant.value_or(previous.outputVariant), s);
    applyEnables(family, row, s);
}

// Used for a family code that is not in kFamilies. Range and output variant are set here, so the
// previous constants are not needed for them; ccdModeItems, thresholdTarget and the enable fields
// keep the defaults of ModelSettings.
void applyDefaultRow(ModelSettings &s)
{
    s.modelInfoLines = {QStringLiteral("No information avialable!"), QString(25, u' '),
                        QString(25, u' '), QString(25, u' ')};
    s.hardwareModeDimmed = true;
    s.measValuePrecision = 3;
    s.tolerancePrecision = 2;
    s.mmPrecision = 2;
    s.rangeMm = 8.0;
    s.videoMax = 1024;
    s.outputVariant = 2;
    s.triggerModeItems = triggerModeItems(kSaveToEeprom, kLaserOn);
    s.outputModeItems = ringItems(kThreeOutputItems);
}

} // namespace

int16_t raisedPixelCount(int16_t reported)
{
    return std::max(reported, kMinPixelCount);
}

// Unlike pixelScale this takes the count as it is, without raising it to the minimum first; an
// unlisted 3000 gives 4.
int pixelFactor(int pixelCount)
{
    return tableFactor(pixelCount).value_or(kUnknownCountFactor);
}

PixelScale pixelScale(int16_t reportedPixelCount)
{
    const int16_t count = raisedPixelCount(reportedPixelCount);
    if (const std::optional<int> factor = tableFactor(count))
        return {count, *factor};
    // The unlisted count itself is given up, so that posMax, mmPerPixel and the video positions
    // all rest on 1024 pixels, which 256 positions 4 apart span.
    return {kUnknownCountPixels, kUnknownCountFactor};
}

ModelSettings applyModelTable(const HardwareInfo &info, const ModelConstants &previous)
{
    ModelSettings s;
    s.videoAxisMax = raisedPixelCount(info.pixelCount);
    const PixelScale scale = pixelScale(info.pixelCount);
    s.pixelCount = scale.pixelCount;
    for (std::size_t i = 0; i < s.videoXPositions.size(); ++i)
        s.videoXPositions[i] = static_cast<double>(i) * scale.factor;

    // Either branch has to run before the millimetre values below, which are derived from the
    // rangeMm it sets.
    if (const FamilyEntry *family = findFamily(info.familyCode))
        applyFamily(*family, findRow(info.familyCode, info.articleCode), info, previous, s);
    else
        applyDefaultRow(s);

    s.posMin = 1;
    s.posMax = s.pixelCount;
    s.serialNumber = info.serialNumber;
    s.hardwareType = info.articleCode;
    // For family kVk50 with 6144 pixels: 48.768 / 6144 = 0.0079375 mm per pixel, and the last
    // position, 255 x 24 = 6120, lies at 48.5775 mm.
    const double rangeMm = s.rangeMm.value_or(previous.rangeMm);
    s.mmPerPixel = rangeMm / s.pixelCount;
    for (std::size_t i = 0; i < s.videoXPositionsMm.size(); ++i)
        s.videoXPositionsMm[i] = rangeMm * s.videoXPositions[i] / s.pixelCount;
    return s;
}

// Pass the same `previous` as to applyModelTable: mmPerPixel was worked out there with
// previous.rangeMm when the settings had no range, and the rangeMm stored here has to agree with
// it.
ModelConstants modelConstantsAfter(const ModelSettings &settings, const ModelConstants &previous)
{
    ModelConstants m = previous;
    m.pixelCount = settings.pixelCount;
    m.videoMax = settings.videoMax;
    m.outputVariant = settings.outputVariant.value_or(previous.outputVariant);
    m.rangeMm = settings.rangeMm.value_or(previous.rangeMm);
    m.mmPerPixel = settings.mmPerPixel;
    m.mmPrecision = settings.mmPrecision;
    m.posMin = settings.posMin;
    m.posMax = settings.posMax;
    m.videoXPositions = settings.videoXPositions;
    m.videoXPositionsMm = settings.videoXPositionsMm;
    return m;
}

QString resolutionLine(uint16_t ccdOperationMode)
{
    // The modes are the values of kDunoSpeedItems. Mode 1 ends in the default, as does any
    // unlisted value, and gets the same text as the table rows with 8 µm.
    switch (ccdOperationMode) {
    case 2:
        return QStringLiteral("resolution    = +/- 16 µm");
    case 4:
        return QStringLiteral("resolution    = +/- 32 µm");
    default:
        return text(kResolution8um);
    }
}

bool familySwitchesResolution(int32_t familyCode)
{
    constexpr int32_t kSwitching[] = {family::kVk16, family::kVk50, family::kVk75,
                                      family::kVkResolutionSwitching};
    return std::find(std::begin(kSwitching), std::end(kSwitching), familyCode) !=
           std::end(kSwitching);
}

QString modelName(const ModelSettings &settings)
{
    // A known family without a matching row leaves the info lines empty, hence no name.
    if (!settings.modelInfoLines)
        return {};
    QString name = settings.modelInfoLines->front().trimmed();
    // Takes one dash off per pass, the front ones first, and trims blanks again each time:
    // "-------- K-ZIR-VK-50 --------" becomes "K-ZIR-VK-50", its inner dashes kept. An empty name
    // ends the loop, since it has no dash at either end.
    while (name.startsWith(QLatin1Char('-')) || name.endsWith(QLatin1Char('-')))
        name = (name.startsWith(QLatin1Char('-')) ? name.mid(1) : name.chopped(1)).trimmed();
    return name;
}
