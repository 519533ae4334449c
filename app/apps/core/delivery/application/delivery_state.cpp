/*
 * Copies, compares and prints delivery data field by field. fieldsOf and lineFieldsOf unpack a
 * model into its plain fields, from which a changed one can be built, as editDelivery does.
 * Equality is built in layers: the state compares its lists through sameList, which calls
 * sameDelivery or sameLine on each pair. Printing goes through shown for optional values and refs
 * for lists of deliveries. The fields are listed by hand throughout, so a new one has to be added
 * to the copy, the comparison and, for the state, the text.
 */
#include "apps/core/delivery/application/delivery_state.h"

#include "core/models/enums/enum_support.h"

#include <QStringList>

namespace kordavel {

namespace {

// Gives one optional value as text for toString, with "null" for an absent one. Only the branch
// for the type in hand is compiled; ids fall through to the last one, which accepts numbers but
// not a Decimal.
template <typename T>
QString shown(const std::optional<T>& value) {
    if (!value) return QStringLiteral("null");
    if constexpr (std::is_same_v<T, QString>)
        return *value;
    else if constexpr (std::is_same_v<T, Decimal>)
        return value->toString();
    else if constexpr (std::is_same_v<T, QDateTime>)
        return value->toUTC().toString(Qt::ISODateWithMs);
    else if constexpr (std::is_enum_v<T>)
        return enumName(*value);
    else
        return QString::number(*value);
}

// Prints references only, to keep the text short: two deliveries A and B give "[A, B]", and an
// empty list gives "[]". Deliveries that differ elsewhere look the same here, so use operator== to
// tell states apart.
QString refs(const QList<DeliveryModel>& list) {
    QStringList parts;
    for (const DeliveryModel& d : list) parts << d.deliveryRef();
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

// Two absent addresses are equal, and one absent address never equals a present one. Present ones
// are judged by id and formatted text, so a difference that shows in neither does not count.
bool sameAddress(const std::optional<AddressModel>& a, const std::optional<AddressModel>& b) {
    if (a.has_value() != b.has_value()) return false;
    // The line above has settled that both are present or both absent, so testing a alone is
    // enough before dereferencing the two.
    return !a || (a->id() == b->id() && a->toFormattedString() == b->toFormattedString());
}

// Order counts: the same two elements swapped make the lists different. The comparison is passed
// in so that lines and deliveries share one loop.
template <typename T>
bool sameList(const QList<T>& a, const QList<T>& b, bool (*same)(const T&, const T&)) {
    // Also keeps b.at(i) within range below, since the loop runs over the size of a.
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!same(a.at(i), b.at(i))) return false;
    return true;
}

}  // namespace

// Designated initialisers must follow the order in which Fields declares its members. A field left
// out here still compiles but takes its default, so a delivery rebuilt by editDelivery would lose
// that value.
DeliveryModel::Fields fieldsOf(const DeliveryModel& d) {
    return {.deliveryId = d.deliveryId(),
            .deliveryRef = d.deliveryRef(),
            .deliveryDate = d.deliveryDate(),
            .remoteId = d.remoteId(),
            .orderId = d.orderId(),
            .deliveryAddressID = d.deliveryAddressID(),
            .deliveryAddress = d.deliveryAddress(),
            .state = d.state(),
            .type = d.type(),
            .deliveryLines = d.deliveryLines(),
            .deliveryMethod = d.deliveryMethod(),
            .transportProviderID = d.transportProviderID(),
            .transportCost = d.transportCost(),
            .weight = d.weight(),
            .trackingRef = d.trackingRef(),
            .driverName = d.driverName(),
            .driverPhone = d.driverPhone()};
}

// The same rule holds as for fieldsOf: a member left out would quietly fall back to its default in
// the rebuilt line.
DeliveryLineModel::Fields lineFieldsOf(const DeliveryLineModel& l) {
    return {.id = l.id(),
            .remoteId = l.remoteId(),
            .deliveryId = l.deliveryId(),
            .orderLineID = l.orderLineID(),
            .state = l.state(),
            .delivredQuantity = l.delivredQuantity(),
            .quantityToDeliver = l.quantityToDeliver(),
            .quantityToReturned = l.quantityToReturned(),
            .returned = l.returned()};
}

// Ids take part, so two lines with equal quantities but different ids are not the same. A
// difference in any one field, such as 3 against 4 to deliver, is enough.
bool sameLine(const DeliveryLineModel& a, const DeliveryLineModel& b) {
    return a.id() == b.id() && a.remoteId() == b.remoteId() && a.deliveryId() == b.deliveryId() &&
           a.orderLineID() == b.orderLineID() && a.state() == b.state() &&
           a.delivredQuantity() == b.delivredQuantity() &&
           a.quantityToDeliver() == b.quantityToDeliver() &&
           a.quantityToReturned() == b.quantityToReturned() && a.returned() == b.returned();
}

// Dates compare as instants, so 10:00 at UTC+1 equals 09:00 UTC. The address and the lines go
// through the helpers above, and the first difference ends the comparison.
bool sameDelivery(const DeliveryModel& a, const DeliveryModel& b) {
    return a.deliveryId() == b.deliveryId() && a.deliveryRef() == b.deliveryRef() &&
           a.deliveryDate() == b.deliveryDate() && a.remoteId() == b.remoteId() &&
           a.orderId() == b.orderId() && a.deliveryAddressID() == b.deliveryAddressID() &&
           sameAddress(a.deliveryAddress(), b.deliveryAddress()) && a.state() == b.state() &&
           a.type() == b.type() && sameList(a.deliveryLines(), b.deliveryLines(), &sameLine) &&
           a.deliveryMethod() == b.deliveryMethod() &&
           a.transportProviderID() == b.transportProviderID() &&
           a.transportCost() == b.transportCost() && a.weight() == b.weight() &&
           a.trackingRef() == b.trackingRef() && a.driverName() == b.driverName() &&
           a.driverPhone() == b.driverPhone();
}

// Compares the list half in depth: for equal states with a page of 50 deliveries of 4 lines each,
// that is 200 line comparisons for deliveryList alone. The cost therefore grows with the page and
// the selection.
bool DeliveryState::operator==(const DeliveryState& o) const {
    return id == o.id && deliveryRef == o.deliveryRef && remoteID == o.remoteID &&
           deliveryAddressID == o.deliveryAddressID && orderID == o.orderID &&
           deliveryState == o.deliveryState && type == o.type && deliveryDate == o.deliveryDate &&
           sameList(deliveryLines, o.deliveryLines, &sameLine) && isEditMode == o.isEditMode &&
           sameList(deliveryList, o.deliveryList, &sameDelivery) &&
           sameList(deliverySelectedList, o.deliverySelectedList, &sameDelivery) &&
           deliverySelectAll == o.deliverySelectAll && deliveryListIndex == o.deliveryListIndex &&
           deliveryListpageSize == o.deliveryListpageSize &&
           deliveryListTotalCount == o.deliveryListTotalCount &&
           deliveryMethod == o.deliveryMethod && transportProviderID == o.transportProviderID &&
           transportCost == o.transportCost && weight == o.weight && trackingRef == o.trackingRef &&
           driverName == o.driverName && driverPhone == o.driverPhone;
}

// Follows the order of the struct's declaration. The edited lines appear as a count only, so
// changing a quantity does not change this text.
QString DeliveryState::toString() const {
    QStringList parts{QStringLiteral("id: ") + shown(id),
                      QStringLiteral("deliveryRef: ") + deliveryRef,
                      QStringLiteral("remoteID: ") + remoteID,
                      QStringLiteral("deliveryAddressID: ") + shown(deliveryAddressID),
                      QStringLiteral("orderID: ") + shown(orderID),
                      QStringLiteral("deliveryState: ") + shown(deliveryState),
                      QStringLiteral("type: ") + shown(type),
                      QStringLiteral("deliveryDate: ") + shown(deliveryDate),
                      QStringLiteral("deliveryLines: %1").arg(deliveryLines.size()),
                      QStringLiteral("isEditMode: ") +
                          (isEditMode ? QStringLiteral("true") : QStringLiteral("false")),
                      QStringLiteral("deliveryList: ") + refs(deliveryList),
                      QStringLiteral("deliverySelectedList: ") + refs(deliverySelectedList),
                      QStringLiteral("deliverySelectAll: ") +
                          (deliverySelectAll ? QStringLiteral("true") : QStringLiteral("false")),
                      QStringLiteral("deliveryListIndex: %1").arg(deliveryListIndex),
                      QStringLiteral("deliveryListpageSize: %1").arg(deliveryListpageSize),
                      QStringLiteral("deliveryListTotalCount: %1").arg(deliveryListTotalCount),
                      QStringLiteral("deliveryMethod: ") + shown(deliveryMethod),
                      QStringLiteral("transportProviderID: ") + shown(transportProviderID),
                      QStringLiteral("transportCost: ") + shown(transportCost),
                      QStringLiteral("weight: ") + shown(weight),
                      QStringLiteral("trackingRef: ") + shown(trackingRef),
                      QStringLiteral("driverName: ") + shown(driverName),
                      QStringLiteral("driverPhone: ") + shown(driverPhone)};
    // Joined with + rather than arg(), so a "%1" inside a name or reference stays as typed. A
    // default state starts "DeliveryState(id: null, deliveryRef: , remoteID: , deliveryAddressID:
    // null".
    return QStringLiteral("DeliveryState(") + parts.join(QStringLiteral(", ")) + u')';
}

}  // namespace kordavel
