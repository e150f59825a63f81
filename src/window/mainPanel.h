#pragma once
// The main window's content: the layout of mainPanel and its six tab pages,
// assembled from the Designer forms. Controls are reached through the typed
// form members, e.g. panel.main.BTNRun or panel.para.DROPevalmode.

#include "window/panelState.h"

#include <QWidget>

#include "ui_calibPage.h"
#include "ui_connectPage.h"
#include "ui_mainPanel.h"
#include "ui_paraPage.h"
#include "ui_recorderPage.h"
#include "ui_statisticsPage.h"
#include "ui_videoPage.h"

class MainPanel : public QWidget
{
    Q_OBJECT
  public:
    explicit MainPanel(QWidget *parent = nullptr);

    Ui::MainPanel main;
    Ui::ParaPage para;
    Ui::VideoPage video;
    Ui::CalibPage calib;
    Ui::RecorderPage recorder;
    Ui::ConnectPage connect;
    Ui::StatisticsPage statistics;

    // Pages 0 to 5 of TABmain, then pages 0 and 1 of the inner TABcalib.
    QWidget *paraPage = nullptr;
    QWidget *videoPage = nullptr;
    QWidget *calibPage = nullptr;
    QWidget *recorderPage = nullptr;
    QWidget *connectPage = nullptr;
    QWidget *statisticsPage = nullptr;
    QWidget *calibStepPage = nullptr;
    QWidget *calibDataPage = nullptr;

    // What the pages keep between events beside their controls.
    PanelState state;
};

// The main window with its pages; exists from start-up to shutdown.
extern MainPanel *mainPanel;

// The window a callback was called for: its panel argument.
inline MainPanel &windowOf(QWidget *panel)
{
    return *static_cast<MainPanel *>(panel);
}
