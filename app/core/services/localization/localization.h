#pragma once

#include "core/models/labels/label_translator.h"
#include "core/services/localization/codegen_loader.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace kordavel {

// The translation scope of the application: the current language among the supported ones
// (Arabic, English, French), French as fallback, the choice kept between runs under the user
// preference "locale". One per process; screens follow localeChanged.
class Localization : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kFallbackLanguage = "fr";
    static constexpr const char* kPreferenceKey = "locale";

    static Localization& instance();

    // Reads the saved language (or the system's locale) and picks the current one.
    void init();
    const QString& language() const { return _language; }
    // Switches the language and saves it; unsupported languages are mapped as at start.
    void setLanguage(const QString& locale);

    // The key's text in the current language (French when missing there, the key itself when
    // missing everywhere), with every "{name}" of the given arguments filled in.
    QString translate(const QString& key, const TranslationArgs& args = {}) const;
    // A value shown on its own where the interface reads right to left (a table cell): isolated
    // as translated values are, so that an amount keeps its sign and currency in order.
    QString isolated(const QString& value) const;

    static QStringList supportedLanguages();
    // The supported language for a saved or system locale name ("fr_CA" -> "fr"; anything
    // unsupported -> "fr").
    static QString chooseLanguage(const QString& locale);

    // The saved "locale" preference, in the application-support folder.
    static std::optional<QString> savedLanguage();
    static void saveLanguage(const QString& language);

  signals:
    void localeChanged(const QString& language);

  private:
    Localization();
    QString _language = QString::fromLatin1(kFallbackLanguage);
};

// Translates with the current language; usable without a screen.
QString translate(const QString& key, const TranslationArgs& args = {});

}  // namespace kordavel
