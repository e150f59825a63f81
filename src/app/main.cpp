#include "app/startup.h"
#include "cli/commandLineRun.h"
#include "monitor/monitorRun.h"

int main(int argc, char **argv)
{
    // A verb runs the command line without a window; anything else opens the window.
    if (monitorRequested(argc, argv))
        return runMonitor(argc, argv);
    if (commandLineRequested(argc, argv))
        return runCommandLine(argc, argv);
    return runProgram(argc, argv);
}
