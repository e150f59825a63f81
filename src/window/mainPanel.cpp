#include "window/mainPanel.h"

#include <QComboBox>
#include <QEvent>
#include <QLayout>
#include <QStringList>
#include <QTabWidget>
#include <algorithm>
#include <qcustomplot.h>

namespace
{

constexpr QSize kInitialSize{780, 548};

template <typename Form> QWidget *buildPage(Form &form, QWidget *owner)
{
    auto *page = new QWidget(owner);
    form.setupUi(page);
    return page;
}

// Designer stores only texts for combo-box items, so each ring form carries the
// values of its items, in item order, in the dynamic property "itemValues".
void storeRingItemValues(QWidget *root)
{
    for (auto *ring : root->findChildren<QComboBox *>()) {
        const QStringList values =
            ring->property("itemValues").toString().split(u' ', Qt::SkipEmptyParts);
        const int count = std::min<int>(ring->count(), values.size());
        for (int item = 0; item < count; ++item)
            ring->setItemData(item, values[item].toInt());
    }
}

// A widget that only one of the loops shows keeps its place while hidden, so
// that the graphs keep their size when RUN and VIDEO take turns.
void keepPlaceWhenHidden(QWidget *widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

// No graph shows a legend, yet every replot measures the texts of the entries
// a hidden legend holds, one per trace: the traces get none.
void keepTracesOutOfLegends(QWidget *root)
{
    for (auto *plot : root->findChildren<QCustomPlot *>())
        plot->setAutoAddPlottableToLegend(false);
}

// Keeps the pages of a tab control at the height of the page on show, so that
// the graphs above get what a shorter page leaves free. QTabWidget asks every
// page for its size hint; its maximum height is what holds it to one page.
class TabHeightFitter : public QObject
{
  public:
    explicit TabHeightFitter(QTabWidget *tabs) : QObject(tabs), tabs(tabs)
    {
        for (int i = 0; i < tabs->count(); ++i)
            tabs->widget(i)->installEventFilter(this);
        QObject::connect(tabs, &QTabWidget::currentChanged, this, &TabHeightFitter::fit);
        fit();
    }

  protected:
    // A page whose controls appear or go (the service mode's buttons) asks
    // for a new layout.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest && watched == tabs->currentWidget())
            fit();
        return false;
    }

  private:
    static int heightOf(const QWidget *page)
    {
        return std::max(page->sizeHint().height(), page->minimumSizeHint().height());
    }

    void fit()
    {
        int tallest = 0;
        for (int i = 0; i < tabs->count(); ++i)
            tallest = std::max(tallest, heightOf(tabs->widget(i)));
        const int height = tabs->sizeHint().height() - tallest + heightOf(tabs->currentWidget());
        if (height == tabs->maximumHeight())
            return;
        tabs->setMaximumHeight(height);
        // The controls stand where they will be drawn before the next event,
        // a right click placing its help box beside one of them included.
        if (QLayout *window = tabs->window()->layout())
            window->activate();
    }

    QTabWidget *tabs;
};

} // namespace

MainPanel *mainPanel = nullptr;

MainPanel::MainPanel(QWidget *parent) : QWidget(parent)
{
    main.setupUi(this);
    paraPage = buildPage(para, this);
    videoPage = buildPage(video, this);
    calibPage = buildPage(calib, this);
    recorderPage = buildPage(recorder, this);
    connectPage = buildPage(connect, this);
    statisticsPage = buildPage(statistics, this);
    calibStepPage = calib.calibStepPage;
    calibDataPage = calib.calibDataPage;

    main.TABmain->addTab(paraPage, tr("PARAMETER"));
    main.TABmain->addTab(videoPage, tr("VIDEO"));
    main.TABmain->addTab(calibPage, tr("CALIBRATION"));
    main.TABmain->addTab(recorderPage, tr("RECORDER"));
    main.TABmain->addTab(connectPage, tr("CONNECTION"));
    main.TABmain->addTab(statisticsPage, tr("STATISTICS"));

    storeRingItemValues(this);
    keepTracesOutOfLegends(this);
    keepPlaceWhenHidden(main.TEXTVideoUnit);
    keepPlaceWhenHidden(main.TOGGButtonZoom);
    new TabHeightFitter(main.TABmain);

    // The help boxes sit outside every layout and must float above the controls.
    main.helpBox1->raise();
    main.helpBox2->raise();
    resize(kInitialSize);
}
