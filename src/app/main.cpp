#include "app/startup.h"
#include "cli/commandLineRun.h"

int main(int argc, char **argv)
{
    // A verb runs the command line without a window; anything else opens the window.
    if (commandLineRequested(argc, argv))
        return runCommandLine(argc, argv);
    return runProgram(argc, argv);
}
