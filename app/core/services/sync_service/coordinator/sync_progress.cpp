/*
 * Turns the progress of a sweep into values a listener can show. A changed record is made by
 * copyWith and handed to the notifier's setValue, which keeps it and signals it.
 */
#include "core/services/sync_service/coordinator/sync_progress.h"

#include "core/helpers/label_translator.h"

#include <algorithm>

namespace kordavel {

QString toString(SyncPhase phase) {
    switch (phase) {
        case SyncPhase::idle:
            return QStringLiteral("SyncPhase.idle");
        case SyncPhase::sending:
            return QStringLiteral("SyncPhase.sending");
        case SyncPhase::receiving:
            return QStringLiteral("SyncPhase.receiving");
    }
    // Reached only by a value outside the enumerators, which yields a null string.
    return {};
}

SyncProgress SyncProgress::copyWith(const Changes& changes) const {
    SyncProgress copy = *this;
    // An empty member means "keep", so phase and table can be replaced here but not emptied; that
    // takes a fresh record.
    if (changes.blockedReason) copy.blockedReason = changes.blockedReason;
    if (changes.clearBlocked) copy.blockedReason.reset();
    if (changes.phase) copy.phase = changes.phase;
    if (changes.received) copy.received = *changes.received;
    if (changes.sent) copy.sent = *changes.sent;
    if (changes.table) copy.table = changes.table;
    return copy;
}

std::optional<double> SyncProgress::sendFraction() const {
    if (toSend == 0) return std::nullopt;
    // Entries queued during the sweep can push sent past toSend: 12 of 10 gives 1.0, 3 of 12 gives
    // 0.25.
    return std::clamp(static_cast<double>(sent) / static_cast<double>(toSend), 0.0, 1.0);
}

std::optional<QString> SyncSummary::skippedNotice() const {
    if (skipped <= 0) return std::nullopt;
    return translateLabel(QStringLiteral("sync.skipped_changes"),
                          {{QStringLiteral("count"), QString::number(skipped)}});
}

void SyncProgressNotifier::setValue(SyncProgress value) {
    // Stored before the signal, so a slot that calls value() already sees the new record.
    _value = std::move(value);
    emit changed(_value);
}

}  // namespace kordavel
