#include "core/services/localization/localization_service.h"

#include "core/models/labels/label_translator.h"
#include "core/services/localization/codegen_loader.h"
#include "core/services/localization/localization.h"

#include <QLocale>

namespace kordavel {

QCoro::Task<void> LocalizationService::init() {
    // Reading the tables once here keeps the first screen from paying for it.
    CodegenLoader::languages();
    Localization::instance().init();
    // The business model's labels resolve in the current language from now on.
    setLabelTranslator(
        [](const QString& key, const TranslationArgs& args) { return translate(key, args); });
    co_return;
}

QString LocalizationService::intlLocaleName(const QString& language) {
    const QString code = language.section(u'_', 0, 0).section(u'-', 0, 0).toLower();
    if (code == QLatin1String("ar")) return QStringLiteral("ar_DZ");
    if (code == QLatin1String("en")) return QStringLiteral("en_US");
    return QStringLiteral("fr_FR");
}

void LocalizationService::applyIntlLocale(const QString& language) {
    const QLocale locale(intlLocaleName(language));
    if (QLocale() != locale) QLocale::setDefault(locale);
}

}  // namespace kordavel
