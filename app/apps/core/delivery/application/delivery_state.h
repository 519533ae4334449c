#pragma once

#include "core/models/business/delivery_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// The one state of every delivery screen: the list half (the page of one type, its paging and
// the ticked deliveries) and the editor half (the delivery being edited). Replaced whole on
// every change; `remoteID` and `deliverySelectAll` stay empty and false.
struct DeliveryState {
    std::optional<qint64> id{};
    QString deliveryRef{};
    QString remoteID{};
    std::optional<qint64> deliveryAddressID{};
    std::optional<qint64> orderID{};
    std::optional<DeliveryStatus> deliveryState{};
    std::optional<DeliveryType> type{};
    std::optional<QDateTime> deliveryDate{};
    QList<DeliveryLineModel> deliveryLines{};
    bool isEditMode = false;
    QList<DeliveryModel> deliveryList{};
    QList<DeliveryModel> deliverySelectedList{};
    bool deliverySelectAll = false;
    int deliveryListIndex = 0;
    int deliveryListpageSize = 0;
    int deliveryListTotalCount = 0;
    std::optional<DeliveryMethod> deliveryMethod{};
    std::optional<qint64> transportProviderID{};
    std::optional<Decimal> transportCost{};
    std::optional<Decimal> weight{};
    std::optional<QString> trackingRef{};
    std::optional<QString> driverName{};
    std::optional<QString> driverPhone{};

    bool operator==(const DeliveryState& other) const;
    // Every field with its name and value, in order.
    QString toString() const;
};

// A delivery's fields, to rebuild one with fields cleared (copyWith never clears).
DeliveryModel::Fields fieldsOf(const DeliveryModel& delivery);
DeliveryLineModel::Fields lineFieldsOf(const DeliveryLineModel& line);
// Element by element, every field.
bool sameDelivery(const DeliveryModel& a, const DeliveryModel& b);
bool sameLine(const DeliveryLineModel& a, const DeliveryLineModel& b);

}  // namespace kordavel
