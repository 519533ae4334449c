/*
 * Holds an invoice and its lines as values without setters, each wrapping a Fields struct given
 * once to the constructor. The amounts of the lines are stored as received; the one figure derived
 * here is the invoice's total, summed from the lines on each call. A line has no copyWith, and the
 * invoice's own can replace just the id and the status, so other edits mean building new Fields.
 */
#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace kordavel {

// A forward declaration is enough for the shared_ptr below; code that reads the row's contents has
// to include its definition.
class PartnerData;  // the partner table's row

// An invoice line keeps only its total with tax.
class InvoiceLineModel {
  public:
    struct Fields {
        std::optional<qint64> invoiceID{};
        qint64 productId = 0;
        QString description{};
        Decimal quantity{};
        Decimal discount{};
        std::optional<UnitOfMesure> unitOfMesure{};
        Decimal unitPrice{};
        std::optional<QList<qint64>> taxIds{};
        // Not recomputed from the quantity, price, discount and taxes, so whoever builds the line
        // must make it agree with them.
        Decimal totalAmount{};
        std::optional<qint64> orderLineID{};
    };

    explicit InvoiceLineModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& invoiceID() const { return _f.invoiceID; }
    qint64 productId() const { return _f.productId; }
    const QString& description() const { return _f.description; }
    const Decimal& quantity() const { return _f.quantity; }
    const Decimal& discount() const { return _f.discount; }
    const std::optional<UnitOfMesure>& unitOfMesure() const { return _f.unitOfMesure; }
    const Decimal& unitPrice() const { return _f.unitPrice; }
    const std::optional<QList<qint64>>& taxIds() const { return _f.taxIds; }
    const Decimal& totalAmount() const { return _f.totalAmount; }
    const std::optional<qint64>& orderLineID() const { return _f.orderLineID; }

  private:
    Fields _f;
};

// An invoice or, by its kind, a credit note.
class InvoiceModel {
  public:
    struct Fields {
        std::optional<qint64> id{};
        QString invoiceRef{};
        std::optional<qint64> partnerID{};
        std::optional<qint64> orderID{};
        // May be null. Copies of the invoice share this one row, which is const so that none of
        // them can change it for the others.
        std::shared_ptr<const PartnerData> partnerData{};
        std::optional<QDateTime> invoiceDate{};
        std::optional<QString> currencySymbol{};
        std::optional<Decimal> discount{};
        std::optional<QList<qint64>> accountMoveIDs{};
        PaymentTerm paymentTerm = PaymentTerm::immediat;
        PaymentMode paymentMode = PaymentMode::cash;
        InvoiceStatus invoiceStatus = InvoiceStatus::draft;
        // None and an empty list are kept apart, though both total 0.
        std::optional<QList<InvoiceLineModel>> invoiceLines{};
        InvoiceKind kind = InvoiceKind::invoice;
        std::optional<qint64> originInvoiceID{};
        std::optional<qint64> originTicketID{};
    };

    // An empty optional keeps the old value, so an id can be set or replaced but not removed. The
    // kind, the origin ids and the lines are carried over.
    struct Changes {
        std::optional<qint64> id{};
        std::optional<InvoiceStatus> invoiceStatus{};
    };

    explicit InvoiceModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    const QString& invoiceRef() const { return _f.invoiceRef; }
    const std::optional<qint64>& partnerID() const { return _f.partnerID; }
    const std::optional<qint64>& orderID() const { return _f.orderID; }
    const std::shared_ptr<const PartnerData>& partnerData() const { return _f.partnerData; }
    const std::optional<QDateTime>& invoiceDate() const { return _f.invoiceDate; }
    const std::optional<QString>& currencySymbol() const { return _f.currencySymbol; }
    const std::optional<Decimal>& discount() const { return _f.discount; }
    const std::optional<QList<qint64>>& accountMoveIDs() const { return _f.accountMoveIDs; }
    PaymentTerm paymentTerm() const { return _f.paymentTerm; }
    PaymentMode paymentMode() const { return _f.paymentMode; }
    InvoiceStatus invoiceStatus() const { return _f.invoiceStatus; }
    const std::optional<QList<InvoiceLineModel>>& invoiceLines() const { return _f.invoiceLines; }
    InvoiceKind kind() const { return _f.kind; }
    const std::optional<qint64>& originInvoiceID() const { return _f.originInvoiceID; }
    const std::optional<qint64>& originTicketID() const { return _f.originTicketID; }

    // Sum of the lines' totals (0 without lines).
    Decimal totalAmount() const {
        // A default Decimal is 0. Lines of 120.00 and 30.50 give 150.50; the invoice's own
        // discount field is not subtracted here.
        Decimal total;
        // The check must come first, as dereferencing an empty optional is undefined.
        if (_f.invoiceLines)
            for (const auto& line : *_f.invoiceLines) total += line.totalAmount();
        return total;
    }

    InvoiceModel copyWith(const Changes& changes) const {
        Fields f = _f;
        if (changes.id) f.id = changes.id;
        if (changes.invoiceStatus) f.invoiceStatus = *changes.invoiceStatus;
        return InvoiceModel(std::move(f));
    }

  private:
    Fields _f;
};

}  // namespace kordavel
