#include "core/services/management/cash/pin_hasher.h"

#include "core/helpers/crypto/crypto_library.h"

#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <optional>

namespace kordavel {

namespace {

QString algorithmName() {
    return QStringLiteral("pbkdf2-sha256");
}

// What a worker answers: the result, or the text of the format error to raise on return.
struct VerifyOutcome {
    bool match = false;
    std::optional<QString> formatError{};
};

QByteArray strictBase64(const QString& text, const char* what) {
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.isEmpty())
        throw PinFormatError(QStringLiteral("Stored PIN: the %1 is not Base64").arg(what));
    return *decoded;
}

bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

}  // namespace

QByteArray PinHasher::pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations,
                             int length) {
    const CryptoLibrary& crypto = CryptoLibrary::get();
    QByteArray key(length, Qt::Uninitialized);
    if (crypto.PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                 reinterpret_cast<const unsigned char*>(salt.constData()),
                                 int(salt.size()), iterations, crypto.EVP_sha256(), length,
                                 reinterpret_cast<unsigned char*>(key.data())) != 1)
        throw AppException(QStringLiteral("PBKDF2 derivation failed"));
    return key;
}

QString PinHasher::hashHere(const QString& pin) const {
    const CryptoLibrary& crypto = CryptoLibrary::get();
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    if (crypto.RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        throw AppException(QStringLiteral("No secure random source for the PIN salt"));
    const QByteArray key = pbkdf2(pin.toUtf8(), salt, _iterations, kKeyBytes);
    return QStringList{algorithmName(), QString::number(_iterations),
                       QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64())}
        .join(QLatin1Char('$'));
}

bool PinHasher::verifyHere(const QString& pin, const QString& stored) const {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != algorithmName()) return false;
    bool isNumber = false;
    const qint64 count = parts.at(1).toLongLong(&isNumber, 10);
    if (!isNumber || count <= 0) return false;
    if (count < kMinStoredIterations || count > kMaxStoredIterations)
        throw PinFormatError(QStringLiteral("Stored PIN: %1 iterations are outside %2 to %3")
                                 .arg(count)
                                 .arg(kMinStoredIterations)
                                 .arg(kMaxStoredIterations));
    const QByteArray salt = strictBase64(parts.at(2), "salt");
    const QByteArray expected = strictBase64(parts.at(3), "key");
    if (salt.size() != kSaltBytes || expected.size() != kKeyBytes)
        throw PinFormatError(QStringLiteral("Stored PIN: a %1-byte salt and a %2-byte key expected")
                                 .arg(kSaltBytes)
                                 .arg(kKeyBytes));
    return sameBytes(pbkdf2(pin.toUtf8(), salt, int(count), int(expected.size())), expected);
}

namespace {

// A pool thread outlives OpenSSL's clean-up at exit, which can then no longer free the thread's
// own state (LeakSanitizer saw it): a derivation on the pool gives it back as it ends.
void releaseThreadState() {
    CryptoLibrary::get().OPENSSL_thread_stop();
}

}  // namespace

QCoro::Task<QString> PinHasher::hash(QString pin) const {
    // Built outside the co_await expression: g++ 12 destroys a closure of copies inside one twice.
    const PinHasher hasher = *this;
    QFuture<QString> derived = QtConcurrent::run([hasher, pin] {
        QString hashed = hasher.hashHere(pin);
        releaseThreadState();
        return hashed;
    });
    co_return co_await derived;
}

QCoro::Task<bool> PinHasher::verify(QString pin, QString stored) const {
    const PinHasher hasher = *this;
    QFuture<VerifyOutcome> checked = QtConcurrent::run([hasher, pin, stored] {
        try {
            const bool match = hasher.verifyHere(pin, stored);
            releaseThreadState();
            return VerifyOutcome{.match = match};
        } catch (const PinFormatError& error) {
            return VerifyOutcome{.formatError = error.message()};
        }
    });
    const VerifyOutcome outcome = co_await checked;
    if (outcome.formatError) throw PinFormatError(*outcome.formatError);
    co_return outcome.match;
}

}  // namespace kordavel
