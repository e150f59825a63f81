// Qt input turned into control events: the order a user produces them, and
// values set from code never firing a callback.
#include "toolkit/controlEvents.h"
#include "toolkit/controls.h"
#include "toolkit/helpBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{

// What one callback reported: the control's object name and the event. The comparison is needed by
// EXPECT_EQ and by the searches with std::find.
struct Seen {
    QString control;
    Event event;
    bool operator==(const Seen &) const = default;
};
// Global because record() is a plain function in a callback table and has nowhere else to put its
// findings. It outlives a single test, so it must be cleared before each use.
std::vector<Seen> seen;

int record(QWidget *, QWidget *control, Event event)
{
    seen.push_back({control->objectName(), event});
    return 0;
}

// Found by GoogleTest through the namespace of Seen; a failed comparison then shows the name and
// the event's number instead of raw bytes.
void PrintTo(const Seen &s, std::ostream *os)
{
    *os << s.control.toStdString() << ":" << static_cast<int>(s.event);
}

class ControlEvents : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        seen.clear();
        panel.resize(400, 300);
        // The panel takes ownership of the controls and deletes them with itself.
        for (QWidget *w :
             std::initializer_list<QWidget *>{button, ring, number, slider, text, check})
            w->setParent(&panel);
        button->setObjectName("BTN");
        ring->setObjectName("DROP");
        ring->addItem("zero", 0);
        // The value 7 differs from the item's index 1, so a mix-up of the two shows.
        ring->addItem("seven", 7);
        number->setObjectName("NUM");
        number->setRange(0, 1000);
        slider->setObjectName("SLIDE");
        slider->setRange(0, 100);
        text->setObjectName("TEXT");
        check->setObjectName("CHECK");
        // The button covers 80 by 30 pixels, which matters for the release outside it in the first
        // test.
        button->setGeometry(0, 0, 80, 30);
        static constexpr std::array<CallbackEntry, 6> table{{{"BTN", record},
                                                             {"DROP", record},
                                                             {"NUM", record},
                                                             {"SLIDE", record},
                                                             {"TEXT", record},
                                                             {"CHECK", record}}};
        // Comes after the names, which the table refers to, and after the items and ranges, whose
        // change signals would otherwise be recorded before the test begins.
        EXPECT_EQ(installCallbacks(&panel, table), 0);
        panel.show();
    }

    QWidget panel;
    QPushButton *button = new QPushButton("B");
    QComboBox *ring = new QComboBox;
    QSpinBox *number = new QSpinBox;
    QSlider *slider = new QSlider(Qt::Horizontal);
    QLineEdit *text = new QLineEdit;
    QCheckBox *check = new QCheckBox("C");
};

} // namespace

TEST_F(ControlEvents, ButtonPressIsALeftClickAndReleaseInsideCommits)
{
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(seen, (std::vector<Seen>{{"BTN", Event::LeftClick}}));
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(seen, (std::vector<Seen>{{"BTN", Event::LeftClick}, {"BTN", Event::Commit}}));

    // Released outside: no commit.
    seen.clear();
    QTest::mousePress(button, Qt::LeftButton);
    // The point is relative to the button, so (300, 200) is well outside its 80 by 30.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_EQ(seen, (std::vector<Seen>{{"BTN", Event::LeftClick}}));
}

TEST_F(ControlEvents, ADimmedControlAnswersNoInput)
{
    button->setEnabled(false);
    number->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::RightButton);
    QTest::mouseDClick(button, Qt::RightButton);
    // A click in a spin box's number field lands on its inner line edit, not on the spin box, so
    // that child has to stay silent too.
    QTest::mouseClick(number->findChild<QLineEdit *>(), Qt::LeftButton);
    EXPECT_TRUE(seen.empty());
}

TEST_F(ControlEvents, RightClicksKeysAndDoubleClicks)
{
    QTest::mousePress(button, Qt::RightButton);
    QTest::mouseRelease(button, Qt::RightButton);
    QTest::keyClick(button, Qt::Key_A);
    QTest::mouseDClick(button, Qt::RightButton);
    // Fatal, because the next lines index into the list.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], (Seen{"BTN", Event::RightClick}));
    EXPECT_EQ(seen[1], (Seen{"BTN", Event::KeyPress}));
    // Searched for rather than indexed, because a simulated double click brings ordinary button
    // events with it.
    EXPECT_NE(std::find(seen.begin(), seen.end(), Seen{"BTN", Event::RightDoubleClick}),
              seen.end());
    EXPECT_EQ(button->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(ControlEvents, UserChangesFireValueChangedThenCommit)
{
    ring->setCurrentIndex(1);
    // Qt emits activated() when the user picks an item, not on setCurrentIndex(), so the test
    // supplies it by hand.
    emit ring->activated(1);
    number->setValue(42); // what the arrows or a typed and entered value do
    slider->setValue(30);
    check->click();
    const std::vector<Seen> expected{{"DROP", Event::ValueChanged},  {"DROP", Event::Commit},
                                     {"NUM", Event::ValueChanged},   {"NUM", Event::Commit},
                                     {"SLIDE", Event::ValueChanged}, {"SLIDE", Event::Commit},
                                     {"CHECK", Event::ValueChanged}, {"CHECK", Event::Commit}};
    EXPECT_EQ(seen, expected);
    // The ring gives the value stored with item 1, not its index.
    EXPECT_EQ(getInt(ring), 7);
    EXPECT_EQ(getInt(number), 42);
}

TEST_F(ControlEvents, ValuesSetByTheProgramFireNothing)
{
    // These setters stand against the widgets' own ones in the test above, which do fire. Using
    // setValue() of the widget in program code would run the callbacks.
    setValue(ring, 7);
    setValue(number, 5);
    setValue(slider, 12);
    setValue(check, 1);
    setText(text, "abc");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(getInt(ring), 7);
    EXPECT_EQ(getInt(slider), 12);
    EXPECT_EQ(getInt(check), 1);
}

TEST_F(ControlEvents, TextCommitsOnlyWhenTheUserChangedIt)
{
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Return);
    // Looks for a missing Commit, not an empty list, because focus and the key itself may be
    // recorded.
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(),
                             [](const Seen &s) { return s.event == Event::Commit; }));
    QTest::keyClicks(text, "10001");
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_NE(std::find(seen.begin(), seen.end(), Seen{"TEXT", Event::Commit}), seen.end());
}

TEST(Rings, AValueWithoutAnItemGetsOneSoNothingIsLost)
{
    QComboBox ring;
    setRingItems(&ring, {{"NORMAL-SPEED", 1}, {"DOUBLE-SPEED", 2}});
    setRingValue(&ring, 5);
    EXPECT_EQ(ringValue(&ring), 5);
    // Two items were filled in and the unknown 5 added a third.
    EXPECT_EQ(ring.count(), 3);
    // Refilling keeps the selected value when the new list has it.
    setRingValue(&ring, 2);
    setRingItems(&ring, {{"A", 0}, {"B", 2}});
    // The selection follows the value, not the text: DOUBLE-SPEED is gone, but B carries the same
    // 2.
    EXPECT_EQ(ringValue(&ring), 2);
}

TEST(PanelEvents, CloseAndResizeReachThePanelCallback)
{
    // There is no fixture here to clear the list.
    seen.clear();
    QWidget window;
    window.setObjectName("PANEL");
    installPanelCallback(&window, record);
    window.show();
    window.resize(300, 200);
    QCoreApplication::processEvents();
    window.close();
    // Showing the window may bring a resize of its own, so the position in the list is left open;
    // Close must be the last.
    EXPECT_NE(std::find(seen.begin(), seen.end(), Seen{"PANEL", Event::Resize}), seen.end());
    EXPECT_EQ(seen.back(), (Seen{"PANEL", Event::Close}));
}

TEST(HelpBoxes, ToggleMoveAndHideBoth)
{
    QWidget window;
    // The children are declared after their parent and so destroyed before it. The other way round
    // the window would delete objects that live on the stack.
    QWidget page(&window);
    page.move(30, 40);
    QLabel one(&window), two(&window);
    one.setObjectName(QStringLiteral("helpBox1"));
    two.setObjectName(QStringLiteral("helpBox2"));
    QLabel control(&page);
    control.move(5, 6);
    EXPECT_EQ(helpBox(&control, 1), &one) << "found through the control's window";
    EXPECT_EQ(helpBox(&control, 2), &two);
    // The offsets add up through the page: 30 + 5 and 40 + 6.
    EXPECT_EQ(rectInWindow(&control).topLeft(), QPoint(35, 46));
    resetHelpBoxes(&window);
    window.show();
    EXPECT_EQ(one.pos(), QPoint(10, 110));
    EXPECT_EQ(one.text(), "HELPTEXT1");
    // Qt shows the children along with their window unless they were hidden explicitly, so
    // resetHelpBoxes() must have hidden the boxes before show().
    EXPECT_FALSE(one.isVisible());

    toggleHelpBox(&one, QPoint(50, 60), "first");
    EXPECT_TRUE(one.isVisible());
    EXPECT_EQ(one.pos(), QPoint(50, 60));
    EXPECT_EQ(one.text(), "first");
    toggleHelpBox(&two, QPoint(5, 5), "second");
    // The same box, place and text again hides the first box and leaves the second one open.
    toggleHelpBox(&one, QPoint(50, 60), "first");
    EXPECT_FALSE(one.isVisible());
    EXPECT_TRUE(two.isVisible());
    hideHelpBoxes(&window);
    EXPECT_FALSE(two.isVisible());

    QWidget boxless;
    EXPECT_EQ(helpBox(&boxless, 1), nullptr);
    toggleHelpBox(nullptr, QPoint(1, 1), "nowhere"); // a window without boxes shows none
}
