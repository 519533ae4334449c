#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace kordavel {

enum class SyncPhase { idle, sending, receiving };

// "SyncPhase.<name>".
QString toString(SyncPhase phase);

// Where synchronisation stands, as the account and synchronisation settings page shows it. A
// new record replaces the old one on every change.
struct SyncProgress {
    bool running = false;  // a sweep's body is executing
    std::optional<SyncPhase> phase;
    std::optional<QString> table;  // sync key being pushed or pulled
    qint64 sent = 0;               // in this sweep, or in the last one once it ended
    qint64 toSend = 0;             // outbox size when the sweep began; 0 outside a sweep
    qint64 received = 0;
    std::optional<qint64> pending;  // outbox size after the last finished sweep
    std::optional<QString> lastError;
    std::optional<QString> blockedReason;  // translated
    std::optional<QDateTime> lastSyncAt;   // local time
    // Changes of the server that this device could not apply and passed over, so far.
    qint64 skipped = 0;

    // The values to replace in copyWith; clearBlocked empties the reason whatever else is given.
    struct Changes {
        std::optional<QString> blockedReason = {};
        bool clearBlocked = false;
        std::optional<SyncPhase> phase = {};
        std::optional<qint64> received = {};
        std::optional<qint64> sent = {};
        std::optional<QString> table = {};
    };
    SyncProgress copyWith(const Changes& changes) const;

    // sent / toSend clamped to 0..1; none while there is nothing to send.
    std::optional<double> sendFraction() const;

    bool operator==(const SyncProgress&) const = default;
};

// What one sweep did.
struct SyncSummary {
    qint64 sent = 0;
    qint64 received = 0;
    qint64 pending = 0;
    std::optional<QString> error;  // the first error the sweep met
    // Changes of the server that this device could not apply and passed over, so far.
    qint64 skipped = 0;

    // The translated notice of the skipped changes; none when there are none.
    std::optional<QString> skippedNotice() const;

    bool operator==(const SyncSummary&) const = default;
};

// Holds the current progress and tells its listeners of every new value.
class SyncProgressNotifier : public QObject {
    Q_OBJECT
  public:
    const SyncProgress& value() const { return _value; }
    void setValue(SyncProgress value);

  signals:
    void changed(const kordavel::SyncProgress& value);

  private:
    SyncProgress _value;
};

}  // namespace kordavel
