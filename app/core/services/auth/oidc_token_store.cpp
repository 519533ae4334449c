/*
 * Keeps the signed-in user as one JSON text entry in a credential store of the same kind as the
 * application's. The user manager loads it at start, saves it after a sign-in or refresh and
 * removes it at sign-out.
 */
#include "core/services/auth/oidc_token_store.h"

#include "core/helpers/app_paths.h"
#include "core/services/secure_storage/file_secure_storage.h"
#include "core/services/secure_storage/keychain_secure_storage.h"
#include "core/services/secure_storage/memory_secure_storage.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>

namespace kordavel {

OidcTokenStore::OidcTokenStore(std::shared_ptr<SecureStorage> storage)
    : _storage(std::move(storage)) {}

std::unique_ptr<OidcTokenStore> OidcTokenStore::besides(const SecureStorage& application) {
    // Only the kind is read from the application's storage; the new store shares no object with
    // it. A kind other than the two named below gets the file.
    const QString kind = application.kind();
    std::shared_ptr<SecureStorage> storage;
    // An application named "app" gets the service name "app.oidc", which keeps the two sets of
    // entries apart.
    if (kind == u"keychain")
        storage = std::make_shared<KeychainSecureStorage>(QCoreApplication::applicationName() +
                                                          QString::fromUtf8(".oidc"));
    else if (kind == u"memory")
        storage = std::make_shared<MemorySecureStorage>();
    else
        storage = std::make_shared<FileSecureStorage>(
            QDir(applicationSupportDirectory()).filePath(QString::fromUtf8("oidc_tokens.json")));
    return std::make_unique<OidcTokenStore>(std::move(storage));
}

QCoro::Task<std::optional<QJsonObject>> OidcTokenStore::loadUser() {
    const std::optional<QString> text = co_await _storage->read(QString::fromLatin1(kUserKey));
    if (!text) co_return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    // Broken JSON and a JSON array both end here, so a damaged entry counts as nobody signed in
    // instead of an error.
    if (!document.isObject()) co_return std::nullopt;
    co_return document.object();
}

QCoro::Task<void> OidcTokenStore::saveUser(QJsonObject user) {
    co_await _storage->write(QString::fromLatin1(kUserKey),
                             QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
}

QCoro::Task<void> OidcTokenStore::removeUser() {
    co_await _storage->remove(QString::fromLatin1(kUserKey));
}

}  // namespace kordavel
