/*
 * Converts the cash settings between text rows and typed values; integers within their bounds and
 * flags survive a trip through toMap and fromMap unchanged.
 */
#include "core/services/database/cash/cash_settings_data.h"

#include <algorithm>

namespace kordavel {

namespace {

// The fallback covers a missing key and text that is no decimal integer; with bounds 3 to 10, "0"
// gives 3 and "25" gives 10.
int integerOr(const QMap<QString, QString>& values, const QString& key, int fallback,
              CashSettingsData::Bounds bounds) {
    const auto found = values.find(key);
    if (found == values.end()) return fallback;
    bool ok = false;
    // Parsed as 64 bits so that "3000000000", too large for an int, is clamped before the
    // narrowing cast.
    const qint64 parsed = found->toLongLong(&ok, 10);
    return ok ? int(std::clamp<qint64>(parsed, bounds.min, bounds.max)) : fallback;
}

// Only a missing key takes the fallback: "1" or "TRUE" reads as false even where the default is
// true.
bool flagOr(const QMap<QString, QString>& values, const QString& key, bool fallback) {
    const auto found = values.find(key);
    if (found == values.end()) return fallback;
    return *found == QLatin1String("true");
}

QString flagText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

CashSettingsData CashSettingsData::fromMap(const QMap<QString, QString>& values) {
    // Fallbacks come from the member initialisers, so each default is written once.
    const CashSettingsData defaults;
    CashSettingsData settings;
    settings.pinMaxAttempts =
        integerOr(values, kMaxAttempts, defaults.pinMaxAttempts, kMaxAttemptsBounds);
    settings.pinLockMinutes =
        integerOr(values, kLockMinutes, defaults.pinLockMinutes, kLockMinutesBounds);
    settings.transferOverdueMinutes = integerOr(
        values, kTransferOverdueMinutes, defaults.transferOverdueMinutes, kTransferOverdueBounds);
    settings.gapCommentRequired = flagOr(values, kGapCommentRequired, defaults.gapCommentRequired);
    settings.saleStampDuty = flagOr(values, kSaleStampDuty, defaults.saleStampDuty);
    settings.saleDelivery = flagOr(values, kSaleDelivery, defaults.saleDelivery);
    return settings;
}

QMap<QString, QString> CashSettingsData::toMap() const {
    // Nothing is clamped here: a pinMaxAttempts of 2 is written as "2" and read back as 3.
    return {{kMaxAttempts, QString::number(pinMaxAttempts)},
            {kLockMinutes, QString::number(pinLockMinutes)},
            {kTransferOverdueMinutes, QString::number(transferOverdueMinutes)},
            {kGapCommentRequired, flagText(gapCommentRequired)},
            {kSaleStampDuty, flagText(saleStampDuty)},
            {kSaleDelivery, flagText(saleDelivery)}};
}

}  // namespace kordavel
