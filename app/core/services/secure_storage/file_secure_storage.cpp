/*
 * Keeps string entries as one JSON object in a file and rewrites that file whole to change it.
 * write() and remove() load the entries, change the map and save it; read() loads afresh, so no
 * entries are cached between calls. The operations contain no await, so a load and the save after
 * it run without another coroutine of the same thread coming between. Failures are thrown as
 * SecureStorageException and reach whoever awaits the task.
 */
#include "core/services/secure_storage/file_secure_storage.h"

#include "core/helpers/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace kordavel {

namespace {
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

FileSecureStorage::FileSecureStorage(QString path) : _path(std::move(path)) {
    if (_path.isEmpty())
        _path = QDir(applicationSupportDirectory()).filePath(QString::fromLatin1(kFileName));
}

// A missing file is an empty store, but an unreadable or damaged one throws. As write() and
// remove() load first, they then fail too and leave the contents as they are; deleteAll() does not
// load and can still remove the file.
QMap<QString, QString> FileSecureStorage::load() const {
    QMap<QString, QString> entries;
    QFile file(_path);
    if (!file.exists()) return entries;
    // A file left readable by others (copied in, restored) is closed to them again.
    if ((file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        file.setPermissions(kOwnerOnly);
    if (!file.open(QIODevice::ReadOnly))
        throw SecureStorageException(
            QStringLiteral("Failed to read secure storage: %1").arg(file.errorString()));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw SecureStorageException(
            QStringLiteral("Failed to read secure storage: the file is damaged"));
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // An entry that is not a string is skipped, and so is gone after the next save.
        if (it.value().isString()) entries.insert(it.key(), it.value().toString());
    }
    return entries;
}

void FileSecureStorage::save(const QMap<QString, QString>& entries) const {
    const QFileInfo info(_path);
    QDir().mkpath(info.absolutePath());
    QJsonObject object;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        object.insert(it.key(), it.value());
    // A temporary file is created readable by its owner only, then renamed over the old one.
    QTemporaryFile temporary(info.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    temporary.setAutoRemove(true);
    if (!temporary.open())
        throw SecureStorageException(
            QStringLiteral("Failed to write secure storage: %1").arg(temporary.errorString()));
    temporary.setPermissions(kOwnerOnly);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // A short write or a failed flush, as on a full disk, throws before the rename: the old file
    // survives and auto-remove discards the temporary one.
    if (temporary.write(bytes) != bytes.size() || !temporary.flush())
        throw SecureStorageException(
            QStringLiteral("Failed to write secure storage: %1").arg(temporary.errorString()));
    temporary.close();
    // std::filesystem::rename replaces an existing target, which QFile::rename refuses to do. The
    // temporary file lies in the target's own folder, because a rename cannot cross file systems.
    std::error_code code;
    std::filesystem::rename(std::filesystem::path(temporary.fileName().toStdString()),
                            std::filesystem::path(info.absoluteFilePath().toStdString()), code);
    if (code)
        throw SecureStorageException(QStringLiteral("Failed to write secure storage: %1")
                                         .arg(QString::fromStdString(code.message())));
    temporary.setAutoRemove(false);
}

QCoro::Task<std::optional<QString>> FileSecureStorage::read(QString key) {
    const auto entries = load();
    auto it = entries.constFind(key);
    if (it == entries.cend()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> FileSecureStorage::write(QString key, QString value) {
    auto entries = load();
    entries.insert(key, value);
    save(entries);
    co_return;
}

QCoro::Task<void> FileSecureStorage::remove(QString key) {
    auto entries = load();
    // Removing an unknown key does not rewrite the file.
    if (entries.remove(key) > 0) save(entries);
    co_return;
}

QCoro::Task<void> FileSecureStorage::deleteAll() {
    if (QFile::exists(_path) && !QFile::remove(_path))
        throw SecureStorageException(QStringLiteral("Failed to delete secure storage"));
    co_return;
}

}  // namespace kordavel
