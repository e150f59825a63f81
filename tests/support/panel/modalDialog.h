#pragma once
// A modal dialog over the main window while something runs: what a right click
// on a tab ("INFO!") or any message box does to a loop or a recording.

#include "window/mainPanel.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace paneltest
{

// Opens a modal "INFO!" message box and keeps it open until `count` has grown
// by `wanted`, or for 20 s at most; returns how much it grew while the box was open.
inline int growthUnderModalDialog(const std::function<int()> &count, int wanted)
{
    constexpr int kLongestOpenMs = 20000;
    QMessageBox box(QMessageBox::Information, QStringLiteral("INFO!"), QStringLiteral("Info"),
                    QMessageBox::Ok, mainPanel);
    const int before = count();
    QElapsedTimer open;
    open.start();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &box, [&] {
        if (count() - before >= wanted || open.elapsed() > kLongestOpenMs)
            box.done(QMessageBox::Ok);
    });
    watch.start(5);
    box.exec();
    return count() - before;
}

} // namespace paneltest
