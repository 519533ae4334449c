#include "core/services/localization/codegen_loader.h"

#include "norvane_shared/helpers/logger/logger.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

namespace kordavel {

namespace {

struct Tables {
    QString root = QStringLiteral(":/i18n");
    std::optional<QMap<QString, TranslationMap>> maps;
};

Tables& tables() {
    static Tables t;
    return t;
}

TranslationMap readLanguage(const QDir& folder) {
    TranslationMap merged;
    const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            Logger::error(QStringLiteral("Translation file %1 is not a JSON object: %2")
                              .arg(file.fileName(), error.errorString()));
            continue;
        }
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString()) {
                Logger::warning(QStringLiteral("Translation %1 in %2 is not a text")
                                    .arg(it.key(), file.fileName()));
                continue;
            }
            if (merged.contains(it.key()))
                Logger::warning(QStringLiteral("Translation %1 is defined twice (%2)")
                                    .arg(it.key(), file.fileName()));
            merged.insert(it.key(), it.value().toString());
        }
    }
    return merged;
}

const QMap<QString, TranslationMap>& maps() {
    if (!tables().maps) {
        QMap<QString, TranslationMap> loaded;
        const QDir root(tables().root);
        for (const QString& language :
             root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            loaded.insert(language, readLanguage(QDir(root.filePath(language))));
        tables().maps = std::move(loaded);
    }
    return *tables().maps;
}

}  // namespace

std::optional<TranslationMap> CodegenLoader::load(const QString&, const QString& locale) {
    auto it = maps().constFind(locale);
    if (it == maps().cend()) return std::nullopt;
    return *it;
}

QStringList CodegenLoader::languages() {
    return maps().keys();
}

void CodegenLoader::reload() {
    tables().maps.reset();
}

void CodegenLoader::setRoot(const QString& root) {
    tables().root = root;
    tables().maps.reset();
}

}  // namespace kordavel
