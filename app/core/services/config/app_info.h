#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kordavel {

// The running application's package information, read once at start-up.
struct PackageInfo {
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;
    QString buildSignature;
    QString installerStore;
    QDateTime installTime;
    QDateTime updateTime;
};

class AppInfo {
  public:
    // Reads the package information once and keeps it.
    static QCoro::Task<void> init();
    static bool isInitialized();
    // The version text ("1.0.2572" of "1.0.2572+2631"); reading it before init() has completed
    // is a programming error and fails.
    static QString version();
    static const PackageInfo& packageInfo();
};

}  // namespace kordavel
