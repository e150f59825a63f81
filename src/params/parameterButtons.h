#pragma once
// SEND and GET on the main window and the three memory-target radio buttons
// RAM, EEPROM and FILE.

#include "toolkit/controlEvents.h"

#include <span>

int CC_BTNSend(QWidget *panel, QWidget *control, Event event);
int CC_BTNGet(QWidget *panel, QWidget *control, Event event);
int CC_RBTRam(QWidget *panel, QWidget *control, Event event);
int CC_RBTEeprom(QWidget *panel, QWidget *control, Event event);
int CC_RBTFile(QWidget *panel, QWidget *control, Event event);

std::span<const CallbackEntry> parameterButtonCallbacks();
