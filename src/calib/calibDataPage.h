#pragma once
// The calibration data page and the XFLASH controls of the calibration page:
// showing the calibration record, the hardware-type defaults, writing the
// record back to the sensor and the hidden service mode.
//
// Start state (from the window layout): normal view, the four XFLASH controls
// hidden and the nine controls of the data page dimmed.

#include "toolkit/controlEvents.h"

#include <cstdint>
#include <span>

// Every field of calibrationData into the controls of calibDataPage.
void showCalibrationDataPage();

// The defaults of this hardware type into the page's fields and the slope of
// the calibration steps; calibrationData itself is not changed.
void applyHardwareTypeDefaults(int32_t hwType);

int CC_ReadXFLASH(QWidget *panel, QWidget *control, Event event);
int CC_WriteXFLASH(QWidget *panel, QWidget *control, Event event);
int CC_RBTHeader(QWidget *panel, QWidget *control, Event event);
int CC_RBTLookup(QWidget *panel, QWidget *control, Event event);
int CC_PICBTNcalibfile(QWidget *panel, QWidget *control, Event event);
int CC_DROPhwtype(QWidget *panel, QWidget *control, Event event);
// Service mode on and off, on a right double click of the caption.
int CC_TEXTcalibration(QWidget *panel, QWidget *control, Event event);

std::span<const CallbackEntry> calibDataPageCallbacks();
