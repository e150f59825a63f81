#pragma once
// The controls of the parameter page: help boxes, the internal-trigger and
// analog-output dependencies, and the set point and tolerances held inside
// the pixel range with their millimetre displays. The teach button lives with
// the sensor actions.

#include "toolkit/controlEvents.h"

#include <span>

int CC_DROPintrgMode(QWidget *panel, QWidget *control, Event event);
int CC_DROPanaMode(QWidget *panel, QWidget *control, Event event);
int CC_NEDITToleranceUP(QWidget *panel, QWidget *control, Event event);
int CC_NEDITToleranceLO(QWidget *panel, QWidget *control, Event event);
int CC_NEDITTeach(QWidget *panel, QWidget *control, Event event);
// The controls that only show their help box; their values go with the next SEND.
int CC_ParameterHelp(QWidget *panel, QWidget *control, Event event);
inline constexpr Callback CC_DROPevalmode = CC_ParameterHelp;
inline constexpr Callback CC_NUMtrgPix = CC_ParameterHelp;
inline constexpr Callback CC_DROPpolarity = CC_ParameterHelp;
inline constexpr Callback CC_DROPoutmode = CC_ParameterHelp;
inline constexpr Callback CC_DROPaverage = CC_ParameterHelp;
inline constexpr Callback CC_DROPzoomMode = CC_ParameterHelp;

std::span<const CallbackEntry> parameterPageCallbacks();
