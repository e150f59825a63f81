/*
 * Saves one graph as a picture and as a table of its data, and reports the outcome. The path runs
 * from choosing the graph over building a common file stem and redrawing to encoding the PNG and
 * the CSV in memory, each then written in one call. Errors travel as text, where an empty string
 * means success. The redraw has to come before both encodings, so that they show the same points.
 */
#include "display/graphExport.h"

#include "core/checkedWrite.h"
#include "core/programFiles.h"
#include "display/plotRedraw.h"
#include "link/status.h"
#include "window/mainPanel.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QShortcut>
#include <qcustomplot.h>

namespace
{

// Any graph other than the video profile and the roll graph is named as the position bar.
QString kindOf(const QCustomPlot *graph)
{
    const auto &m = mainPanel->main;
    if (graph == m.GRAPHVideo)
        return QStringLiteral("video-profile");
    if (graph == m.GRAPHRaw)
        return QStringLiteral("roll-graph");
    return QStringLiteral("position-bar");
}

// The series name is written without quotes, so it must hold no comma or line break.
QByteArray row(const QString &series, double x, double y)
{
    const auto number = [](double v) {
        // The shortest digits that read back as the same double, with a decimal point whatever the
        // system's language: 0.1 stays 0.1.
        return QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
    };
    return series.toUtf8() + ',' + number(x) + ',' + number(y) + "\r\n";
}

QByteArray traceRows(QCPGraph *trace)
{
    QByteArray rows;
    for (auto point = trace->data()->constBegin(); point != trace->data()->constEnd(); ++point)
        rows += row(trace->name(), point->key, point->value);
    return rows;
}

// Rectangles drawn and the cursors, in the order they were made.
QByteArray itemRows(QCustomPlot *graph)
{
    QByteArray rows;
    int rects = 0;
    int cursors = 0;
    for (int i = 0; i < graph->itemCount(); ++i) {
        QCPAbstractItem *item = graph->item(i);
        // A hidden rectangle gives no rows and uses up no number, so the numbers can shift between
        // two saves. Cursors are counted separately and written whether visible or not.
        if (auto *rect = qobject_cast<QCPItemRect *>(item); rect && rect->visible()) {
            const QString series =
                QStringLiteral("rect %1 %2").arg(++rects).arg(rect->brush().color().name());
            // Two rows under one series name, top left first, are enough to rebuild the rectangle.
            for (QCPItemPosition *corner : {rect->topLeft, rect->bottomRight})
                rows += row(series, corner->coords().x(), corner->coords().y());
        } else if (auto *cursor = qobject_cast<QCPItemTracer *>(item)) {
            rows += row(QStringLiteral("cursor %1").arg(++cursors), cursor->position->coords().x(),
                        cursor->position->coords().y());
        }
    }
    return rows;
}

QByteArray graphCsv(QCustomPlot *graph)
{
    QByteArray csv = "series,x,y\r\n";
    for (int t = 0; t < graph->graphCount(); ++t)
        csv += traceRows(graph->graph(t));
    return csv + itemRows(graph);
}

// The picture as QCustomPlot::savePng() makes it (the widget's size, 96 dots
// per inch), but in memory: its own file writing does not notice a full disk.
QByteArray pngBytes(QCustomPlot *graph)
{
    constexpr double kMetresPerInch = 0.0254;
    constexpr int kDotsPerInch = 96;
    QImage image = graph->toPixmap().toImage();
    // QImage takes whole dots per metre: 96 / 0.0254 is about 3779.5, cut to 3779.
    image.setDotsPerMeterX(static_cast<int>(kDotsPerInch / kMetresPerInch));
    image.setDotsPerMeterY(static_cast<int>(kDotsPerInch / kMetresPerInch));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    const WriteResult written = writeWholeFile(path, bytes);
    return written ? QString() : QStringLiteral("%1 - %2").arg(path, written.error);
}

} // namespace

QCustomPlot *shownGraph()
{
    const auto &m = mainPanel->main;
    // isVisible() is also false while a parent widget is hidden; if that holds for both graphs,
    // the position bar is returned.
    for (QCustomPlot *graph : {m.GRAPHVideo, m.GRAPHRaw})
        if (graph->isVisible())
            return graph;
    return m.GRAPHData;
}

SavedGraph saveGraph(QCustomPlot *graph, const QString &folder, const QDateTime &at)
{
    // Both files share this stem, built from the single moment `at`, so a picture and its data can
    // be matched by name.
    const QString stem = QDir(folder).filePath(
        kindOf(graph) + at.toString(QStringLiteral("_yyyy-MM-dd_HH-mm-ss-zzz")));
    SavedGraph saved{stem + QStringLiteral(".png"), stem + QStringLiteral(".csv"), {}};
    // A roll graph hands its newest points over only when it is drawn.
    replotNow(graph);
    saved.error = writeFile(saved.png, pngBytes(graph));
    // The CSV is tried only after the picture was written. If the CSV then fails, the picture
    // stays on disk and `error` names the CSV.
    if (saved.error.isEmpty())
        saved.error = writeFile(saved.csv, graphCsv(graph));
    return saved;
}

void saveShownGraph()
{
    const SavedGraph saved =
        saveGraph(shownGraph(), programDirectory(), QDateTime::currentDateTime());
    const QString text = saved.error.isEmpty()
                             ? QStringLiteral("Graph saved as %1 and %2").arg(saved.png, saved.csv)
                             : QStringLiteral("Graph not saved: %1").arg(saved.error);
    showStatusLine(text);
    // A running loop writes the status line again with its next record: the log keeps it.
    appendConnLog(text + QLatin1Char('\n'));
}

void installGraphSaving(QWidget *window)
{
    // The window owns the shortcut, which is deleted with it.
    auto *shortcut = new QShortcut(QKeySequence::Save, window);
    QObject::connect(shortcut, &QShortcut::activated, saveShownGraph);
}
