/*
 * Hashes PINs with Argon2id through libsodium and checks them against Argon2id texts or older
 * PBKDF2 ones, the latter through OpenSSL. verifyHere picks the function from the text's prefix;
 * each branch answers false for a wrong shape, throws PinFormatError for unusable parameters, and
 * only then spends time deriving. hash and verify run the same work on a pool thread, with copies
 * of the hasher and the arguments. A hasher holds only its cost, which new hashes use and
 * needsRehash compares with; verification takes its cost from the stored text.
 */
#include "core/services/management/cash/pin_hasher.h"

#include "core/helpers/crypto/crypto_library.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>

#include <QCoro/QCoroFuture>

#include <optional>

namespace kordavel {

namespace {

QString algorithmName() {
    return QStringLiteral("pbkdf2-sha256");
}

// Both dollar signs belong to the prefix, so a text of another Argon2 variant, such as
// "$argon2i$", does not match it.
const QString& argon2idPrefix() {
    static const QString prefix = QStringLiteral("$argon2id$");
    return prefix;
}

// sodium_init answers 1 when the library is already initialised, so only a negative result is a
// failure.
void needSodium() {
    // Safe to call again and from several threads; fails only without a random source.
    if (sodium_init() < 0)
        throw AppException(QStringLiteral("The PIN hashing library could not start"));
}

// What a worker answers: the result, or the text of the format error to raise on return.
struct VerifyOutcome {
    bool match = false;
    std::optional<QString> formatError{};
};

// Characters outside Latin-1 become "?" in toLatin1, which the strict decoding then refuses. An
// empty text would decode without error to no bytes, hence its own test.
QByteArray strictBase64(const QString& text, const char* what) {
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.isEmpty())
        throw PinFormatError(QStringLiteral("Stored PIN: the %1 is not Base64").arg(what));
    return *decoded;
}

// Gathers the differences of all bytes instead of stopping at the first, so the time taken does
// not tell how many leading bytes agree.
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
    // Left uninitialised because a successful derivation fills all of its bytes; on failure it is
    // never returned.
    QByteArray key(length, Qt::Uninitialized);
    if (crypto.PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                 reinterpret_cast<const unsigned char*>(salt.constData()),
                                 int(salt.size()), iterations, crypto.EVP_sha256(), length,
                                 reinterpret_cast<unsigned char*>(key.data())) != 1)
        throw AppException(QStringLiteral("PBKDF2 derivation failed"));
    return key;
}

// Read from the environment once per process, at the first call; a later change of the variable
// has no effect. "2,1024" gives 2 passes and 1048576 bytes. An unset variable, a field that is not
// a number, a field too many or a value out of range gives the production cost.
PinCost PinHasher::defaultCost() {
    static const PinCost cost = [] {
        const QStringList fields =
            qEnvironmentVariable("KORDAVEL_PIN_HASH_COST").split(QLatin1Char(','));
        bool passesRead = false;
        bool memoryRead = false;
        const quint64 passes = fields.value(0).toULongLong(&passesRead);
        const quint64 kib = fields.size() == 2 ? fields.value(1).toULongLong(&memoryRead) : 0;
        // The upper bound on kib is tested before kib * 1024 is computed, so the product cannot
        // overflow.
        if (!passesRead || !memoryRead || passes < crypto_pwhash_OPSLIMIT_MIN ||
            passes > kProductionCost.passes || kib > kProductionCost.memoryBytes / 1024 ||
            kib * 1024 < crypto_pwhash_MEMLIMIT_MIN)
            return kProductionCost;
        return PinCost{.passes = passes, .memoryBytes = kib * 1024};
    }();
    return cost;
}

// libsodium draws a new random salt at each call, so the same PIN gives a different text every
// time. Texts must therefore be compared through verifyHere, not with each other.
QString PinHasher::hashHere(const QString& pin) const {
    needSodium();
    const QByteArray secret = pin.toUtf8();
    char encoded[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(encoded, secret.constData(), quint64(secret.size()), _cost.passes,
                              size_t(_cost.memoryBytes), crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw AppException(QStringLiteral("Argon2id derivation failed (out of memory?)"));
    return QString::fromLatin1(encoded);
}

bool PinHasher::verifyHere(const QString& pin, const QString& stored) const {
    if (stored.startsWith(argon2idPrefix())) return verifyArgon2id(pin, stored);
    // The older form has no leading dollar sign, so its split gives exactly four parts: name,
    // count, salt and key.
    return verifyPbkdf2(pin, stored.split(QLatin1Char('$')));
}

bool PinHasher::needsRehash(const QString& stored) const {
    if (!stored.startsWith(argon2idPrefix())) return true;
    needSodium();
    // Any result but 0 asks for a new hash: libsodium answers 1 for other parameters and -1 for a
    // text it cannot read.
    return crypto_pwhash_str_needs_rehash(stored.toLatin1().constData(), _cost.passes,
                                          size_t(_cost.memoryBytes)) != 0;
}

bool PinHasher::verifyArgon2id(const QString& pin, const QString& stored) const {
    // Ten digits at most per number keep the conversions below within 64 bits. A text that does
    // not fit the pattern is a plain mismatch, not a format error.
    static const QRegularExpression form(QStringLiteral(
        "^\\$argon2id\\$v=19\\$m=(\\d{1,10}),t=(\\d{1,10}),p=(\\d{1,10})\\$[A-Za-z0-9+/]{11,64}"
        "\\$[A-Za-z0-9+/]{22,128}$"));
    const QRegularExpressionMatch read = form.match(stored);
    if (!read.hasMatch()) return false;
    const quint64 kib = read.captured(1).toULongLong();
    const quint64 passes = read.captured(2).toULongLong();
    const quint64 lanes = read.captured(3).toULongLong();
    // Another device's text decides what this one spends: a hostile one must not stall the till.
    if (kib > kMaxStoredMemoryKiB || kib * 1024 < crypto_pwhash_MEMLIMIT_MIN ||
        passes < crypto_pwhash_OPSLIMIT_MIN || passes > kMaxStoredPasses || lanes != 1)
        throw PinFormatError(
            QStringLiteral("Stored PIN: Argon2id with m=%1 KiB, t=%2, p=%3 is outside what any "
                           "device writes")
                .arg(kib)
                .arg(passes)
                .arg(lanes));
    needSodium();
    const QByteArray secret = pin.toUtf8();
    return crypto_pwhash_str_verify(stored.toLatin1().constData(), secret.constData(),
                                    quint64(secret.size())) == 0;
}

bool PinHasher::verifyPbkdf2(const QString& pin, const QStringList& parts) const {
    if (parts.size() != 4 || parts.at(0) != algorithmName()) return false;
    bool isNumber = false;
    const qint64 count = parts.at(1).toLongLong(&isNumber, 10);
    if (!isNumber || count <= 0) return false;
    // A count of "0" or "12x" has already answered false above; "500" is a proper number but below
    // the minimum, so it throws. The upper bound also makes the cast to int below lossless.
    if (count < kMinStoredIterations || count > kMaxStoredIterations)
        throw PinFormatError(QStringLiteral("Stored PIN: %1 iterations are outside %2 to %3")
                                 .arg(count)
                                 .arg(kMinStoredIterations)
                                 .arg(kMaxStoredIterations));
    const QByteArray salt = strictBase64(parts.at(2), "salt");
    const QByteArray expected = strictBase64(parts.at(3), "key");
    // Checked before deriving, so the key length asked of pbkdf2 is always kKeyBytes.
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
    // The worker gets its own copy, so it does not depend on this hasher still existing while it
    // derives.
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
    // Raised again here, on the caller's side, so that the caller catches a PinFormatError as it
    // would from verifyHere.
    if (outcome.formatError) throw PinFormatError(*outcome.formatError);
    co_return outcome.match;
}

}  // namespace kordavel
