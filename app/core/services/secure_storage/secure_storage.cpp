/*
 * Chooses the secure-storage back end and holds what the back ends share. The environment setting
 * is looked at first; without a usable one, a probe of the session bus decides on Linux between
 * the credential store and the file, while other systems count as having a store. The probe blocks
 * the calling thread, so the choice belongs at start-up and not in a repeated path.
 */
#include "core/services/secure_storage/secure_storage.h"

#include "core/services/secure_storage/file_secure_storage.h"
#include "core/services/secure_storage/keychain_secure_storage.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "norvane_shared/helpers/logger/logger.h"

#if defined(Q_OS_LINUX)
#include <QDBusConnection>
#include <QDBusMessage>
#endif

namespace kordavel {

namespace {

#if defined(Q_OS_LINUX)
// Whether a secret service answers on the session bus. Without a bus address nothing is asked at
// all (asking would start the bus's own lengthy auto-launch); the questions have short time-outs.
bool credentialStoreAvailable() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const QStringList services = {QStringLiteral("org.freedesktop.secrets"),
                                  QStringLiteral("org.kde.kwalletd6"),
                                  QStringLiteral("org.kde.kwalletd5")};
    // The first question finds a service that is already running, the second one that the bus can
    // start on demand; either is enough.
    for (const char* method : {"ListNames", "ListActivatableNames"}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
        // Each question waits at most 500 ms, so a silent bus delays the caller by about one
        // second in all.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
        // A failed or empty reply only skips this question; the other one may still find a
        // service.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) continue;
        const QStringList names = reply.arguments().constFirst().toStringList();
        for (const QString& service : services)
            if (names.contains(service)) return true;
    }
    return false;
}
#else
// Nothing is probed here, so on these systems the file back end is reached only by forcing it.
bool credentialStoreAvailable() {
    return true;
}
#endif

}  // namespace

// The setting is trimmed and lower-cased, so " Keychain " forces the keychain. An unknown value
// such as "disk" matches no name and falls through to the probe, as an unset one does.
std::unique_ptr<SecureStorage> SecureStorage::forThisSystem() {
    const QString forced = qEnvironmentVariable("KORDAVEL_SECURE_STORAGE").trimmed().toLower();
    if (forced == QLatin1String("memory")) return std::make_unique<MemorySecureStorage>();
    if (forced == QLatin1String("keychain")) return std::make_unique<KeychainSecureStorage>();
    // Forcing "file" is tested before the probe, which spares the bus questions.
    if (forced != QLatin1String("file") && credentialStoreAvailable())
        return std::make_unique<KeychainSecureStorage>();
    auto file = std::make_unique<FileSecureStorage>();
    Logger::info(
        QStringLiteral("No credential store on this system: secrets are kept in %1, readable by "
                       "this user only")
            .arg(file->path()));
    return file;
}

// Goes through the back end's own read, so it costs a full read and fails when that fails. An
// entry holding an empty text still counts as present.
QCoro::Task<bool> SecureStorage::containsKey(QString key) {
    co_return (co_await read(key)).has_value();
}

const QStringList& SecureStorage::knownKeys() {
    static const QStringList keys = {QStringLiteral("user_context"),
                                     QStringLiteral("local_data_account"),
                                     QStringLiteral("permission_cache")};
    return keys;
}

}  // namespace kordavel
