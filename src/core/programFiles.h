#pragma once
// Where the program's own files live. A program started from the folder it
// was built or unpacked in keeps everything next to itself, as long as the
// user may write there. An installed program (its binary in <prefix>/bin, its
// data in <prefix>/share/vk-divor) reads what it ships with from the data
// folder and keeps the user's files (settings, RECORD.DAT, the start of its
// file dialogs) in the user's configuration folder: the prefix belongs to
// whoever installed it, and even when that is the user, bin/ is no place for
// a settings file.

#include <QString>

// Whether the program in `binaryDir` is an installed one: the data folder lies
// where installing puts it, relative to the binary.
bool isInstalledProgram(const QString &binaryDir);

// The folder of the files the program ships with (the logo).
QString programDataDirectory();
QString programDataDirectoryFor(const QString &binaryDir);

// The folder of the program's own files: next to the binary, or the user's
// configuration folder (~/.config/K-ZIR/VK-Divor, created when missing) for an
// installed program and for a binary whose folder the user may not write to.
QString programDirectory();
QString programDirectoryFor(const QString &binaryDir);
// The same with the answer to "may the program write into binaryDir" given.
QString programDirectoryFor(const QString &binaryDir, bool binaryDirWritable);

// Whether the program may create and replace files in `folder`.
bool folderIsWritable(const QString &folder);
