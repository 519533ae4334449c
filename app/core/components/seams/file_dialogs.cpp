/*
 * Runs the save and open dialogs through one shared path. Each method only sets up a QFileDialog
 * and passes it to chosenFile(), which waits for it to close, reads the path and releases it.
 */
#include "core/components/seams/file_dialogs.h"

#include "core/components/seams/dialog_result.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace kordavel {

namespace {

// The parent may destroy the dialog during the wait, so it is used afterwards only through the
// guard. An accepted dialog without a selected file counts as no choice.
QCoro::Task<std::optional<QString>> chosenFile(QFileDialog* dialog) {
    QPointer<QFileDialog> guard = dialog;
    const int result = co_await dialogResult(dialog);
    std::optional<QString> chosen;
    if (result == QDialog::Accepted && guard && !guard->selectedFiles().isEmpty())
        chosen = guard->selectedFiles().first();
    if (guard) guard->deleteLater();
    co_return chosen;
}

// The user's documents, where a saved export is looked for, not the program's working folder;
// the home folder on a system without one.
QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists()) return documents;
    return QDir::homePath();
}

}  // namespace

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(QWidget* parent, QString title,
                                                            QString suggestedName, QString filter) {
    auto* dialog = new QFileDialog(parent, title, documentsFolder(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Lets the user type the name of a file that does not exist yet.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    // The task is returned as it is, so this method is no coroutine itself.
    return chosenFile(dialog);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::openFile(QWidget* parent, QString title,
                                                            QString filter) {
    auto* dialog = new QFileDialog(parent, title, QString(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Limits the choice to a single file that is already there.
    dialog->setFileMode(QFileDialog::ExistingFile);
    return chosenFile(dialog);
}

}  // namespace kordavel
