#pragma once

#include "core/errors/app_exception.h"

#include <QHash>
#include <QString>

#include <optional>

namespace kordavel {

// The ".env" file is missing, empty or too large once expanded, or a value was read before any
// file was loaded.
class DotEnvException : public AppException {
  public:
    using AppException::AppException;
};

// The ".env" configuration reader. Lines hold KEY=value; "#" starts a comment, values may be
// wrapped in single or double quotes, a leading "export" is ignored and "$KEY" or "${KEY}" takes
// the value of a key defined earlier (not inside single quotes; "\$" keeps a dollar sign).
// A value longer than 64 KiB once expanded, or values longer than 1 MiB together, fail the whole
// reading with a DotEnvException that names the key, so start-up stops instead of growing.
class DotEnv {
  public:
    // Reads the file from the application's assets (":/" unless moved by setAssetDirectory) and
    // replaces whatever was loaded before. Fails naming the file when it is missing or empty.
    static void load(const QString& fileName = QStringLiteral(".env"));
    // Loads the configuration from text (the reader's rules, no file involved).
    static void loadFromText(const QString& text);
    static bool isInitialized();
    // The value of a key, or none; fails when nothing is loaded yet.
    static std::optional<QString> get(const QString& key);

    static QHash<QString, QString> parse(const QString& text);

    // Where load() reads assets from; tests and local runs point it at a folder of their own.
    static void setAssetDirectory(const QString& directory);
    static QString assetDirectory();

    // Forgets the loaded configuration (tests).
    static void clear();
};

}  // namespace kordavel
