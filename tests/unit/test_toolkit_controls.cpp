// Values and texts set from code: a control shows what Qt would show for
// them, and one whose shown value or text stays as it was is not drawn again.
#include "toolkit/controls.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

class PaintCounter : public QObject
{
  public:
    explicit PaintCounter(QWidget *watched)
    {
        watched->installEventFilter(this);
        for (QWidget *part : watched->findChildren<QWidget *>())
            part->installEventFilter(this);
    }
    int paints = 0;

  protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class ShownControls : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        panel.resize(300, 100);
        spin->setRange(0, 10000);
        spin->setGeometry(0, 0, 120, 30);
        edit->setGeometry(0, 40, 200, 30);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }

    // Paints of `w` that `change` causes once the window has drawn what was due.
    static int paintsOf(QWidget *w, const std::function<void()> &change)
    {
        QCoreApplication::processEvents();
        const PaintCounter counter(w);
        change();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return counter.paints;
    }

    QWidget panel;
    QDoubleSpinBox *spin = new QDoubleSpinBox(&panel);
    QLineEdit *edit = new QLineEdit(&panel);
};

TEST_F(ShownControls, ADoubleSpinBoxShowsWhatQtShowsAndIsDrawnOnlyWhenItsDigitsChange)
{
    struct Case {
        const char *what;
        int decimals;
        double before;
        double value;
        bool drawn;
    };
    const Case cases[] = {
        {"the same value", 2, 28.43, 28.43, false},
        {"a change below the shown decimals", 2, 28.43, 28.4301, false},
        // 2.675 lies just below its decimal text in binary: Qt shows 2.67.
        {"a change that rounds to other digits", 2, 2.68, 2.675, true},
        {"a value beyond the range", 2, 10000.0, 15000.0, false},
        {"a value below the range", 2, 0.0, -3.0, false},
        {"whole numbers, a fraction that rounds away", 0, 3581, 3581.4, false},
        {"whole numbers, a fraction that rounds up", 0, 3581, 3581.5, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        spin->setDecimals(c.decimals);
        spin->setValue(c.before);
        QDoubleSpinBox reference;
        reference.setRange(spin->minimum(), spin->maximum());
        reference.setDecimals(c.decimals);
        reference.setValue(c.value);

        EXPECT_EQ(paintsOf(spin, [&] { setValue(spin, c.value); }) > 0, c.drawn);
        EXPECT_EQ(spin->value(), reference.value());
        EXPECT_EQ(spin->text(), reference.text());
    }
}

TEST_F(ShownControls, AReadOnlyFieldIsDrawnAgainOnlyForANewText)
{
    const QString outward = QStringLiteral("Transmission successful  ---> Line Ok!");
    const QString inward = QStringLiteral("Transmission successful <---  Line Ok!");
    edit->setReadOnly(true);
    setText(edit, outward);
    EXPECT_EQ(paintsOf(edit, [&] { setText(edit, outward); }), 0);
    EXPECT_GT(paintsOf(edit, [&] { setText(edit, inward); }), 0);
    EXPECT_EQ(edit->text(), inward);

    // The text shown from its start, also when it stays.
    edit->setCursorPosition(10);
    setText(edit, edit->text());
    EXPECT_EQ(edit->cursorPosition(), 0);
}

// A text set from code is the field's own again, even when a person typed the
// same: leaving the field then reports no change of theirs.
TEST_F(ShownControls, AnEditableFieldTakesTheSameTextAsNewAndForgetsTheEdit)
{
    setText(edit, QStringLiteral("192.168.0.1"));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("10.0.0.2"));
    ASSERT_TRUE(edit->isModified());
    setText(edit, QStringLiteral("10.0.0.2"));
    EXPECT_FALSE(edit->isModified());
    EXPECT_EQ(edit->text(), QStringLiteral("10.0.0.2"));
}

} // namespace
