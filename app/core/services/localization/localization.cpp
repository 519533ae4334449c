/*
 * Settles on one supported language for the process, stores the choice in an ini file and turns
 * text keys into finished sentences. Startup and a later switch both pass their locale name
 * through the same mapping, so the current language is a supported one or French. A lookup tries
 * the current language's table, then the French one, then falls back on the key itself. Money and
 * date formatting reads the same current language through a callback set up with the single
 * instance, and until init() has run that language is French.
 */
#include "core/services/localization/localization.h"

#include "core/helpers/app_paths.h"
#include "core/models/format/display_format.h"
#include "norvane_shared/helpers/logger/console_logger.h"

#include <QDir>
#include <QLocale>
#include <QSettings>

namespace kordavel {

namespace {

ConsoleLogger& loaderLogger() {
    static ConsoleLogger logger(QStringLiteral("Localization"), LogLevel::info);
    return logger;
}

QString preferencesPath() {
    return QDir(applicationSupportDirectory()).filePath(QStringLiteral("preferences.ini"));
}

// Language codes that were renamed.
QString currentCode(const QString& code) {
    static const QHash<QString, QString> renamed = {{QStringLiteral("iw"), QStringLiteral("he")},
                                                    {QStringLiteral("in"), QStringLiteral("id")},
                                                    {QStringLiteral("ji"), QStringLiteral("yi")},
                                                    {QStringLiteral("jw"), QStringLiteral("jv")},
                                                    {QStringLiteral("mo"), QStringLiteral("ro")},
                                                    {QStringLiteral("tl"), QStringLiteral("fil")}};
    // A code that was not renamed comes back as it is: "iw" gives "he", "fr" stays "fr".
    return renamed.value(code, code);
}

bool readsRightToLeft(const QString& language) {
    // A further right-to-left language in the tables must be added here too, or its values go out
    // without isolation.
    return language == QLatin1String("ar");
}

QString isolatedValue(const QString& value) {
    // U+2068 opens a first-strong isolate and U+2069 closes it. Both are invisible but stay in the
    // string, so the result is for display and not for comparing or parsing.
    return QChar(0x2068) + value + QChar(0x2069);
}

// In Arabic each value is isolated in the sentence: without it an amount's minus sign and
// currency, or a Latin name that opens the sentence, take the Arabic text's direction and are
// shown out of order. The first strong letter of each value sets its own direction.
TranslationArgs isolatedInRightToLeft(const QString& language, const TranslationArgs& args) {
    if (args.isEmpty() || !readsRightToLeft(language)) return args;
    TranslationArgs isolated;
    for (auto it = args.cbegin(); it != args.cend(); ++it)
        isolated.insert(it.key(), isolatedValue(it.value()));
    return isolated;
}

}  // namespace

Localization::Localization() {
    // Money, numbers and dates are written in the language the texts are in.
    display::setLanguageSource([this] { return _language; });
}

Localization& Localization::instance() {
    // Not deleted here, because the language callback set in the constructor captures this object
    // and must stay valid.
    static Localization* scope = new Localization;
    return *scope;
}

QStringList Localization::supportedLanguages() {
    return CodegenLoader::languages();
}

// "ar-DZ" becomes "ar_DZ", which is not supported as such, and then "ar". An empty name matches
// nothing and ends as French.
QString Localization::chooseLanguage(const QString& locale) {
    const QStringList supported = supportedLanguages();
    QString name = locale.trimmed();
    name.replace(u'-', u'_');
    // Exactly a supported locale (they carry a language code only).
    if (supported.contains(name)) return name;
    const QString language = currentCode(name.section(u'_', 0, 0).toLower());
    if (supported.contains(language)) return language;
    return QString::fromLatin1(kFallbackLanguage);
}

std::optional<QString> Localization::savedLanguage() {
    QSettings settings(preferencesPath(), QSettings::IniFormat);
    const QVariant value = settings.value(QString::fromLatin1(kPreferenceKey));
    // An empty stored value counts as no choice, so init() goes on to the system's locale.
    if (!value.isValid() || value.toString().isEmpty()) return std::nullopt;
    return value.toString();
}

void Localization::saveLanguage(const QString& language) {
    QSettings settings(preferencesPath(), QSettings::IniFormat);
    settings.setValue(QString::fromLatin1(kPreferenceKey), language);
    settings.sync();
}

void Localization::init() {
    const auto saved = savedLanguage();
    // The saved value is mapped as well: a file naming a language without a table still starts in
    // French. No localeChanged is emitted here.
    _language = chooseLanguage(saved ? *saved : QLocale::system().name());
}

void Localization::setLanguage(const QString& locale) {
    const QString language = chooseLanguage(locale);
    // Saved before the comparison, so that picking the language already shown, perhaps taken from
    // the system, still records it as the user's choice.
    saveLanguage(language);
    if (language == _language) return;
    _language = language;
    emit localeChanged(_language);
}

QString Localization::isolated(const QString& value) const {
    return readsRightToLeft(_language) ? isolatedValue(value) : value;
}

QString Localization::translate(const QString& key, const TranslationArgs& given) const {
    // Isolation follows the interface language, even when the text found below is the French one.
    const TranslationArgs args = isolatedInRightToLeft(_language, given);
    const auto current = CodegenLoader::load(QStringLiteral("content/translations"), _language);
    if (current) {
        auto it = current->constFind(key);
        if (it != current->cend()) return fillArguments(*it, args);
    }
    loaderLogger().warning(QStringLiteral("Localization key [%1] not found").arg(key));
    const auto fallback = CodegenLoader::load(QStringLiteral("content/translations"),
                                              QString::fromLatin1(kFallbackLanguage));
    if (fallback) {
        auto it = fallback->constFind(key);
        if (it != fallback->cend()) return fillArguments(*it, args);
    }
    loaderLogger().warning(QStringLiteral("Fallback localization key [%1] not found").arg(key));
    // The key takes the place of the text, so the caller gets something to show instead of an
    // error.
    return fillArguments(key, args);
}

QString translate(const QString& key, const TranslationArgs& args) {
    return Localization::instance().translate(key, args);
}

}  // namespace kordavel
