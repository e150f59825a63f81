#include "app/signalClose.h"
#include "link/sensorSession.h"

#include "link/terminationSignals.h"

#include <QWidget>

void closeWindowOnTerminationSignals(QWidget *window)
{
    onTerminationSignals(window, [window] {
        // A second signal while closing must not write the settings again.
        if (!session().quitRequested)
            window->close();
    });
}
