// The model table: every row, the default row, rows not found, the pixel-count
// factors and the resolution line.
#include "codec/modelCodes.h"
#include "core/modelTable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace
{

// Each entry pairs a label with the value behind it. Comparisons against these lists cover the
// labels, the values and their order.
const RingItems kGainItems{{"LOW CCD-GAIN", 0}, {"HIGH CCD-GAIN", 1}};
const RingItems kSpeedItems{{"NORMAL-SPEED", 0}, {"DOUBLE-SPEED", 1}};
// The values are 1, 2 and 4, not positions in the list, so an index must not be used in place of
// the value.
const RingItems kDunoSpeedItems{{"NORMAL-SPEED", 1}, {"DOUBLE-SPEED", 2}, {"QUAD-SPEED", 4}};
const RingItems kThreeOutputs{{"[ - ]OUT0, [+]OUT1, [OK]OUT2", 0},
                              {"[TRG]OUT0, [+]OUT1, [OK]OUT2", 1},
                              {"[TRG]OUT0, [-]OUT1, [OK]OUT2", 2}};
const RingItems kTwoOutputs{{"[ - ]OUT0, [+]OUT1", 0},
                            {"[ - ]OUT0, [OK]OUT1", 1},
                            {"[OK]OUT0, [+]OUT1", 2},
                            {"[TRG]OUT0, [OK]OUT1", 3}};
// Both fields count in a comparison: the K-ZIR-VK-28-CL row expects {2, false}, which shares its
// first value with kEeprom but is not equal to it.
constexpr ThresholdTarget kRam{1, true};
constexpr ThresholdTarget kEeprom{2, true};

// Only the entries with the values 3 and 5 differ between models, so those are the parameters and
// the other four labels are fixed.
RingItems triggerItems(const char *item3, const char *item5 = "LASER-ON-IN0 HIGH")
{
    return {{"NOT USED", 0},       {"TRIGG-IN0 L/H", 1},
            {"TRIGG-IN0 HIGH", 2}, {QString::fromUtf8(item3), 3},
            {"OUTPUT WIDTH", 4},   {QString::fromUtf8(item5), 5}};
}
// These lists have to stand above kRowCases, which copies them: objects at namespace scope in one
// source file are initialised from top to bottom.
const RingItems kTriggerRam = triggerItems("SAVE VTHD->RAM");
const RingItems kTriggerEeprom = triggerItems("SAVE VTHD->EE");

// Builds what a sensor of the named model would report, from the same code table the program uses.
HardwareInfo infoFor(std::string_view title)
{
    const ModelCode *code = findModelCode(title);
    // ASSERT_NE cannot be used in a function that returns a value. The failure is recorded here
    // and the caller goes on with a default HardwareInfo.
    EXPECT_NE(code, nullptr) << title;
    HardwareInfo info;
    if (!code)
        return info;
    info.familyCode = code->familyCode;
    info.articleCode = code->articleCode;
    info.pixelCount = code->pixelCount;
    info.videoResolution = code->videoResolution;
    // An arbitrary number that the row test looks for again in the settings, to show that it is
    // passed through.
    info.serialNumber = 4711;
    return info;
}

// Sets the codes directly, for families and articles that have no title in the code table.
HardwareInfo infoIn(int32_t familyCode, int32_t articleCode, int16_t pixelCount = 2048,
                    int16_t videoResolution = 1024)
{
    HardwareInfo info;
    info.familyCode = familyCode;
    info.articleCode = articleCode;
    info.pixelCount = pixelCount;
    info.videoResolution = videoResolution;
    return info;
}

// Values the table must overwrite or, where it keeps them, must show through.
ModelConstants previousModel(int16_t outputVariant = 2)
{
    // The range 3.25, video maximum 77 and precision 9 match no expected table value, so one that
    // shows up in a result came from the previous model. The output variant has no such neutral
    // default: 2 is also a row's value, so tests choose it to differ from what they expect.
    ModelConstants previous;
    previous.rangeMm = 3.25;
    previous.outputVariant = outputVariant;
    previous.videoMax = 77;
    previous.mmPrecision = 9;
    return previous;
}

// The source text is UTF-8, where the micro sign takes two bytes; fromUtf8 turns it into one
// QString character.
std::array<QString, 4> lines(const char *l0, const char *l1, const char *l2, const char *l3)
{
    return {QString::fromUtf8(l0), QString::fromUtf8(l1), QString::fromUtf8(l2),
            QString::fromUtf8(l3)};
}

constexpr const char *kRes8 = "resolution    = +/- 8 µm";

// The expected result of one table row. The title is the key for the lookup and need not equal the
// printed name: the two K-ZIR-VK-(F)-6-CL titles end in a pixel count that the first text line
// does not show.
struct RowCase {
    const char *title;
    std::array<QString, 4> lines;
    // Empty means that the row leaves the setting alone, which is different from an expected
    // false.
    std::optional<bool> hardwareDimmed;
    int16_t outputVariant;
    double rangeMm;
    int16_t pixelCount;
    uint16_t videoMax;
    int precision;
    RingItems ccdItems;
    ThresholdTarget target;
    RingItems triggerItems;
    RingItems outputItems;
    bool intTriggerModeEnabled;
    bool outputModeEnabled;
};

// The numeric range is finer than the text line: 4096 pixels of 6.25 µm are 25.6 mm, while the
// text says 25 mm. Calculations are checked against the number, so changing the text alone does
// not move the scale. The third text line and rangeMm have to be kept in step by hand.
const std::vector<RowCase> kRowCases{
    {"K-ZIR-VK-8",
     lines("-------- K-ZIR-VK-8 --------", "8192 subpixel - pixel-pitch = 0.975µm",
           "working range = 7.9 mm", "resolution    = +/- 1 µm"),
     false, 2, 7.987, 8192, 1024, 3, kGainItems, kRam, kTriggerRam, kThreeOutputs, true, false},
    {"K-ZIR-VK-25",
     lines("-------- K-ZIR-VK-25 --------", "4096 subpixel - pixel-pitch = 6.25µm",
           "working range = 25 mm", "resolution    = +/- 7 µm"),
     false, 2, 25.6, 4096, 1024, 3, kGainItems, kRam, kTriggerRam, kThreeOutputs, true, true},
    {"K-ZIR-VK-35",
     lines("-------- K-ZIR-VK-35 --------", "4096 subpixel ", "working range = 35 mm",
           "resolution    = +/- 9 µm"),
     false, 2, 35.0, 4096, 1024, 3, kGainItems, kRam, kTriggerRam, kThreeOutputs, true, true},
    {"K-ZIR-VK-12",
     lines("-------- K-ZIR-VK-12 --------", "2048 subpixel - pixel-pitch = 6.25µm",
           "working range = 12.8 mm", "resolution    = +/- 7 µm"),
     false, 2, 12.8, 2048, 256, 3, kGainItems, kRam, kTriggerRam, kThreeOutputs, true, true},
    {"K-ZIR-VK-(F)-6",
     lines("-------- K-ZIR-VK-(F)-6 --------", "4096-subpixel;  1.563µm pixel-pitch",
           "working range = 6.4 mm", "resolution    = +/- 2 µm"),
     false, 2, 6.4, 4096, 256, 3, kSpeedItems, kRam, kTriggerRam, kThreeOutputs, true, true},
    {"K-ZIR-VK-(F)-6-CL 4096",
     lines("-------- K-ZIR-VK-(F)-6-CL --------", "4096-subpixel;  1.563µm pixel-pitch",
           "working range = 6.4 mm", "resolution    = +/- 2 µm"),
     std::nullopt, 1, 6.4, 4096, 256, 3, kSpeedItems, kRam, kTriggerRam, kTwoOutputs, true, true},
    {"K-ZIR-VK-(F)-6-CL 1792",
     lines("-------- K-ZIR-VK-(F)-6-CL --------", "1792-subpixel;  3.125µm pixel-pitch",
           "working range = 5.6 mm", "resolution    = +/- 3 µm"),
     true, 1, 5.6, 1792, 256, 3, kSpeedItems, kRam, triggerItems("SAVE VTHD->RAM", "TEACH IN0 L/H"),
     kTwoOutputs, true, true},
    {"K-ZIR-VK-28-CL",
     lines("-------- K-ZIR-VK-28-CL --------", "16k-subpixel;  1.75µm pixel-pitch",
           "working range = 28.6 mm", "resolution    = +/- 2 µm"),
     true, 1, 28.672, 16384, 1024, 3, kSpeedItems, ThresholdTarget{2, false},
     triggerItems("SAVE-VTHD->EE"), kTwoOutputs, true, true},
    {"K-ZIR-VK-(F)-16-CL",
     lines("-------- K-ZIR-VK-(F)-16-CL --------", "2048 subpixel - pixel-pitch =  7.938 µm",
           "working range = 16.2 mm", kRes8),
     true, 1, 16.256, 2048, 1024, 2, kSpeedItems, kRam, kTriggerRam, kTwoOutputs, true, true},
    {"K-ZIR-VK-(F)-16",
     lines("-------- K-ZIR-VK-(F)-16 --------", "2048 subpixel - pixel-pitch = 7.938µm",
           "working range = 16.2 mm", kRes8),
     false, 2, 16.256, 2048, 1024, 2, kSpeedItems, kRam, kTriggerRam, kThreeOutputs, true, true},
    {"K-ZIR-VK-50",
     lines("-------- K-ZIR-VK-50 --------", "6144 subpixel - pixel-pitch = 7.938µm",
           "working range = 48.8 mm", kRes8),
     false, 2, 48.768, 6144, 1024, 2, kSpeedItems, kRam, kTriggerRam, kThreeOutputs, true, true},
    {"K-ZIR-VK-50-CL",
     lines("-------- K-ZIR-VK-50-CL --------", "6144 subpixel - pixel-pitch =  7.938µm",
           "working range = 48.8 mm", kRes8),
     true, 1, 48.768, 6144, 1024, 2, kSpeedItems, kRam, kTriggerRam, kTwoOutputs, true, true},
    {"K-ZIR-VK-DUNO-50",
     lines("-------- K-ZIR-VK-DUNO-50 --------", "6144 subpixel - pixel-pitch =  7.938µm",
           "working range = 48.8 mm", kRes8),
     true, 1, 48.768, 6144, 1024, 2, kDunoSpeedItems, kRam, kTriggerRam, kTwoOutputs, false, true},
    {"K-ZIR-VK-75",
     lines("-------- K-ZIR-VK-75 --------", "9216 subpixel - pixel-pitch = 7.938µm",
           "working range = 74.9 mm", kRes8),
     false, 2, 74.9, 9216, 1024, 2, kSpeedItems, kEeprom, kTriggerEeprom, kThreeOutputs, true,
     true},
    {"K-ZIR-VK-75-CL",
     lines("-------- K-ZIR-VK-75-CL --------", "9216 subpixel - pixel-pitch = 7.938µm",
           "working range = 74.9 mm", kRes8),
     true, 1, 74.9, 9216, 1024, 2, kSpeedItems, kEeprom, kTriggerEeprom, kTwoOutputs, true, true},
    {"K-ZIR-VK-100",
     lines("-------- K-ZIR-VK-100 --------", "12288 subpixel - pixel-pitch = 7.938µm",
           "working range = 97.5 mm", kRes8),
     false, 2, 97.536, 12288, 1024, 2, kSpeedItems, kEeprom, kTriggerEeprom, kThreeOutputs, true,
     true},
    {"K-ZIR-VK-100-CL",
     lines("-------- K-ZIR-VK-100-CL --------", "12288 subpixel - pixel-pitch = 7.938µm",
           "working range = 97.5 mm", kRes8),
     true, 1, 97.536, 12288, 1024, 2, kSpeedItems, kEeprom, kTriggerEeprom, kTwoOutputs, true,
     true},
};

// Keeps failure messages to the title; the struct holds strings and lists that would be unreadable
// as bytes.
void PrintTo(const RowCase &c, std::ostream *os)
{
    *os << c.title;
}

class ModelRow : public ::testing::TestWithParam<RowCase>
{
};

TEST_P(ModelRow, AppliesRowAndFamilySettings)
{
    const RowCase &c = GetParam();
    const HardwareInfo info = infoFor(c.title);
    // The previous output variant is 0, which no row expects, so the 1 or 2 found below must have
    // come from the row.
    const ModelSettings s = applyModelTable(info, previousModel(0));

    EXPECT_EQ(s.modelInfoLines, c.lines);
    // Compares two optionals: an expected empty value matches only an empty result, so a stored
    // false would fail.
    EXPECT_EQ(s.hardwareModeDimmed, c.hardwareDimmed);
    EXPECT_EQ(s.outputVariant, c.outputVariant);
    // Exact equality is right here because the range is copied and not calculated. The quotients
    // further down allow for rounding.
    EXPECT_EQ(s.rangeMm, c.rangeMm);
    EXPECT_EQ(s.pixelCount, c.pixelCount);
    EXPECT_EQ(s.videoMax, c.videoMax);
    // In all these rows the three precisions are equal. The default row is the one that sets them
    // apart.
    EXPECT_EQ(s.measValuePrecision, c.precision);
    EXPECT_EQ(s.tolerancePrecision, c.precision);
    EXPECT_EQ(s.mmPrecision, c.precision);
    EXPECT_EQ(s.ccdModeItems, c.ccdItems);
    EXPECT_EQ(s.thresholdTarget, c.target);
    EXPECT_EQ(s.triggerModeItems, c.triggerItems);
    EXPECT_EQ(s.outputModeItems, c.outputItems);
    EXPECT_EQ(s.intTriggerModeEnabled, c.intTriggerModeEnabled);
    EXPECT_EQ(s.outputModeEnabled, c.outputModeEnabled);
    EXPECT_EQ(s.triggerPixelEnabled, true);
    EXPECT_EQ(s.triggerGroupEnabled, true);

    // Positions count from 1, so the last valid one is the pixel count itself and not one less.
    EXPECT_EQ(s.posMin, 1);
    EXPECT_EQ(s.posMax, c.pixelCount);
    EXPECT_DOUBLE_EQ(s.mmPerPixel, c.rangeMm / c.pixelCount);
    // The last of the 256 samples lies one step short of the full range. For 6144 pixels it is at
    // pixel 255 * 24 = 6120, which is 48.768 * 6120 / 6144 = 48.5775 mm.
    EXPECT_DOUBLE_EQ(s.videoXPositionsMm[255], c.rangeMm * s.videoXPositions[255] / c.pixelCount);
    EXPECT_EQ(s.serialNumber, 4711);
    // The hardware type is the article code, not the family code.
    EXPECT_EQ(s.hardwareType, info.articleCode);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique. K-ZIR-VK-(F)-6 becomes K_ZIR_VK__F__6.
INSTANTIATE_TEST_SUITE_P(AllRows, ModelRow, ::testing::ValuesIn(kRowCases),
                         [](const ::testing::TestParamInfo<RowCase> &param) {
                             std::string name;
                             for (const char ch : std::string_view(param.param.title))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// Catches a model that was added to the code table without an expected row here. The opposite
// case, a row whose title is not in the code table, fails in infoFor.
TEST(ModelRow, EveryConfiguredModelHasItsExpectedSettings)
{
    for (const ModelCode &code : modelCodes()) {
        const bool listed = std::any_of(kRowCases.begin(), kRowCases.end(),
                                        [&](const RowCase &c) { return code.title == c.title; });
        EXPECT_TRUE(listed) << code.title;
    }
}

TEST(ModelRow, MicroSignIsOneLatin1Character)
{
    const ModelSettings s = applyModelTable(infoFor("K-ZIR-VK-8"), previousModel());
    ASSERT_TRUE(s.modelInfoLines);
    // The micro sign U+00B5 is the single byte B5 in Latin-1. The similar Greek letter mu has no
    // Latin-1 code and would not pass. The equal sizes show that no character grew into two bytes.
    const QByteArray onDisk = (*s.modelInfoLines)[1].toLatin1();
    EXPECT_TRUE(onDisk.endsWith("0.975\xB5m")) << onDisk.toStdString();
    EXPECT_EQ(onDisk.size(), (*s.modelInfoLines)[1].size());
}

// The article code of the plain model satisfies two rows, its own and the family-wide CL row. The
// specific row has to win in every setting, not just in the name, or a plain sensor would get the
// CL model's two outputs.
TEST(ModelTable, PlainSixteenRowReplacesTheClRowItsCodeAlsoMeets)
{
    const ModelCode *plain = findModelCode("K-ZIR-VK-(F)-16");
    const ModelCode *cl = findModelCode("K-ZIR-VK-(F)-16-CL");
    ASSERT_TRUE(plain && cl);

    // Starts from variant 1, the CL value, so the 2 expected below proves that the plain row has
    // set it.
    const ModelSettings plainSettings =
        applyModelTable(infoIn(plain->familyCode, plain->articleCode), previousModel(1));
    ASSERT_TRUE(plainSettings.modelInfoLines);
    EXPECT_EQ((*plainSettings.modelInfoLines)[0], "-------- K-ZIR-VK-(F)-16 --------");
    // The name keeps the dashes inside it and drops those of the frame.
    EXPECT_EQ(modelName(plainSettings), "K-ZIR-VK-(F)-16");
    EXPECT_EQ(plainSettings.hardwareModeDimmed, false);
    EXPECT_EQ(plainSettings.outputVariant, 2);
    EXPECT_EQ(plainSettings.outputModeItems, kThreeOutputs);

    // The CL row is the family-wide row: any other article code of the family gets it.
    for (const int32_t article : {cl->articleCode, plain->articleCode + 50}) {
        // Starts from variant 2, so here the expected 1 has to come from the CL row. The second
        // article code, 50 above the plain one, matches no row of its own.
        const ModelSettings s = applyModelTable(infoIn(cl->familyCode, article), previousModel());
        ASSERT_TRUE(s.modelInfoLines) << article;
        EXPECT_EQ((*s.modelInfoLines)[0], "-------- K-ZIR-VK-(F)-16-CL --------") << article;
        EXPECT_EQ(modelName(s), "K-ZIR-VK-(F)-16-CL") << article;
        EXPECT_EQ(s.hardwareModeDimmed, true) << article;
        EXPECT_EQ(s.outputVariant, 1) << article;
        EXPECT_EQ(s.outputModeItems, kTwoOutputs) << article;
    }
}

TEST(ModelTable, UnknownFamilyTakesTheDefaultRow)
{
    // The reported resolution is 256, yet the default row still gives a video maximum of 1024. The
    // previous variant is 1, so the expected 2 comes from the default row.
    const ModelSettings s = applyModelTable(infoIn(999, 5021, 4096, 256), previousModel(1));
    // The three lines without information hold 25 spaces each; they are not empty strings.
    const QString blanks(25, u' ');
    EXPECT_EQ(s.modelInfoLines,
              (std::array<QString, 4>{"No information avialable!", blanks, blanks, blanks}));
    EXPECT_EQ(s.hardwareModeDimmed, true);
    // Only the measured value has three decimals in the default row; tolerance and millimetre
    // values have two.
    EXPECT_EQ(s.measValuePrecision, 3);
    EXPECT_EQ(s.tolerancePrecision, 2);
    EXPECT_EQ(s.mmPrecision, 2);
    EXPECT_EQ(s.rangeMm, 8.0);
    // The scale is worked out from the default range and the reported count: 8.0 / 4096 =
    // 0.001953125 mm per pixel.
    EXPECT_DOUBLE_EQ(s.mmPerPixel, 8.0 / 4096);
    EXPECT_EQ(s.videoMax, 1024);
    EXPECT_EQ(s.outputVariant, 2);
    EXPECT_EQ(s.triggerModeItems, kTriggerEeprom);
    EXPECT_EQ(s.outputModeItems, kThreeOutputs);
    EXPECT_EQ(s.posMin, 1);
    EXPECT_EQ(s.posMax, 4096);
    EXPECT_EQ(s.hardwareType, 5021);
    // CCD ring, threshold target and the parameter controls' enables stay as they were.
    EXPECT_FALSE(s.ccdModeItems);
    // Empty is not a default target: it tells the caller to leave the present one in place.
    EXPECT_FALSE(s.thresholdTarget);
    EXPECT_FALSE(s.intTriggerModeEnabled);
    EXPECT_FALSE(s.triggerPixelEnabled);
    EXPECT_FALSE(s.outputModeEnabled);
    EXPECT_FALSE(s.triggerGroupEnabled);
}

// A family that is known together with an article that is not. The family settings still apply,
// while values belonging to a row are left empty or come from the previous model.
struct UnknownArticleCase {
    const char *name;
    int32_t familyCode;
    // Decides the output list for family::kVk6 alone: 1 gives two outputs and 2 gives three. The
    // other families get a fixed list, which most of their cases show by starting from the
    // opposite variant.
    int16_t previousOutputVariant;
    std::optional<double> rangeMm; // empty: the previous range stays
    RingItems outputItems;
};

void PrintTo(const UnknownArticleCase &c, std::ostream *os)
{
    *os << c.name;
}

class UnknownArticle : public ::testing::TestWithParam<UnknownArticleCase>
{
};

TEST_P(UnknownArticle, GetsFamilySettingsAndKeepsRowValues)
{
    const UnknownArticleCase &c = GetParam();
    const ModelConstants previous = previousModel(c.previousOutputVariant);
    // The article code 424242 is meant to match no row, so whatever is set in the result comes
    // from the family.
    const ModelSettings s = applyModelTable(infoIn(c.familyCode, 424242, 4096), previous);

    // On an optional, EXPECT_FALSE passes only when it is empty. A stored false in
    // hardwareModeDimmed would therefore fail the next check.
    EXPECT_FALSE(s.modelInfoLines);
    EXPECT_FALSE(s.hardwareModeDimmed);
    EXPECT_FALSE(s.outputVariant);
    EXPECT_EQ(s.rangeMm, c.rangeMm);
    // Without a family range the scale falls back to the previous one, 3.25 / 4096. With one it
    // uses that, as in 12.8 / 4096 = 0.003125 for family::kVk12.
    EXPECT_DOUBLE_EQ(s.mmPerPixel, c.rangeMm.value_or(previous.rangeMm) / 4096);
    EXPECT_EQ(s.outputModeItems, c.outputItems);
    // Checks the length only, because the label with the value 3 differs between the families.
    EXPECT_EQ(s.triggerModeItems.size(), 6U);
    EXPECT_EQ(s.triggerPixelEnabled, true);
    EXPECT_EQ(s.intTriggerModeEnabled, true);
}

INSTANTIATE_TEST_SUITE_P(
    Families, UnknownArticle,
    ::testing::Values(UnknownArticleCase{"family8", family::kVk8, 2, {}, kThreeOutputs},
                      UnknownArticleCase{"family25_35", family::kVk25_35, 1, {}, kThreeOutputs},
                      UnknownArticleCase{"family6_two", family::kVk6, 1, {}, kTwoOutputs},
                      UnknownArticleCase{"family6_three", family::kVk6, 2, {}, kThreeOutputs},
                      UnknownArticleCase{"family12", family::kVk12, 1, 12.8, kThreeOutputs},
                      UnknownArticleCase{"family28", family::kVk28, 2, 28.672, kTwoOutputs},
                      UnknownArticleCase{"family50", family::kVk50, 1, 48.768, kTwoOutputs},
                      UnknownArticleCase{"family75", family::kVk75, 2, 74.9, kThreeOutputs},
                      UnknownArticleCase{"family100", family::kVk100, 0, 97.536, kThreeOutputs}),
    [](const ::testing::TestParamInfo<UnknownArticleCase> &param) { return param.param.name; });

// This family sets fewer things by itself than it does with its row. Measured value and tolerance
// precision, CCD list and threshold target stay empty, and the trigger list is the RAM one,
// although the K-ZIR-VK-28-CL row has an EE label there.
TEST(ModelTable, FamilyTwentyEightLeavesRowSettingsAloneWithoutARow)
{
    const ModelSettings s = applyModelTable(infoIn(family::kVk28, 424242), previousModel());
    EXPECT_FALSE(s.measValuePrecision);
    EXPECT_FALSE(s.tolerancePrecision);
    EXPECT_EQ(s.mmPrecision, 3);
    EXPECT_FALSE(s.ccdModeItems);
    EXPECT_FALSE(s.thresholdTarget);
    EXPECT_EQ(s.triggerModeItems, kTriggerRam);
}

// The resolution is what the sensor reports; the video maximum is what the table makes of it.
struct VideoMaxCase {
    int32_t familyCode;
    int16_t videoResolution;
    uint16_t videoMax;
};

TEST(ModelTable, VideoMaxFollowsTheFamilyRule)
{
    // The families differ in what they do with a resolution that is neither 256 nor 1024. For
    // family::kVk8 a 0 gives 256 and for family::kVk25_35 a 512 gives 256, while family::kVk6,
    // family::kVk28 and family::kVk50 go to 1024. The unknown family 999 gets 1024 even when it
    // reports 256.
    const VideoMaxCase cases[] = {
        {family::kVk8, 1024, 1024},
        {family::kVk8, 256, 256},
        {family::kVk8, 0, 256},
        {family::kVk25_35, 512, 256},
        {family::kVk12, 1024, 1024},
        {family::kVk6, 256, 256},
        {family::kVk6, 0, 1024},
        {family::kVk28, 512, 1024},
        {family::kVk16, 256, 256},
        {family::kVk50, 0, 1024},
        {family::kVk75, 256, 256},
        {family::kVk100, 1024, 1024},
        {999, 256, 1024},
    };
    for (const VideoMaxCase &c : cases)
        EXPECT_EQ(applyModelTable(infoIn(c.familyCode, 1, 2048, c.videoResolution), previousModel())
                      .videoMax,
                  c.videoMax)
            << "family " << c.familyCode << " resolution " << c.videoResolution;
}

// The range is fixed and the pixel size follows from the count. Sample 100 lies at pixel 1600 of
// 4096 or at pixel 800 of 2048, and both are 2.5 mm.
TEST(ModelTable, SixMillimetreScaleUsesItsRange)
{
    const ModelCode *six = findModelCode("K-ZIR-VK-(F)-6");
    ASSERT_TRUE(six);
    for (const int16_t pixels : {int16_t{4096}, int16_t{2048}}) {
        const ModelSettings s =
            applyModelTable(infoIn(six->familyCode, six->articleCode, pixels), previousModel());
        EXPECT_DOUBLE_EQ(s.mmPerPixel, 6.4 / pixels);
        EXPECT_DOUBLE_EQ(s.videoXPositionsMm[100], 6.4 * s.videoXPositions[100] / pixels);
    }
}

TEST(PixelFactor, Table)
{
    // The factor cannot be replaced by count / 256. That would give 7 for 1792 where the table has
    // 8, 20 for 5120 where it has 18, and 36 for 9216 where it has 40.
    const std::pair<int, int> table[] = {
        {256, 1},   {512, 2},   {768, 3},   {1024, 4},   {1180, 5},   {1280, 5},
        {1536, 6},  {1792, 8},  {1920, 8},  {2048, 8},   {2360, 10},  {2560, 10},
        {3072, 12}, {4096, 16}, {4608, 18}, {4720, 18},  {5120, 18},  {6144, 24},
        {8192, 32}, {9216, 40}, {9440, 40}, {10240, 40}, {12288, 48}, {16384, 64},
    };
    for (const auto &[count, factor] : table) {
        EXPECT_EQ(pixelFactor(count), factor) << count;
        // A listed count passes through unchanged. The largest, 16384, still fits the int16_t
        // parameter.
        EXPECT_EQ(pixelScale(static_cast<int16_t>(count)).pixelCount, count);
    }
    // A count that is not listed gets the factor 4, and so does 0, because pixelFactor does not
    // raise small counts first.
    EXPECT_EQ(pixelFactor(5000), 4);
    EXPECT_EQ(pixelFactor(0), 4);
}

// Keeps the reported count apart from the one used, since the end of the video axis can follow the
// reported count while the scale does not.
struct ScaleCase {
    int16_t reported;
    int16_t pixelCount;
    int factor;
    double videoAxisMax;
};

TEST(PixelFactor, ReportedCountIsRaisedThenReplacedWhenUnknown)
{
    // Counts below 256, negative ones included, are raised to 256, which is listed and has the
    // factor 1. An unlisted count such as 5000 is replaced by 1024 with the factor 4, but the
    // video axis still ends at 5000.
    const ScaleCase cases[] = {{100, 256, 1, 256.0},
                               {-7, 256, 1, 256.0},
                               {5000, 1024, 4, 5000.0},
                               {255, 256, 1, 256.0},
                               {6144, 6144, 24, 6144.0}};
    for (const ScaleCase &c : cases) {
        SCOPED_TRACE(c.reported);
        const PixelScale scale = pixelScale(c.reported);
        EXPECT_EQ(scale.pixelCount, c.pixelCount);
        EXPECT_EQ(scale.factor, c.factor);
        // Runs the same count through the whole table, to show that the settings use the replaced
        // count for the last position and for the scale.
        const ModelSettings s =
            applyModelTable(infoIn(family::kVk50, 5001, c.reported), previousModel());
        EXPECT_EQ(s.pixelCount, c.pixelCount);
        EXPECT_EQ(s.posMax, c.pixelCount);
        EXPECT_EQ(s.videoAxisMax, c.videoAxisMax);
        // For a reported 5000 this is 48.768 / 1024 = 0.047625 mm per pixel, not 48.768 / 5000.
        EXPECT_DOUBLE_EQ(s.mmPerPixel, 48.768 / c.pixelCount);
        // Whole numbers of this size are exact in a double, so plain equality works. The assertion
        // ends the test at the first wrong index instead of listing all that follow.
        for (std::size_t i = 0; i < s.videoXPositions.size(); ++i)
            ASSERT_EQ(s.videoXPositions[i], static_cast<double>(i * c.factor)) << i;
    }
    // Raising is a step of its own: it lifts 100 to 256 but leaves the unlisted 5000 alone. The
    // replacement by 1024 happens later, in pixelScale.
    EXPECT_EQ(raisedPixelCount(100), 256);
    EXPECT_EQ(raisedPixelCount(5000), 5000);
}

// Sample i stands at pixel i * 24, counted from 0, so the last one is at 255 * 24 = 6120 and not
// at 6144.
TEST(PixelFactor, SixThousandPixelsStepBy24)
{
    const ModelSettings s = applyModelTable(infoFor("K-ZIR-VK-50"), previousModel());
    EXPECT_EQ(s.videoXPositions[0], 0.0);
    EXPECT_EQ(s.videoXPositions[1], 24.0);
    EXPECT_EQ(s.videoXPositions[2], 48.0);
    EXPECT_EQ(s.videoXPositions[255], 6120.0);
}

// modelConstantsAfter joins the settings with the previous constants: a value the table has set
// wins, and one it left empty is taken from the previous model.
TEST(ModelConstantsAfter, KeepsWhatTheTableLeaves)
{
    const ModelConstants previous = previousModel(1);
    // An article without a row in family::kVk8, which sets neither range nor output variant, so
    // both have to come from the previous model.
    const ModelSettings kept = applyModelTable(infoIn(family::kVk8, 424242, 8192), previous);
    const ModelConstants m = modelConstantsAfter(kept, previous);
    EXPECT_EQ(m.rangeMm, previous.rangeMm);
    EXPECT_EQ(m.outputVariant, 1);
    EXPECT_EQ(m.pixelCount, 8192);
    EXPECT_EQ(m.videoMax, kept.videoMax);
    // The family does set this precision, so the previous 9 must not survive.
    EXPECT_EQ(m.mmPrecision, 3);
    EXPECT_EQ(m.posMin, 1);
    EXPECT_EQ(m.posMax, 8192);
    // The kept range is combined with the new pixel count, 3.25 / 8192. Keeping the old scale
    // along with the old range would be wrong for the new sensor.
    EXPECT_DOUBLE_EQ(m.mmPerPixel, previous.rangeMm / 8192);
    EXPECT_EQ(m.videoXPositions, kept.videoXPositions);
    EXPECT_EQ(m.videoXPositionsMm, kept.videoXPositionsMm);

    // With a row that sets everything, the same previous model must not show through: its range of
    // 3.25 gives way to 74.9 and its precision of 9 to 2.
    const ModelSettings row = applyModelTable(infoFor("K-ZIR-VK-75-CL"), previous);
    const ModelConstants fromRow = modelConstantsAfter(row, previous);
    EXPECT_EQ(fromRow.rangeMm, 74.9);
    EXPECT_EQ(fromRow.outputVariant, 1);
    EXPECT_EQ(fromRow.mmPrecision, 2);
}

TEST(ResolutionLine, ByCcdOperationMode)
{
    // Modes 2 and 4 multiply the basic 8 µm by their own number, to 16 and 32. Every other mode
    // tried, 3 and the largest 16-bit value among them, gives the basic line.
    const std::pair<uint16_t, const char *> cases[] = {
        {0, "resolution    = +/- 8 µm"},  {1, "resolution    = +/- 8 µm"},
        {2, "resolution    = +/- 16 µm"}, {3, "resolution    = +/- 8 µm"},
        {4, "resolution    = +/- 32 µm"}, {65535, "resolution    = +/- 8 µm"},
    };
    for (const auto &[mode, line] : cases)
        EXPECT_EQ(resolutionLine(mode), QString::fromUtf8(line)) << mode;
    // The hex escape ends at the letter m, which is not a hex digit, so this is the byte B5
    // followed by m.
    EXPECT_EQ(resolutionLine(2).toLatin1(), QByteArray("resolution    = +/- 16 \xB5m"));
}

// Pixel pitch does not decide this: the family::kVk100 rows print the same 7.938 µm as
// family::kVk50 and family::kVk75, yet that family does not switch. Unknown codes, 0 included, do
// not switch either.
TEST(ResolutionLine, SwitchedOnlyByTheFourConfiguredFamilies)
{
    for (const int32_t code :
         {family::kVk16, family::kVk50, family::kVk75, family::kVkResolutionSwitching})
        EXPECT_TRUE(familySwitchesResolution(code)) << code;
    for (const int32_t code : {family::kVk8, family::kVk25_35, family::kVk12, family::kVk6,
                               family::kVk28, family::kVk100, 0, 999})
        EXPECT_FALSE(familySwitchesResolution(code)) << code;
}

} // namespace
