/*
 * Passes each popup call to the active handler, which starts out as the Qt dialogs defined here.
 * Those dialogs are modal, so a call returns only after the user has answered. setPopupHandler
 * swaps the handler for all later calls.
 */
#include "toolkit/popups.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace
{

class DialogPopups : public PopupHandler
{
  public:
    void message(const QString &title, const QString &text) override
    {
        QMessageBox::information(QApplication::activeWindow(), title, text);
    }

    bool confirm(const QString &title, const QString &text) override
    {
        return QMessageBox::question(QApplication::activeWindow(), title, text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }

    std::optional<QString> selectFile(const FileSelectRequest &r) override
    {
        QFileDialog dialog(QApplication::activeWindow(), r.title, r.startFolder, r.filter);
        dialog.setAcceptMode(r.forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // AnyFile accepts a name that does not exist yet, as saving needs.
        dialog.setFileMode(r.forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // The program asks about overwriting itself, with its own texts.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.selectFile(r.defaultName);
        // The filter "*.ini" gives the suffix "ini", which Qt appends to a name typed without one.
        if (r.restrictToFilter && r.filter.startsWith(QLatin1String("*.")))
            dialog.setDefaultSuffix(r.filter.mid(2));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    }
};

DialogPopups dialogs;
// Not owned: an installed handler must outlive its use, or be replaced with nullptr before it is
// destroyed.
PopupHandler *active = &dialogs;

} // namespace

void setPopupHandler(PopupHandler *handler)
{
    active = handler ? handler : &dialogs;
}

void messagePopup(const QString &title, const QString &text)
{
    active->message(title, text);
}

bool confirmPopup(const QString &title, const QString &text)
{
    return active->confirm(title, text);
}

std::optional<QString> fileSelectPopup(const FileSelectRequest &request)
{
    return active->selectFile(request);
}
