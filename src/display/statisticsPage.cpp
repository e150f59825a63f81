#include "display/statisticsPage.h"
#include "link/sensorSession.h"

#include "core/dataRecord.h"
#include "core/hardwareInfo.h"
#include "core/parameterFrame.h"
#include "toolkit/controls.h"
#include "toolkit/queuedRedraw.h"
#include "window/mainPanel.h"

#include <QEvent>
#include <QPointer>

#include <array>
#include <optional>

namespace
{

// Shown for a figure that does not exist yet: no sample, no spread.
const QString kNoFigure = QStringLiteral("\u2013");

QString figure(std::optional<double> value, int decimals)
{
    return value ? QString::number(*value, 'f', decimals) : kNoFigure;
}

struct Shown {
    std::optional<double> mean, sigma, min, max;
};

Shown shown(const RunningStatistics &s)
{
    if (s.count == 0)
        return {};
    const std::optional<double> sigma =
        s.count < 2 ? std::nullopt : std::optional<double>(s.standardDeviation());
    return {s.mean, sigma, s.min, s.max};
}

struct Decimals {
    int spread; // of the mean and the standard deviation
    int value;  // of the minimum and the maximum
};

void showColumn(const RunningStatistics &s, QWidget *mean, QWidget *sigma, QWidget *min,
                QWidget *max, Decimals decimals)
{
    const Shown figures = shown(s);
    setText(mean, figure(figures.mean, decimals.spread));
    setText(sigma, figure(figures.sigma, decimals.spread));
    setText(min, figure(figures.min, decimals.value));
    setText(max, figure(figures.max, decimals.value));
}

// Pixel values are whole numbers: their mean and spread carry one decimal. The
// millimetre column is the sensor's micrometre value, shown throughout with
// the decimals of its live display (micrometres on the identified models).
Decimals millimetreDecimals()
{
    const int digits = mainPanel->main.NUMMeasValueMm->decimals();
    return {digits, digits};
}

// Draws the page when it comes into view: while another page is in front,
// hundreds of records a second would fill fields nobody sees.
class DrawnWhenShown : public QObject
{
  public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            showStatistics();
        return QObject::eventFilter(watched, event);
    }
};

// One per window, kept in its state: it goes with the window.
QueuedRedraw *statisticsDisplay()
{
    QPointer<QueuedRedraw> &redraw = mainPanel->state.redraws.statistics;
    if (!redraw) {
        redraw = new QueuedRedraw(
            [] {
                if (mainPanel->statisticsPage->isVisible())
                    showStatistics();
            },
            mainPanel);
        mainPanel->statisticsPage->installEventFilter(new DrawnWhenShown(redraw));
    }
    return redraw;
}

} // namespace

void countDataRecord()
{
    mainPanel->state.statistics.add(
        session().dataRecord,
        toleranceBand(session().dataRecord, session().parameterFrame, session().model.pixelCount));
    statisticsDisplay()->request();
}

void showStatistics()
{
    const MeasurementStatistics &s = mainPanel->state.statistics;
    auto &page = mainPanel->statistics;
    setText(page.TEXTStatCount, QString::number(s.pixels.count));
    showColumn(s.pixels, page.TEXTStatMeanPixel, page.TEXTStatSigmaPixel, page.TEXTStatMinPixel,
               page.TEXTStatMaxPixel, {1, 0});
    showColumn(s.millimetres, page.TEXTStatMeanMm, page.TEXTStatSigmaMm, page.TEXTStatMinMm,
               page.TEXTStatMaxMm, millimetreDecimals());
    setText(page.TEXTStatInside, QString::number(s.inside));
    setText(page.TEXTStatOutside, QString::number(s.outside));
    const ProcessCapability capability = s.capability();
    setText(page.TEXTStatCp, figure(capability.cp, 2));
    setText(page.TEXTStatCpk, figure(capability.cpk, 2));
}

int CC_CBTNResetStatistics(QWidget *, QWidget *, Event event)
{
    if (event == Event::Commit) {
        mainPanel->state.statistics = {};
        statisticsDisplay()->cancel();
        showStatistics();
    }
    return 0;
}

std::span<const CallbackEntry> statisticsCallbacks()
{
    static constexpr std::array<CallbackEntry, 1> table{{
        {"CBTNResetStatistics", CC_CBTNResetStatistics},
    }};
    return table;
}
