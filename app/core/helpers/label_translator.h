#pragma once

#include <QMap>
#include <QString>

#include <functional>

namespace kordavel {

// Named arguments of a translated text ("{name}" in the text).
using TranslationArgs = QMap<QString, QString>;
using TranslateFunction = std::function<QString(const QString& key, const TranslationArgs& args)>;

// The business model names its labels by translation key; the localization service installs the
// function that resolves them in the current language. Until then (and in tests that install
// nothing) a key resolves to itself with its arguments filled in, as a key without text does.
void setLabelTranslator(TranslateFunction translate);
QString translateLabel(const QString& key, const TranslationArgs& args = {});

// "{name}" replaced by the argument's text, for every argument given (all occurrences).
QString fillArguments(QString text, const TranslationArgs& args);

}  // namespace kordavel
