#pragma once

#include "core/components/design_system/design_system.h"
#include "core/components/list/paged_table_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"
#include "core/services/management/stock_move/order_progress.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace kordavel {

class PartnerData;
class PrintDialog;
namespace pdf {
class PdfDocument;
}

// What the document lists share: their date and amount forms, the tones of the statuses, the
// bold and toned cells, printing, and the selection they keep across pages.

// "dd/MM/yyyy", empty without a date.
QString documentListDate(const std::optional<QDateTime>& date);
// The amount with exactly 2 decimals ("1250.00").
QString documentListAmount(const Decimal& amount);
// The partner's display name, empty without a partner.
QString documentListPartner(const PartnerData* partner);

StatusTone orderProgressTone(OrderProgress progress);
StatusTone orderStatusTone(OrderStatus status);
StatusTone invoiceStatusTone(InvoiceStatus status);
StatusTone ticketStatusTone(TicketStatus status);

// A cell's value for a role: the text (display and tooltip), bold when asked, and the tone's
// text colour when one is given.
QVariant documentCell(int role, const QString& text, bool bold = false,
                      std::optional<StatusTone> tone = std::nullopt);

// Builds the document, then hands it to the print dialog under that name. A failure while
// building reaches the caller; nothing is printed then.
QCoro::Task<void> printDocumentPdf(PrintDialog& dialog, QWidget* parent,
                                   QCoro::Task<pdf::PdfDocument> build, QString name);

// The rows a list's bulk action works on: every ticked row, whatever page it was ticked on, in
// the order they were ticked. The model keeps the ticked keys; this keeps their items.
template <typename T>
class TickedRows {
  public:
    using KeyOf = std::function<qint64(const T&)>;
    explicit TickedRows(KeyOf keyOf) : _keyOf(std::move(keyOf)) {}

    const QList<T>& rows() const { return _rows; }
    void clear() { _rows.clear(); }
    // Follows the model's ticked keys: rows unticked leave, rows ticked on the page join.
    void follow(const QSet<qint64>& keys, const QList<T>& page) {
        QList<T> next;
        QSet<qint64> kept;
        for (const T& row : _rows) {
            const qint64 key = _keyOf(row);
            if (keys.contains(key) && !kept.contains(key)) {
                next.append(row);
                kept.insert(key);
            }
        }
        for (const T& row : page) {
            const qint64 key = _keyOf(row);
            if (keys.contains(key) && !kept.contains(key)) {
                next.append(row);
                kept.insert(key);
            }
        }
        _rows = std::move(next);
    }

  private:
    KeyOf _keyOf;
    QList<T> _rows;
};

}  // namespace kordavel
