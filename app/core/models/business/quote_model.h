/*
 * Keeps a quote and its lines as values that are filled once and then read. For both classes a
 * Fields struct is moved in by the constructor and const accessors expose it, with no setters. The
 * quote owns its lines by value, and its totals are stored beside theirs without being compared or
 * added up here. The one derived fact is expiry, which is worked out from state, validity date and
 * a given moment at each call.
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

// The pointer can be stored and copied with this declaration alone; reading the row needs the full
// type.
class PartnerData;  // the partner table's row

// One line of a quote. It has no link back to the quote, so it can be built before the quote and
// then placed in its list.
class QuoteLineModel {
  public:
    struct Fields {
        std::optional<qint64> id{};
        // A plain integer starting at 0, so a line without a product id cannot be told apart by an
        // empty optional.
        qint64 productId = 0;
        QString description{};
        Decimal quantity{};
        Decimal discount{};
        std::optional<UnitOfMesure> unitOfMesure{};
        // Optional, so a line with no price is distinct from one priced at 0; test it before
        // reading.
        std::optional<Decimal> unitPrice{};
        std::optional<QList<qint64>> taxIds{};
        // The three totals are supplied by the caller. Changing how quantity, price or discount is
        // treated elsewhere does not update them.
        Decimal totalAmount{};
        Decimal totalHT{};
        Decimal totalTax{};
    };

    explicit QuoteLineModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    qint64 productId() const { return _f.productId; }
    const QString& description() const { return _f.description; }
    const Decimal& quantity() const { return _f.quantity; }
    const Decimal& discount() const { return _f.discount; }
    const std::optional<UnitOfMesure>& unitOfMesure() const { return _f.unitOfMesure; }
    const std::optional<Decimal>& unitPrice() const { return _f.unitPrice; }
    const std::optional<QList<qint64>>& taxIds() const { return _f.taxIds; }
    const Decimal& totalAmount() const { return _f.totalAmount; }
    const Decimal& totalHT() const { return _f.totalHT; }
    const Decimal& totalTax() const { return _f.totalTax; }

  private:
    Fields _f;
};

// A quote with its partner, dates, amounts and lines, plus the order it may be tied to.
class QuoteModel {
  public:
    // Members left out take the defaults below, which describe an open quote, paid in cash at
    // once, with no partner and no lines.
    struct Fields {
        std::optional<qint64> id{};
        QString quoteRef{};
        std::optional<qint64> partnerID{};
        std::shared_ptr<const PartnerData> partnerData{};
        // Starts as a null date, so the caller has to set it; the current time is not filled in.
        QDateTime quoteDate{};
        // No value means the quote has no end date, and isExpiredAt then returns false at any
        // moment.
        std::optional<QDateTime> validUntil{};
        std::optional<qint64> invoiceAddressID{};
        std::optional<qint64> deliveryAddressID{};
        std::optional<QString> currencySymbol{};
        Decimal discount{};
        Decimal totalAmount{};
        Decimal totalHT{};
        Decimal totalTax{};
        PaymentTerm paymentTerm = PaymentTerm::immediat;
        PaymentMode paymentMode = PaymentMode::cash;
        QuoteStatus quoteState = QuoteStatus::open;
        // The order's id and its reference are separate optionals, so either may be present
        // without the other.
        std::optional<qint64> orderID{};
        std::optional<QString> note{};
        // Unlike the lines of an order this is a plain list, so a quote without lines is simply an
        // empty one.
        QList<QuoteLineModel> quoteLines{};
        std::optional<QString> orderRef{};
    };

    explicit QuoteModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    const QString& quoteRef() const { return _f.quoteRef; }
    const std::optional<qint64>& partnerID() const { return _f.partnerID; }
    const std::shared_ptr<const PartnerData>& partnerData() const { return _f.partnerData; }
    const QDateTime& quoteDate() const { return _f.quoteDate; }
    const std::optional<QDateTime>& validUntil() const { return _f.validUntil; }
    const std::optional<qint64>& invoiceAddressID() const { return _f.invoiceAddressID; }
    const std::optional<qint64>& deliveryAddressID() const { return _f.deliveryAddressID; }
    const std::optional<QString>& currencySymbol() const { return _f.currencySymbol; }
    const Decimal& discount() const { return _f.discount; }
    const Decimal& totalAmount() const { return _f.totalAmount; }
    const Decimal& totalHT() const { return _f.totalHT; }
    const Decimal& totalTax() const { return _f.totalTax; }
    PaymentTerm paymentTerm() const { return _f.paymentTerm; }
    PaymentMode paymentMode() const { return _f.paymentMode; }
    QuoteStatus quoteState() const { return _f.quoteState; }
    const std::optional<qint64>& orderID() const { return _f.orderID; }
    const std::optional<QString>& note() const { return _f.note; }
    const QList<QuoteLineModel>& quoteLines() const { return _f.quoteLines; }
    const std::optional<QString>& orderRef() const { return _f.orderRef; }

    // Still open and past its validity date.
    bool isExpired() const { return isExpiredAt(QDateTime::currentDateTime()); }
    // Takes the moment as an argument so that a whole list can be judged against the same instant.
    bool isExpiredAt(const QDateTime& now) const {
        // The presence test must stand before the dereference. The comparison is strict: valid
        // until 18:00:00, a quote is not expired at 18:00:00 but is at 18:00:01. The stored state
        // does not change and stays open.
        return _f.quoteState == QuoteStatus::open && _f.validUntil && *_f.validUntil < now;
    }

  private:
    Fields _f;
};

}  // namespace kordavel
