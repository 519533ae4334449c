/*
 * Holds a delivery and its lines as values without setters: each model wraps one Fields struct and
 * exposes it through const getters. A caller fills Fields, moves it into the constructor, and gets
 * a modified model from copyWith, which copies the fields, overwrites those set in Changes and
 * wraps the result. Lines are held by value, so changing one means building a new line, placing it
 * in a new list and passing that list to the delivery's copyWith. Nothing is validated here, not
 * even that a line's deliveryId matches the delivery holding it.
 */
#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"
#include "core/models/partner/address_model.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

class DeliveryLineModel {
  public:
    struct Fields {
        std::optional<qint64> id{};
        std::optional<QString> remoteId{};
        qint64 deliveryId = 0;
        std::optional<qint64> orderLineID{};
        DeliveryStatus state = DeliveryStatus::draft;
        // None differs from a recorded 0. The quantity to deliver has no such state: it starts at
        // 0.
        std::optional<Decimal> delivredQuantity{};
        Decimal quantityToDeliver{};
        std::optional<Decimal> quantityToReturned{};
        std::optional<bool> returned{};
    };

    // The id, the server id, the delivery and the order line are always carried over.
    struct Changes {
        // An empty optional means "keep the old value", so a change can set or replace a figure
        // but cannot clear it back to none.
        std::optional<Decimal> delivredQuantity{};
        std::optional<Decimal> quantityToDeliver{};
        std::optional<Decimal> quantityToReturned{};
        std::optional<bool> returned{};
        std::optional<DeliveryStatus> state{};
    };

    explicit DeliveryLineModel(Fields fields) : _f(std::move(fields)) {}

    // The getters returning const references point into this object, so keep it alive while using
    // them, or copy the value out.
    const std::optional<qint64>& id() const { return _f.id; }
    const std::optional<QString>& remoteId() const { return _f.remoteId; }
    qint64 deliveryId() const { return _f.deliveryId; }
    const std::optional<qint64>& orderLineID() const { return _f.orderLineID; }
    DeliveryStatus state() const { return _f.state; }
    const std::optional<Decimal>& delivredQuantity() const { return _f.delivredQuantity; }
    const Decimal& quantityToDeliver() const { return _f.quantityToDeliver; }
    const std::optional<Decimal>& quantityToReturned() const { return _f.quantityToReturned; }
    const std::optional<bool>& returned() const { return _f.returned; }

    // With 5 to deliver and no delivered quantity, a change setting delivredQuantity to 3 gives a
    // new line holding 5 and 3, while this line still has none. The state stays as it was unless
    // the change sets it too.
    DeliveryLineModel copyWith(const Changes& changes) const {
        Fields f = _f;
        if (changes.delivredQuantity) f.delivredQuantity = changes.delivredQuantity;
        if (changes.quantityToDeliver) f.quantityToDeliver = *changes.quantityToDeliver;
        if (changes.quantityToReturned) f.quantityToReturned = changes.quantityToReturned;
        if (changes.returned) f.returned = changes.returned;
        if (changes.state) f.state = *changes.state;
        return DeliveryLineModel(std::move(f));
    }

  private:
    Fields _f;
};

class DeliveryModel {
  public:
    struct Fields {
        std::optional<qint64> deliveryId{};
        QString deliveryRef{};
        // A default QDateTime is null: a delivery built without a date answers false to isValid()
        // instead of carrying the current time.
        QDateTime deliveryDate{};
        std::optional<QString> remoteId{};
        qint64 orderId = 0;
        std::optional<qint64> deliveryAddressID{};
        // Carried over by copyWith even when the change sets a new deliveryAddressID, so in such a
        // copy the id is the newer of the two.
        std::optional<AddressModel> deliveryAddress{};
        DeliveryStatus state = DeliveryStatus::draft;
        DeliveryType type = DeliveryType::outgoing;
        QList<DeliveryLineModel> deliveryLines{};
        std::optional<DeliveryMethod> deliveryMethod{};
        std::optional<qint64> transportProviderID{};
        std::optional<Decimal> transportCost{};
        std::optional<Decimal> weight{};
        std::optional<QString> trackingRef{};
        std::optional<QString> driverName{};
        std::optional<QString> driverPhone{};
    };

    // The delivery id, server id, order, resolved address and weight are always carried over.
    struct Changes {
        std::optional<qint64> deliveryAddressID{};
        std::optional<QDateTime> deliveryDate{};
        // Replaces the whole list, with no merging by line id: pass the unchanged lines as well. A
        // list that is set but empty removes every line.
        std::optional<QList<DeliveryLineModel>> deliveryLines{};
        std::optional<DeliveryMethod> deliveryMethod{};
        std::optional<QString> deliveryRef{};
        std::optional<QString> driverName{};
        std::optional<QString> driverPhone{};
        std::optional<DeliveryStatus> state{};
        std::optional<QString> trackingRef{};
        std::optional<Decimal> transportCost{};
        std::optional<qint64> transportProviderID{};
        std::optional<DeliveryType> type{};
    };

    explicit DeliveryModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& deliveryId() const { return _f.deliveryId; }
    const QString& deliveryRef() const { return _f.deliveryRef; }
    const QDateTime& deliveryDate() const { return _f.deliveryDate; }
    const std::optional<QString>& remoteId() const { return _f.remoteId; }
    qint64 orderId() const { return _f.orderId; }
    const std::optional<qint64>& deliveryAddressID() const { return _f.deliveryAddressID; }
    const std::optional<AddressModel>& deliveryAddress() const { return _f.deliveryAddress; }
    DeliveryStatus state() const { return _f.state; }
    DeliveryType type() const { return _f.type; }
    const QList<DeliveryLineModel>& deliveryLines() const { return _f.deliveryLines; }
    const std::optional<DeliveryMethod>& deliveryMethod() const { return _f.deliveryMethod; }
    const std::optional<qint64>& transportProviderID() const { return _f.transportProviderID; }
    const std::optional<Decimal>& transportCost() const { return _f.transportCost; }
    const std::optional<Decimal>& weight() const { return _f.weight; }
    const std::optional<QString>& trackingRef() const { return _f.trackingRef; }
    const std::optional<QString>& driverName() const { return _f.driverName; }
    const std::optional<QString>& driverPhone() const { return _f.driverPhone; }
    // A reverse delivery (goods coming back, or going back to a supplier): its reference carries
    // the return prefix, "RET/" from the delivery screens or "RET-" from a credit note or a
    // cancellation. It keeps its source's carrier fields for the record only.
    bool isReturn() const {
        // The separator is part of the test: "RET/12" and "RET-12" match, "RETAIL-1" does not, nor
        // does "ret/12", since the comparison is case-sensitive. The type field plays no part, and
        // a copy given another reference may answer differently.
        return _f.deliveryRef.startsWith(QLatin1String("RET/")) ||
               _f.deliveryRef.startsWith(QLatin1String("RET-"));
    }

    DeliveryModel copyWith(const Changes& changes) const {
        // Cheap even with many lines: QList and QString share their data until one side is
        // modified.
        Fields f = _f;
        if (changes.deliveryAddressID) f.deliveryAddressID = changes.deliveryAddressID;
        if (changes.deliveryDate) f.deliveryDate = *changes.deliveryDate;
        if (changes.deliveryLines) f.deliveryLines = *changes.deliveryLines;
        if (changes.deliveryMethod) f.deliveryMethod = changes.deliveryMethod;
        if (changes.deliveryRef) f.deliveryRef = *changes.deliveryRef;
        if (changes.driverName) f.driverName = changes.driverName;
        if (changes.driverPhone) f.driverPhone = changes.driverPhone;
        if (changes.state) f.state = *changes.state;
        if (changes.trackingRef) f.trackingRef = changes.trackingRef;
        if (changes.transportCost) f.transportCost = changes.transportCost;
        if (changes.transportProviderID) f.transportProviderID = changes.transportProviderID;
        if (changes.type) f.type = *changes.type;
        return DeliveryModel(std::move(f));
    }

  private:
    Fields _f;
};

}  // namespace kordavel
