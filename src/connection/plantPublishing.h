#pragma once
// RUN's records on the plant's MQTT broker from the window: the check box
// "Publish RUN over MQTT" on the CONNECTION page, by the [MQTT] section of
// monitor.ini beside the settings file, as the monitor publishes by its own.
// Off at every start. Ticked, it connects to the broker for the identified
// sensor (or for the sensor of RUN's first record) and hands every record RUN
// shows to the broker's thread; unticked, and when the window goes, the
// broker is told "offline". What happens to the broker goes into the log.

#include "toolkit/controlEvents.h"

class MainPanel;

// Installs the check box and what RUN tells of each record.
void installPlantPublishing(MainPanel &panel);

int CC_CHECKPublishMqtt(QWidget *panel, QWidget *control, Event event);
