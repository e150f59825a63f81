#pragma once
// The connection page: how the program reaches the sensor.

#include "toolkit/controlEvents.h"

#include <QString>

#include <cstdint>
#include <span>

// Show the controls of the RS-232 (0) or the TCP (any other value) link.
void showLinkMode(uint16_t commType);

// Open the link as configured and identify the sensor; on success the buttons
// that need a sensor are enabled. Failures are reported where they happen.
bool connectConfiguredSensor();

// The text in the status line and as a line of the connection log.
void reportConnection(const QString &text);

// Put an address at the top of the list: no duplicates, at most 10, newest first.
void rememberAddress(const QString &address);

// The name the address box's own text field goes by.
constexpr const char *kAddressEditName = "EDITIpAdress";
void prepareConnectionPage();

int CC_DROPComType(QWidget *panel, QWidget *control, Event event);
int CC_STRINGipAddress(QWidget *panel, QWidget *control, Event event);
int CC_EDITIpAdress(QWidget *panel, QWidget *control, Event event);
int CBF_StringPortNumber(QWidget *panel, QWidget *control, Event event);
int CC_CBTNTryToConnect(QWidget *panel, QWidget *control, Event event);
int CC_CBTNDisconnect(QWidget *panel, QWidget *control, Event event);
int CC_CBTNAcceptComSetting(QWidget *panel, QWidget *control, Event event);
int CC_CBTNChangeBaudRate(QWidget *panel, QWidget *control, Event event);
int CC_CBTNGenerateHWInfoFile(QWidget *panel, QWidget *control, Event event);
// Every frame on the line into VK-Divor-trace.txt next to the program while checked.
int CC_TOGGProtocolTrace(QWidget *panel, QWidget *control, Event event);

std::span<const CallbackEntry> connectionPageCallbacks();
