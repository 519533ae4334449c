#pragma once

#include <QMap>
#include <QString>

#include <functional>

namespace kordavel {

// Named arguments of a translated text ("{name}" in the text).
using TranslationArgs = QMap<QString, QString>;
using TranslateFunction = std::function<QString(const QString& key, const TranslationArgs& args)>;

// "{name}" replaced by the argument's text, for every argument given (all occurrences).
inline QString fillArguments(QString text, const TranslationArgs& args) {
    for (auto it = args.cbegin(); it != args.cend(); ++it) {
        text.replace(u'{' + it.key() + u'}', it.value());
    }
    return text;
}

namespace detail {
// Inline, like every function the failures use: the network library, which links nothing of the
// application's, throws and reads failures too.
inline TranslateFunction& installedLabelTranslator() {
    static TranslateFunction translate;
    return translate;
}
}  // namespace detail

// The business model names its labels by translation key; the localization service installs the
// function that resolves them in the current language. Until then (and in tests that install
// nothing) a key resolves to itself with its arguments filled in, as a key without text does.
inline void setLabelTranslator(TranslateFunction translate) {
    detail::installedLabelTranslator() = std::move(translate);
}
inline QString translateLabel(const QString& key, const TranslationArgs& args = {}) {
    if (const auto& translate = detail::installedLabelTranslator()) return translate(key, args);
    return fillArguments(key, args);
}

}  // namespace kordavel
