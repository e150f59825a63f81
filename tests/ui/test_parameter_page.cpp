// The parameter page as the user edits it: the internal-trigger and
// analog-output dependencies, the set point and tolerances held inside the
// pixel range with their millimetre displays, and the help boxes.
#include "link/sensorSession.h"
#include "panel/panelFixture.h"

#include "codec/modelCodes.h"
#include "core/calibrationData.h"
#include "core/hardwareInfo.h"
#include "core/modelTable.h"
#include "core/parameterFrame.h"
#include "core/parameterLimits.h"

#include <QComboBox>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

using paneltest::PanelTest;

namespace
{

// Millimetre displays show three digits after the point.
constexpr double kShown = 0.0005;

// The frame's set point of 1000 on a line of 2048 pixels fixes the limits used below, and a slope
// of one micrometre per pixel makes each millimetre display the pixel value divided by 1000.
class ParameterPageTest : public PanelTest
{
  protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        initState();
        session().model.pixelCount = 2048;
        session().parameterFrame.teachValue = 1000;
        session().calibrationData.umSlopeX16384 = 16384; // one micrometre per pixel
        mainPanel->main.TABmain->setCurrentWidget(mainPanel->paraPage);
        // isVisible() is false for every child of a window that is not shown, so the visibility
        // checks need the window open.
        mainPanel->show();
    }

    // A value stepped or typed by the user.
    template <typename Spin> static void type(Spin *input, int value)
    {
        // setValue() does not emit editingFinished(), which Qt sends when the user presses Enter
        // or leaves the field, so it is emitted by hand.
        input->setValue(value);
        emit input->editingFinished();
    }
};

TEST_F(ParameterPageTest, TolerancesAreCheckedAgainstTheFramesSetPoint)
{
    auto &para = mainPanel->para;
    enter(para.NEDITToleranceUP, 1048);
    EXPECT_EQ(getInt(para.NEDITToleranceUP), 1048);
    // 1000 + 1048 = 2048 is the last pixel and is accepted. 1049 would pass the end and falls back
    // to 1047, one below the largest accepted value.
    enter(para.NEDITToleranceUP, 1049);
    EXPECT_EQ(getInt(para.NEDITToleranceUP), 1047);
    EXPECT_NEAR(getValue(para.NUMToleranceUPMm), 1.047, kShown);
    EXPECT_NEAR(getValue(mainPanel->main.NUMTolUpperMm), 1.047, kShown);

    // 1000 - 1001 = -1 lies before the line; the fallback of 999 leaves the lower limit at pixel
    // 1.
    enter(para.NEDITToleranceLO, 1001);
    EXPECT_EQ(getInt(para.NEDITToleranceLO), 999);
    enter(para.NEDITToleranceLO, 100);
    EXPECT_EQ(getInt(para.NEDITToleranceLO), 100);
    EXPECT_NEAR(getValue(para.NUMToleranceLOMm), 0.1, kShown);
    EXPECT_NEAR(getValue(mainPanel->main.NUMTolLowerMm), 0.1, kShown);

    // A set point typed but not yet sent does not move the limit.
    type(para.NEDITTeach, 500);
    // If the typed 500 counted, the limit would be 1548 and 1400 would pass. Measured against the
    // frame's 1000 it is too large and becomes 1047.
    enter(para.NEDITToleranceUP, 1400);
    EXPECT_EQ(getInt(para.NEDITToleranceUP), 1047);
    // Editing changes the page only; the frame keeps its default tolerance.
    EXPECT_EQ(session().parameterFrame.upperTolerance, ParameterFrame{}.upperTolerance);
}

TEST_F(ParameterPageTest, SetPointIsHeldOnTheLine)
{
    auto &para = mainPanel->para;
    // Pairs of typed and kept values. 0 is raised to 1 and the last pixel, 2048, is kept, but 2049
    // falls back to 2047 and not to 2048.
    const std::pair<int, int> cases[] = {{0, 1}, {2048, 2048}, {2049, 2047}, {700, 700}};
    for (const auto &[entered, kept] : cases) {
        type(para.NEDITTeach, entered);
        EXPECT_EQ(getInt(para.NEDITTeach), kept) << entered;
        EXPECT_NEAR(getValue(para.NUMTeachValueMm), kept / 1000.0, kShown) << entered;
    }
    EXPECT_EQ(session().parameterFrame.teachValue, 1000);
}

TEST_F(ParameterPageTest, InternalTriggerMakesOut0TheTriggerOutput)
{
    auto &para = mainPanel->para;
    // Four items whose data equal their index, so the trigger item of either output variant can be
    // selected whatever the model would offer.
    setRingItems(para.DROPoutmode, {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}});
    // The item that stands for the trigger output depends on the variant: 3 for variant 1 and 1
    // for variant 2.
    for (const auto &[variant, triggerItem] : {std::pair{1, 3}, std::pair{2, 1}}) {
        session().model.outputVariant = static_cast<int16_t>(variant);
        choose(para.DROPintrgMode, 2);
        EXPECT_EQ(getInt(para.DROPoutmode), triggerItem) << variant;
        EXPECT_TRUE(para.DROPoutmode->isEnabled());
        EXPECT_TRUE(para.NUMtrgPix->isEnabled());
        EXPECT_TRUE(mainPanel->main.LEDTrigger->isVisible());
        // Switching the trigger off returns the output mode to 0, so the second variant starts
        // from a reset ring and not from the first one's item.
        choose(para.DROPintrgMode, 0);
        EXPECT_EQ(getInt(para.DROPoutmode), 0);
        EXPECT_FALSE(para.NUMtrgPix->isEnabled());
        EXPECT_FALSE(mainPanel->main.LEDTrigger->isVisible());
        EXPECT_FALSE(mainPanel->main.NUMDarkPixels->isVisible());
    }
}

TEST_F(ParameterPageTest, AnalogOutModeShowsOrHidesTheAnalogGroup)
{
    auto &para = mainPanel->para;
    // The group is shown first, so that ButtonReset being hidden afterwards is the effect of
    // choosing 0.
    choose(para.DROPanaMode, 3);
    EXPECT_TRUE(mainPanel->main.ButtonReset->isVisible());
    EXPECT_TRUE(mainPanel->main.NUMMaxValue->isVisible());
    choose(para.DROPanaMode, 0);
    EXPECT_FALSE(mainPanel->main.ButtonReset->isVisible());
    EXPECT_FALSE(mainPanel->main.NUMMeasValue->isVisible());
}

TEST_F(ParameterPageTest, HelpBoxesToggleBesideTheirControl)
{
    auto &para = mainPanel->para;
    rightClick(para.NEDITTeach);
    QLabel *box1 = mainPanel->main.helpBox1;
    ASSERT_TRUE(box1->isVisible());
    EXPECT_TRUE(box1->text().startsWith("TEACH-VALUE [Pixel]:"));
    // The box is expected 20 pixels past the control's right side and 5 above its top, then moved
    // as placeInsideWindow() requires. left() + width() is used because QRect::right() is one
    // less.
    const QRect r = rectInWindow(para.NEDITTeach);
    EXPECT_EQ(box1->pos(),
              paneltest::placeInsideWindow(QPoint(r.left() + r.width() + 20, r.top() - 5), box1));

    // AVERAGE uses the second box, so the first stays beside its control.
    rightClick(para.DROPaverage);
    EXPECT_TRUE(box1->isVisible());
    EXPECT_TRUE(mainPanel->main.helpBox2->isVisible());
    EXPECT_TRUE(mainPanel->main.helpBox2->text().startsWith("AVERAGE:\n"));

    // A second click on the same control closes its box; the click on another control then reuses
    // the first box with a new text.
    rightClick(para.NEDITTeach);
    EXPECT_FALSE(box1->isVisible());
    rightClick(para.DROPpolarity);
    EXPECT_TRUE(box1->isVisible());
    EXPECT_TRUE(box1->text().startsWith("POLARITY:\n"));
}

} // namespace

// The limits the command line holds a parameter file inside are the window's:
// every ring that edits a field of the frame offers exactly the values the
// limits give for the model identified.
class ParameterRingsOfEveryModel : public PanelTest, public ::testing::WithParamInterface<ModelCode>
{
};

TEST_P(ParameterRingsOfEveryModel, OfferTheValuesOfTheSharedLimits)
{
    // The program must have identified the simulated model first, because the expected limits are
    // derived from the session's hardwareInfo.
    ASSERT_TRUE(startProgramWithTcpSimulator(sim::SensorConfig::forModel(GetParam())));
    const ModelSettings model = applyModelTable(session().hardwareInfo, session().model);
    const std::vector<RingLimit> rings =
        ringLimits(model.ccdModeItems, model.triggerModeItems, model.outputModeItems);
    int checked = 0;
    for (const ParameterField &field : parameterFields()) {
        // Null when the field names no control or the control is not a combo box; such a field
        // must have no ring limit either.
        const auto *ring = field.controlName
                               ? mainPanel->findChild<QComboBox *>(QLatin1String(field.controlName))
                               : nullptr;
        const auto limit = std::find_if(rings.begin(), rings.end(), [&](const RingLimit &r) {
            return r.member == field.member;
        });
        // Fails in both directions: a ring without limits, or limits without a ring on the page.
        ASSERT_EQ(ring != nullptr, limit != rings.end()) << field.iniKeyWritten;
        if (!ring)
            continue;
        std::vector<int> offered;
        for (int i = 0; i < ring->count(); ++i)
            offered.push_back(ring->itemData(i).toInt());
        // Compares the items' data, not their texts, and the order as well as the values.
        EXPECT_EQ(offered, limit->values) << field.controlName;
        ++checked;
    }
    // Catches a limit whose member matches none of the fields, which the loop alone would pass
    // over.
    EXPECT_EQ(checked, static_cast<int>(rings.size()));
}

INSTANTIATE_TEST_SUITE_P(
    ModelTable, ParameterRingsOfEveryModel,
    ::testing::ValuesIn(modelCodes().begin(), modelCodes().end()), [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so other
        // characters of the title are replaced. The index keeps names unique when two titles
        // become equal.
        std::string name(info.param.title);
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name + "_" + std::to_string(info.index);
    });
