#include "display/measurementDisplays.h"

#include "toolkit/controls.h"
#include "window/mainPanel.h"

void showAnalogOutputGroup(bool shown)
{
    auto &m = mainPanel->main;
    for (QWidget *w :
         {static_cast<QWidget *>(m.NUMMeasValue), static_cast<QWidget *>(m.NUMMinValue),
          static_cast<QWidget *>(m.NUMMaxValue), static_cast<QWidget *>(m.ButtonReset),
          static_cast<QWidget *>(m.DECOanalogOut1), static_cast<QWidget *>(m.DECOanalogOut2)})
        setShown(w, shown);
}

void showIntTriggerGroup(bool shown)
{
    auto &m = mainPanel->main;
    for (QWidget *w :
         {static_cast<QWidget *>(m.NUMDarkPixels), static_cast<QWidget *>(m.LEDTrigger),
          static_cast<QWidget *>(m.DECOintTrigger)})
        setShown(w, shown);
}
