#pragma once
// Every popup of the program goes through here: message, confirmation and
// file selection. Tests install their own handler that answers at once.

#include <QString>

#include <optional>

struct FileSelectRequest {
    QString title;
    QString startFolder;
    QString defaultName;
    QString filter; // e.g. "*.ini"
    bool forSaving = false;
    bool restrictToFilter = true;
};

class PopupHandler
{
  public:
    virtual ~PopupHandler() = default;
    virtual void message(const QString &title, const QString &text) = 0;
    virtual bool confirm(const QString &title, const QString &text) = 0;
    // The chosen path, or nothing when cancelled.
    virtual std::optional<QString> selectFile(const FileSelectRequest &request) = 0;
};

// nullptr restores the window's own dialogs.
void setPopupHandler(PopupHandler *handler);

void messagePopup(const QString &title, const QString &text);
bool confirmPopup(const QString &title, const QString &text);
std::optional<QString> fileSelectPopup(const FileSelectRequest &request);
