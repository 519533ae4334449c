#pragma once

#include <QMap>
#include <QString>

namespace kordavel {

// The six cash settings as the till reads them. A key without a row, or whose text cannot be
// read, takes its default: a device that never saved settings runs on the defaults. Whole
// numbers read from the table (another device may have written them) are brought within the
// bounds that saving accepts, so that no stored value switches the PIN lock-out off.
struct CashSettingsData {
    struct Bounds {
        int min;
        int max;
    };
    static constexpr Bounds kMaxAttemptsBounds{3, 10};
    static constexpr Bounds kLockMinutesBounds{1, 120};
    static constexpr Bounds kTransferOverdueBounds{5, 1440};

    static inline const QString kMaxAttempts = QStringLiteral("pin.max_attempts");
    static inline const QString kLockMinutes = QStringLiteral("pin.lock_minutes");
    static inline const QString kTransferOverdueMinutes =
        QStringLiteral("transfer.overdue_minutes");
    static inline const QString kGapCommentRequired = QStringLiteral("gap.comment_required");
    static inline const QString kSaleStampDuty = QStringLiteral("sale.stamp_duty");
    static inline const QString kSaleDelivery = QStringLiteral("sale.delivery");

    int pinMaxAttempts = 5;
    int pinLockMinutes = 5;
    int transferOverdueMinutes = 30;
    bool gapCommentRequired = true;
    bool saleStampDuty = true;
    bool saleDelivery = false;

    // Integers from decimal text; a flag is true exactly when its text is "true".
    static CashSettingsData fromMap(const QMap<QString, QString>& values);
    // Integers as decimal text, flags as "true" or "false".
    QMap<QString, QString> toMap() const;

    bool operator==(const CashSettingsData&) const = default;
};

}  // namespace kordavel
