#include "window/mainPanel.h"

#include <QComboBox>
#include <QStringList>
#include <algorithm>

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

    // The help boxes sit outside every layout and must float above the controls.
    main.helpBox1->raise();
    main.helpBox2->raise();
    resize(kInitialSize);
}
