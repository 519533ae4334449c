#pragma once

#include "core/errors/app_exception.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kordavel {

class SecureStorageException : public AppException {
  public:
    using AppException::AppException;
};

// Secure key-value storage for secrets (tokens, the company context). Values never reach a log.
class SecureStorage {
  public:
    virtual ~SecureStorage() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing a key that is not there is no error.
    virtual QCoro::Task<void> remove(QString key) = 0;
    virtual QCoro::Task<bool> containsKey(QString key);
    // Deletes every entry the application keeps here.
    virtual QCoro::Task<void> deleteAll() = 0;

    // A short name of the back end, for logs ("keychain", "file", "memory").
    virtual QString kind() const = 0;

    // A new storage with default options: the system's credential store where there is one,
    // otherwise a file in the application-support folder readable by this user only. The
    // environment setting KORDAVEL_SECURE_STORAGE ("keychain", "file", "memory") forces one.
    // The application makes one, in the locator.
    static std::unique_ptr<SecureStorage> forThisSystem();

    // Keys the application writes whatever back end holds them; "delete every entry" removes
    // them even when the back end cannot list its entries.
    static const QStringList& knownKeys();
};

}  // namespace kordavel
