#include "core/services/database/cash/cash_settings_data.h"

namespace kordavel {

namespace {

int integerOr(const QMap<QString, QString>& values, const QString& key, int fallback) {
    const auto found = values.find(key);
    if (found == values.end()) return fallback;
    bool ok = false;
    const int parsed = found->toInt(&ok, 10);
    return ok ? parsed : fallback;
}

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
    const CashSettingsData defaults;
    CashSettingsData settings;
    settings.pinMaxAttempts = integerOr(values, kMaxAttempts, defaults.pinMaxAttempts);
    settings.pinLockMinutes = integerOr(values, kLockMinutes, defaults.pinLockMinutes);
    settings.transferOverdueMinutes =
        integerOr(values, kTransferOverdueMinutes, defaults.transferOverdueMinutes);
    settings.gapCommentRequired = flagOr(values, kGapCommentRequired, defaults.gapCommentRequired);
    settings.saleStampDuty = flagOr(values, kSaleStampDuty, defaults.saleStampDuty);
    settings.saleDelivery = flagOr(values, kSaleDelivery, defaults.saleDelivery);
    return settings;
}

QMap<QString, QString> CashSettingsData::toMap() const {
    return {{kMaxAttempts, QString::number(pinMaxAttempts)},
            {kLockMinutes, QString::number(pinLockMinutes)},
            {kTransferOverdueMinutes, QString::number(transferOverdueMinutes)},
            {kGapCommentRequired, flagText(gapCommentRequired)},
            {kSaleStampDuty, flagText(saleStampDuty)},
            {kSaleDelivery, flagText(saleDelivery)}};
}

}  // namespace kordavel
