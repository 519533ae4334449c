#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace kordavel {

class LocalizationService {
  public:
    // Chooses the language (saved preference, else the system's locale), loads the tables and
    // sets the loader's log level to info.
    static QCoro::Task<void> init();
    // Makes date and number formatting follow the interface language: "ar" -> ar_DZ,
    // "en" -> en_US, anything else fr_FR.
    static void applyIntlLocale(const QString& language);
    static QString intlLocaleName(const QString& language);
    // Makes Qt's own dialogs (print, files, colours) speak the interface language, from the
    // toolkit's translation files; English, or a language without a file, leaves Qt's English
    // texts. True when a file was found. Widgets re-set their texts on the language change that
    // follows, as for the application's own tables.
    static bool applyToolkitTexts(const QString& language);
};

}  // namespace kordavel
