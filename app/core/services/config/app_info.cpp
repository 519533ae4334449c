/*
 * Collects the running program's identity from QCoreApplication and its executable's file times,
 * and keeps one copy in a function-local static. init must finish first: packageInfo, and version
 * through it, throws AppException until that copy exists. Later init calls return at once and
 * leave the stored copy unchanged.
 */
#include "core/services/config/app_info.h"

#include "core/errors/app_exception.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kordavel {

namespace {
std::optional<PackageInfo>& stored() {
    static std::optional<PackageInfo> info;
    return info;
}
}  // namespace

QCoro::Task<void> AppInfo::init() {
    if (stored()) co_return;
    PackageInfo info;
    info.appName = QCoreApplication::applicationName();
    info.packageName = QCoreApplication::organizationName().isEmpty()
                           ? info.appName
                           : QCoreApplication::organizationName() + u'.' + info.appName;
    // The host gives "<version>+<build number>".
    const QString full = QCoreApplication::applicationVersion();
    const qsizetype plus = full.indexOf(u'+');
    info.version = plus < 0 ? full : full.left(plus);
    info.buildNumber = plus < 0 ? QString() : full.mid(plus + 1);
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // Where the file system records no creation time, birthTime is invalid and the install time
    // falls back to the last modification, equal to updateTime.
    info.installTime = program.birthTime().isValid() ? program.birthTime() : program.lastModified();
    info.updateTime = program.lastModified();
    stored() = std::move(info);
    co_return;
}

bool AppInfo::isInitialized() {
    return stored().has_value();
}

const PackageInfo& AppInfo::packageInfo() {
    if (!stored()) throw AppException(QStringLiteral("AppInfo read before AppInfo.init completed"));
    return *stored();
}

QString AppInfo::version() {
    return packageInfo().version;
}

}  // namespace kordavel
