#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

namespace kordavel {

class FileDialogs;

// The export's time stamp: "yyyyMMdd-HHmm" of the local time given.
QString stamp(const QDateTime& local);

// Produces the bytes first (a refused or failed export never opens the dialog), asks where to
// save them under the suggested name, writes them and says "cash.export.saved" with that name.
// A cancelled dialog, or nothing to write, writes and shows nothing. Failures are shown as runCash
// shows them.
QCoro::Task<void> saveExport(FileDialogs& files, QWidget* context, QString suggestedName,
                             std::function<QCoro::Task<QByteArray>()> producer);

// The fonts of the cash report, read from the bundled files for every export.
struct CashPdfTheme {
    QByteArray regular;
    QByteArray bold;
};

// The bundled Tajawal faces, regular then bold.
QStringList cashPdfFontFiles();
// Reads and checks both faces; a file that is missing or is no font fails ("Unexpected error"
// on screen), so that no report is printed without its Arabic glyphs.
QCoro::Task<CashPdfTheme> cashPdfTheme(QStringList files = cashPdfFontFiles());

}  // namespace kordavel
