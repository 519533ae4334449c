/*
 * Works out the folder afresh on each call, creates it if needed and narrows its permissions
 * before returning the path.
 */
#include "core/helpers/app_paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace kordavel {

QString applicationSupportDirectory() {
    QString path = qEnvironmentVariable("KORDAVEL_APP_SUPPORT_DIR");
    if (path.isEmpty()) path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(path);
    // It holds the database and the secrets: the user's only.
    constexpr QFileDevice::Permissions ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Qt can report the User bits beside the Owner bits, so both are masked out; a mode such as
    // 0755 leaves group and other bits, and is narrowed.
    if ((QFile::permissions(path) &
         ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)) != 0)
        QFile::setPermissions(path, ownerOnly);
    return path;
}

}  // namespace kordavel
