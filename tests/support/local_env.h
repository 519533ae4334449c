#pragma once

#include "core/services/config/dot_env.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

namespace kordavel::test {

// A ".env" of the test's own (for instance backendWeb and oidcIssuer of the local back-end peer)
// that start-up loads in place of the embedded one, for the object's life.
class LocalEnv {
  public:
    explicit LocalEnv(const QMap<QString, QString>& values) {
        QFile file(_dir.filePath(QStringLiteral(".env")));
        if (file.open(QIODevice::WriteOnly)) {
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                file.write((it.key() + u'=' + it.value() + u'\n').toUtf8());
        }
        file.close();
        DotEnv::setAssetDirectory(_dir.path());
    }
    ~LocalEnv() {
        DotEnv::setAssetDirectory(QStringLiteral(":/"));
        DotEnv::clear();
    }
    LocalEnv(const LocalEnv&) = delete;
    LocalEnv& operator=(const LocalEnv&) = delete;

  private:
    QTemporaryDir _dir;
};

}  // namespace kordavel::test
