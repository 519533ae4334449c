/*
 * Keeps one process-wide translate function and sends label lookups through it, or fills the key
 * itself while none is set.
 */
#include "core/helpers/label_translator.h"

namespace kordavel {

namespace {
// Built on first use, so a call during static initialization finds it ready; it starts empty,
// which translateLabel tests.
TranslateFunction& installed() {
    static TranslateFunction translate;
    return translate;
}
}  // namespace

void setLabelTranslator(TranslateFunction translate) {
    installed() = std::move(translate);
}

QString translateLabel(const QString& key, const TranslationArgs& args) {
    if (const auto& translate = installed()) return translate(key, args);
    return fillArguments(key, args);
}

QString fillArguments(QString text, const TranslationArgs& args) {
    for (auto it = args.cbegin(); it != args.cend(); ++it) {
        text.replace(u'{' + it.key() + u'}', it.value());
    }
    return text;
}

}  // namespace kordavel
