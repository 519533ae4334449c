#pragma once

#include "core/models/enums/enums.h"

#include <QColor>
#include <QString>

#include <optional>

namespace kordavel {

// A delivery's status as every delivery screen shows it: its label ("-" for none) and colour.
QString deliveryStatusLabel(std::optional<DeliveryStatus> status);
QColor deliveryStatusColor(std::optional<DeliveryStatus> status);

// Which carrier follows a reference ("Velkar" for "DL...", else "Yalidine").
QString carrierNameOf(const QString& trimmedReference);

}  // namespace kordavel
