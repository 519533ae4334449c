#include "core/helpers/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace kordavel {

QString applicationSupportDirectory() {
    QString path = qEnvironmentVariable("KORDAVEL_APP_SUPPORT_DIR");
    if (path.isEmpty()) path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(path);
    return path;
}

}  // namespace kordavel
