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
};

}  // namespace kordavel
