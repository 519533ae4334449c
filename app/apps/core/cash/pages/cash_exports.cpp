/*
 * Writes a cash export to a file the user picks and supplies the checked fonts for the printed
 * report. saveExport runs the producer, the dialog and the write as one action under runCash, so a
 * throw from one of them ends there. cashPdfTheme loads its two faces through fontFile, which
 * throws rather than hand back unusable bytes. The two parts share no state.
 */
#include "apps/core/cash/pages/cash_exports.h"

#include "apps/core/cash/widgets/cash_widgets.h"
#include "core/components/seams/file_dialogs.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/errors/app_exception.h"
#include "core/services/localization/localization.h"

#include <QFile>
#include <QPointer>
#include <QRawFont>
#include <QSaveFile>

namespace kordavel {

QString stamp(const QDateTime& local) {
    return local.toString(QStringLiteral("yyyyMMdd-HHmm"));
}

QCoro::Task<void> saveExport(FileDialogs& files, QWidget* context, QString suggestedName,
                             std::function<QCoro::Task<QByteArray>()> producer) {
    // The widget may be destroyed while a step is awaited; the guard then reads null instead of
    // dangling.
    QPointer<QWidget> guard = context;
    // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
    const std::function<QCoro::Task<void>()> cashAction1 = [&files, guard, suggestedName,
                                                            producer]() -> QCoro::Task<void> {
        const QByteArray bytes = co_await producer();
        if (bytes.isEmpty()) co_return;
        const std::optional<QString> path = co_await files.saveFile(
            guard, translate(QStringLiteral("cash.export.save")), suggestedName, QString());
        if (!path) co_return;
        QSaveFile file(*path);
        // QSaveFile writes to a temporary file and replaces the target only in commit, so a short
        // write or a failed commit leaves an existing file as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw AppException(
                QStringLiteral("Failed to write %1: %2").arg(*path, file.errorString()));
        UIHelper::showSuccessSnackBar(translate(QStringLiteral("cash.export.saved"),
                                                {{QStringLiteral("file"), suggestedName}}));
    };
    (void)co_await runCash(cashAction1);
}

QStringList cashPdfFontFiles() {
    return {QStringLiteral(":/fonts/tajawal/Tajawal-Regular.ttf"),
            QStringLiteral(":/fonts/tajawal/Tajawal-Bold.ttf")};
}

namespace {

QByteArray fontFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppException(
            QStringLiteral("The report font %1 cannot be read: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // The size 10 is there only because QRawFont needs one to parse the bytes; readable bytes that
    // are no font stop here.
    if (!QRawFont(bytes, 10).isValid())
        throw AppException(QStringLiteral("The report font %1 is not a font.").arg(path));
    return bytes;
}

}  // namespace

QCoro::Task<CashPdfTheme> cashPdfTheme(QStringList files) {
    if (files.size() != 2)
        throw AppException(QStringLiteral("The report needs a regular and a bold font."));
    CashPdfTheme theme{.regular = fontFile(files[0]), .bold = fontFile(files[1])};
    co_return theme;
}

}  // namespace kordavel
