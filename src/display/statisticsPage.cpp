#include "display/statisticsPage.h"

#include "display/dataRecord.h"
#include "link/hardwareInfo.h"
#include "params/parameterFrame.h"
#include "toolkit/controls.h"
#include "toolkit/queuedRedraw.h"
#include "window/mainPanel.h"

#include <QPointer>

#include <array>
#include <optional>

MeasurementStatistics measurementStatistics;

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

void showColumn(const RunningStatistics &s, QWidget *mean, QWidget *sigma, QWidget *min,
                QWidget *max, int decimals)
{
    const Shown figures = shown(s);
    // The mean and the spread carry one decimal more than a single value.
    setText(mean, figure(figures.mean, decimals + 1));
    setText(sigma, figure(figures.sigma, decimals + 1));
    setText(min, figure(figures.min, decimals));
    setText(max, figure(figures.max, decimals));
}

// One per window: it goes with the window.
QueuedRedraw *statisticsDisplay()
{
    static QPointer<QueuedRedraw> redraw;
    if (!redraw)
        redraw = new QueuedRedraw(showStatistics, mainPanel);
    return redraw;
}

} // namespace

void countDataRecord()
{
    measurementStatistics.add(dataRecord,
                              toleranceBand(dataRecord, parameterFrame, model.pixelCount));
    statisticsDisplay()->request();
}

void showStatistics()
{
    const MeasurementStatistics &s = measurementStatistics;
    auto &page = mainPanel->statistics;
    setText(page.TEXTStatCount, QString::number(s.pixels.count));
    showColumn(s.pixels, page.TEXTStatMeanPixel, page.TEXTStatSigmaPixel, page.TEXTStatMinPixel,
               page.TEXTStatMaxPixel, 0);
    showColumn(s.millimetres, page.TEXTStatMeanMm, page.TEXTStatSigmaMm, page.TEXTStatMinMm,
               page.TEXTStatMaxMm, 3);
    setText(page.TEXTStatInside, QString::number(s.inside));
    setText(page.TEXTStatOutside, QString::number(s.outside));
    const ProcessCapability capability = s.capability();
    setText(page.TEXTStatCp, figure(capability.cp, 2));
    setText(page.TEXTStatCpk, figure(capability.cpk, 2));
}

int CC_CBTNResetStatistics(QWidget *, QWidget *, Event event)
{
    if (event == Event::Commit) {
        measurementStatistics = {};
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
