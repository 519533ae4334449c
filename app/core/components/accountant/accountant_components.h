#pragma once

#include "core/components/basics/text_views.h"
#include "core/models/accountant/accountant_models.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace kordavel {

// The status of an accountant link or of the identity check, as the back end sends it.
class LinkStatusChip : public Pill {
    Q_OBJECT
  public:
    // `identityCheck`: a status of the identity check ("kyc.status."), else of a link
    // ("link.status.").
    LinkStatusChip(QString status, bool identityCheck, QWidget* parent = nullptr);
    const QString& status() const { return _status; }
    // The colour of a status, whatever its kind.
    static QColor colourOf(const QString& status);

  private:
    QString _status;
    bool _identityCheck;
};

// "—" for nothing; otherwise the local date and time in the current locale's abbreviated date
// and 24-hour time.
QString formatDateTime(const std::optional<QDateTime>& value);

// Asks for an optional note before a decision: the trimmed note (possibly empty) on confirm,
// none on cancel.
QCoro::Task<std::optional<QString>> askNote(QWidget* context, TextSource confirmLabel,
                                            TextSource message, TextSource title);

// Loads an identity document and shows it: a PDF goes to the print dialog under its file name,
// a picture to a viewer that zooms and pans. A failure of the loader reaches the caller before
// anything is shown.
using PdfPrinter = std::function<QCoro::Task<void>(QByteArray bytes, QString fileName)>;
QCoro::Task<void> showKycDocument(QWidget* context, KycDocument document,
                                  std::function<QCoro::Task<QByteArray>()> loader,
                                  PdfPrinter printPdf);

}  // namespace kordavel
