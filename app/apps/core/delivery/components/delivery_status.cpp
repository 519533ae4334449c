/*
 * Maps a delivery status to a translated label and a theme colour, and a reference to a carrier
 * name. The functions keep no state, and a missing status has its own label and the muted colour.
 */
#include "apps/core/delivery/components/delivery_status.h"

#include "core/helpers/theme/app_colors.h"
#include "core/models/enums/enum_support.h"
#include "core/services/localization/localization.h"

namespace kordavel {

QString deliveryStatusLabel(std::optional<DeliveryStatus> status) {
    if (!status) return QStringLiteral("-");
    return translate(QStringLiteral("enum.delivery_status.") + enumName(*status));
}

QColor deliveryStatusColor(std::optional<DeliveryStatus> status) {
    if (!status) return AppColors::textMuted();
    // Statuses that share a colour share a branch. There is no default branch, so a value not
    // listed here falls through to the muted colour below.
    switch (*status) {
        case DeliveryStatus::draft:
        case DeliveryStatus::pending:
            return AppColors::warning();
        case DeliveryStatus::sent:
            return AppColors::info();
        case DeliveryStatus::done:
            return AppColors::success();
        case DeliveryStatus::partiallyReturned:
        case DeliveryStatus::returned:
            return AppColors::indigo();
        case DeliveryStatus::canceled:
            return AppColors::danger();
    }
    return AppColors::textMuted();
}

// The test is case-sensitive and looks at the very first characters, hence the need for a trimmed
// reference: " DL1" or "dl1" gets the second name.
QString carrierNameOf(const QString& trimmedReference) {
    return trimmedReference.startsWith(QLatin1String("DL")) ? QStringLiteral("Velkar")
                                                            : QStringLiteral("Yalidine");
}

}  // namespace kordavel
