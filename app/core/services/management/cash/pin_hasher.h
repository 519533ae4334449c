#pragma once

#include "core/models/errors/model_errors.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

namespace kordavel {

// A stored PIN text whose parameters cannot be trusted: a salt or key that is not Base64 or not
// of the written length, or an iteration count outside what any device writes. It never matches.
class PinFormatError : public FormatError {
  public:
    using FormatError::FormatError;
};

// What one derivation of a new PIN hash costs: Argon2id passes and memory.
struct PinCost {
    quint64 passes = 0;
    quint64 memoryBytes = 0;
    bool operator==(const PinCost&) const = default;
};

// Stored PIN texts name their function. Written: Argon2id in its standard encoded form,
// "$argon2id$v=19$m=<KiB>,t=<passes>,p=1$<salt>$<key>", memory-hard so that a stolen file's
// four-digit PINs are not tried in a minute. Still read: "pbkdf2-sha256$<count>$<Base64
// salt>$<Base64 key>" (PBKDF2-HMAC-SHA-256, 16-byte salt, 32-byte key) as older devices wrote it;
// such a text is written again with Argon2id at its cashier's next right PIN.
class PinHasher {
  public:
    static constexpr int kIterations = 12000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kKeyBytes = 32;
    // The counts accepted from a stored text: enough to be costly, few enough not to stall.
    static constexpr qint64 kMinStoredIterations = 1000;
    static constexpr qint64 kMaxStoredIterations = 1000000;
    // The Argon2id parameters accepted from a stored text, for the same reason.
    static constexpr quint64 kMaxStoredPasses = 32;
    static constexpr quint64 kMaxStoredMemoryKiB = 1024 * 1024;

    // About 250 ms and 64 MiB a derivation on the machines the application runs on.
    static constexpr PinCost kProductionCost{.passes = 6, .memoryBytes = quint64(64) << 20};
    // The cost of every hasher built without one: the production cost, unless the environment
    // names a lower one in "KORDAVEL_PIN_HASH_COST" ("<passes>,<KiB>"), as the tests do so
    // that each PIN does not cost them a quarter of a second.
    static PinCost defaultCost();

    PinHasher() : PinHasher(defaultCost()) {}
    explicit PinHasher(PinCost cost) : _cost(cost) {}
    PinCost cost() const { return _cost; }

    // Derivation costs milliseconds: these run on a worker thread, the caller resumes on its own.
    QCoro::Task<QString> hash(QString pin) const;
    // False for a text of another shape (not a known function, wrong field count, a count that
    // is not a positive whole number); PinFormatError for untrustworthy parameters.
    QCoro::Task<bool> verify(QString pin, QString stored) const;
    // Whether a stored text that verified should be written again with this hasher: another
    // function, or Argon2id with other parameters.
    bool needsRehash(const QString& stored) const;

    // The same on the calling thread.
    QString hashHere(const QString& pin) const;
    bool verifyHere(const QString& pin, const QString& stored) const;

    // RFC 8018 PBKDF2 with HMAC-SHA-256 keyed with the password.
    static QByteArray pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations,
                             int length);

  private:
    bool verifyPbkdf2(const QString& pin, const QStringList& parts) const;
    bool verifyArgon2id(const QString& pin, const QString& stored) const;

    PinCost _cost;
};

}  // namespace kordavel
