#include "core/services/localization/codegen_loader.h"

#include "norvane_shared/helpers/logger/logger.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace kordavel {

namespace {

// Each language is read on its first use: a program shows one language (and reads the fallback
// only for a key the first lacks), so the other tables never take memory.
struct Tables {
    QString root = QStringLiteral(":/i18n");
    std::optional<QStringList> languages;
    QHash<QString, TranslationMap> maps;

    void forget() {
        languages.reset();
        maps.clear();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

TranslationMap readLanguage(const QDir& folder) {
    TranslationMap merged;
    // Filtered by hand: a name filter is matched with a regular expression, whose library a
    // start would otherwise map for this alone.
    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    for (const QString& name : files) {
        if (!name.endsWith(QLatin1StringView(".json"))) continue;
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

const QStringList& languageList() {
    if (!tables().languages)
        tables().languages =
            QDir(tables().root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return *tables().languages;
}

}  // namespace

std::optional<TranslationMap> CodegenLoader::load(const QString&, const QString& locale) {
    auto it = tables().maps.constFind(locale);
    if (it != tables().maps.cend()) return *it;
    if (!languageList().contains(locale)) return std::nullopt;
    return *tables().maps.insert(locale, readLanguage(QDir(tables().root).filePath(locale)));
}

QStringList CodegenLoader::languages() {
    return languageList();
}

void CodegenLoader::reload() {
    tables().forget();
}

void CodegenLoader::setRoot(const QString& root) {
    tables().root = root;
    tables().forget();
}

}  // namespace kordavel
