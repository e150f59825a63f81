#pragma once
// The command line of vk-divor: which verb, on which link, with which files and
// counts. Parsing only; nothing here talks to a sensor.

#include "link/linkChoice.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Exit codes a script can rely on.
enum CliExit { EXIT_OK = 0, EXIT_LINK_FAILURE = 1, EXIT_BAD_ARGUMENTS = 2 };

enum class CliVerb { Identify, GetParams, SendParams, Read, Record };

struct CliCommand {
    CliVerb verb = CliVerb::Identify;
    LinkChoice link;
    QString traceFile; // empty: no protocol trace
    QString file;      // the parameter file or the data file
    bool eeprom = false;
    int count = 1;        // read: records
    int samples = 100;    // record: lines
    double intervalS = 1; // record: seconds between two requests in STATIC(REC) mode
};

struct ParsedCommandLine {
    std::optional<CliCommand> command; // set when the arguments are good
    bool help = false;
    QString error; // why they are not
};

// True when the first argument is a word (a verb) or asks for help: the program
// then runs without its window. No argument, or Qt's own options, start the window.
bool isCommandLineCall(const QStringList &arguments);

// `arguments` without the program name.
ParsedCommandLine parseCommandLine(const QStringList &arguments);

QString commandLineHelp();
