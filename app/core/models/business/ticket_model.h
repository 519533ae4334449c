/*
 * Holds a till receipt and its lines as values read through accessors. The total of the receipt is
 * not stored but summed from the lines at each call, so it follows whatever lines the ticket has.
 * A changed ticket comes from copyWith, which leaves the original alone and returns a new one with
 * the members given in Changes replaced.
 */
#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

class TicketLineModel {
  public:
    struct Fields {
        qint64 productId = 0;
        QString description{};
        Decimal quantity{};
        Decimal discount{};
        std::optional<UnitOfMesure> unitOfMesure{};
        Decimal unitPrice{};
        // An absent list and a present but empty one are different states, so test for presence
        // before walking the ids.
        std::optional<QList<qint64>> taxIds{};
        // Stored as given and not computed from quantity, price and discount: changing those
        // leaves it as it was. The total of the ticket rests on this member alone.
        Decimal totalAmount{};
        std::optional<qint64> orderLineID{};
    };

    explicit TicketLineModel(Fields fields) : _f(std::move(fields)) {}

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

// A till receipt over its hidden sale order.
class TicketModel {
  public:
    struct Fields {
        std::optional<qint64> id{};
        QString ticketRef{};
        qint64 orderId = 0;
        QDateTime ticketDate{};
        std::optional<QString> currencySymbol{};
        std::optional<QList<qint64>> accountMoveIDs{};
        PaymentMode paymentMode = PaymentMode::cash;
        TicketStatus ticketStatus = TicketStatus::confirmed;
        QList<TicketLineModel> ticketLines{};
    };

    // An empty member means "keep the old value", so copyWith can replace an id but not clear it.
    // Only these three members can change this way.
    struct Changes {
        std::optional<qint64> id{};
        std::optional<QList<TicketLineModel>> ticketLines{};
        std::optional<TicketStatus> ticketStatus{};
    };

    explicit TicketModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    const QString& ticketRef() const { return _f.ticketRef; }
    qint64 orderId() const { return _f.orderId; }
    const QDateTime& ticketDate() const { return _f.ticketDate; }
    const std::optional<QString>& currencySymbol() const { return _f.currencySymbol; }
    const std::optional<QList<qint64>>& accountMoveIDs() const { return _f.accountMoveIDs; }
    PaymentMode paymentMode() const { return _f.paymentMode; }
    TicketStatus ticketStatus() const { return _f.ticketStatus; }
    const QList<TicketLineModel>& ticketLines() const { return _f.ticketLines; }

    // Adds the stored line totals without recomputing them: lines of 120.50 and 79.50 add up to
    // 200. A ticket without lines returns a default Decimal.
    Decimal totalAmount() const {
        Decimal total;
        for (const auto& line : _f.ticketLines) total += line.totalAmount();
        return total;
    }

    TicketModel copyWith(const Changes& changes) const {
        Fields f = _f;
        // The id is optional in Fields too, so the optional is assigned whole; the next two go
        // into plain members and are dereferenced.
        if (changes.id) f.id = changes.id;
        // Replaces the whole list and merges nothing. A present but empty list removes all lines,
        // and the total of the copy follows.
        if (changes.ticketLines) f.ticketLines = *changes.ticketLines;
        if (changes.ticketStatus) f.ticketStatus = *changes.ticketStatus;
        return TicketModel(std::move(f));
    }

  private:
    Fields _f;
};

}  // namespace kordavel
