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

// Stored PIN texts, "pbkdf2-sha256$<count>$<Base64 salt>$<Base64 key>": PBKDF2-HMAC-SHA-256 with
// a 16-byte random salt and a 32-byte key. Every device of the company reads what another wrote,
// so the form and the 12000 iterations stay as they are.
class PinHasher {
  public:
    static constexpr int kIterations = 12000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kKeyBytes = 32;
    // The counts accepted from a stored text: enough to be costly, few enough not to stall.
    static constexpr qint64 kMinStoredIterations = 1000;
    static constexpr qint64 kMaxStoredIterations = 1000000;

    explicit PinHasher(int iterations = kIterations) : _iterations(iterations) {}
    int iterations() const { return _iterations; }

    // Derivation costs milliseconds: these run on a worker thread, the caller resumes on its own.
    QCoro::Task<QString> hash(QString pin) const;
    // False for a text of another shape (not four fields, another algorithm, a count that is
    // not a positive whole number); PinFormatError for untrustworthy parameters.
    QCoro::Task<bool> verify(QString pin, QString stored) const;

    // The same on the calling thread.
    QString hashHere(const QString& pin) const;
    bool verifyHere(const QString& pin, const QString& stored) const;

    // RFC 8018 PBKDF2 with HMAC-SHA-256 keyed with the password.
    static QByteArray pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations,
                             int length);

  private:
    int _iterations;
};

}  // namespace kordavel
