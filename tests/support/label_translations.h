#pragma once

// Installs a label translator over the embedded models.json of one language, so that label
// tests read the texts that ship.
#include "core/models/labels/label_translator.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace kordavel::test {

inline QJsonObject loadModelTexts(const QString& language) {
    QFile file(QStringLiteral(":/i18n/%1/models.json").arg(language));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Keeps the translator installed for the scope's life.
class ScopedLabelLanguage {
  public:
    explicit ScopedLabelLanguage(const QString& language) {
        const QJsonObject texts = loadModelTexts(language);
        setLabelTranslator([texts](const QString& key, const TranslationArgs& args) {
            const auto it = texts.find(key);
            return fillArguments(it == texts.end() ? key : it->toString(), args);
        });
    }
    ~ScopedLabelLanguage() { setLabelTranslator({}); }
    ScopedLabelLanguage(const ScopedLabelLanguage&) = delete;
    ScopedLabelLanguage& operator=(const ScopedLabelLanguage&) = delete;
};

}  // namespace kordavel::test
