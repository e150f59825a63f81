/*
 * Shows one link type's controls and main window indicator and hides the other's, so each call
 * fully replaces the mode shown before.
 */
#include "connectionPage.h"

#include "controls.h"
#include "mainPanel.h"
#include "programState.h"

void showLinkMode(uint16_t commType)
{
    const bool tcp = commType != 0;
    auto &c = mainPanel->connect;
    setShown(c.STRINGipAddress, tcp);
    setShown(c.StringPortNumber, tcp);
    setShown(c.DROPBaudRate, !tcp);
    setShown(c.NUMrs232comport, !tcp);
    setShown(c.CBTNChangeBaudRate, !tcp);
    setShown(mainPanel->main.ipAddressIndicator, tcp);
    setShown(mainPanel->main.comPortIndicator, !tcp);
}
