/*
 * Keeps one payment against an invoice as a value with no setters: Fields goes in through the
 * constructor and const accessors read it back. Once a payment has an id, copyWith yields a second
 * object carrying it, and the first stays as it was.
 */
#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kordavel {

class PaymentModel {
  public:
    struct Fields {
        std::optional<qint64> id{};
        std::optional<QString> transactionRef{};
        std::optional<QString> remoteId{};
        // The partner and invoice ids are plain integers that start at 0, so unlike id they cannot
        // report being unset.
        qint64 partnerID = 0;
        qint64 invoiceID = 0;
        Decimal amount{};
        PaymentState state = PaymentState::draft;
        // Starts as a null date, not the current time.
        QDateTime paymentDate{};
        PaymentMode paymentMode = PaymentMode::cash;
    };

    explicit PaymentModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    const std::optional<QString>& transactionRef() const { return _f.transactionRef; }
    const std::optional<QString>& remoteId() const { return _f.remoteId; }
    qint64 partnerID() const { return _f.partnerID; }
    qint64 invoiceID() const { return _f.invoiceID; }
    const Decimal& amount() const { return _f.amount; }
    PaymentState state() const { return _f.state; }
    const QDateTime& paymentDate() const { return _f.paymentDate; }
    PaymentMode paymentMode() const { return _f.paymentMode; }

    // The same payment under the id it was stored with.
    PaymentModel copyWith(std::optional<qint64> id) const {
        Fields f = _f;
        // An empty argument keeps the present id, so this method cannot clear one: with id 7,
        // passing nothing gives 7 and passing 9 gives 9.
        if (id) f.id = id;
        return PaymentModel(std::move(f));
    }

  private:
    Fields _f;
};

}  // namespace kordavel
