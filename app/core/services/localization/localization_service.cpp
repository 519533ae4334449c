#include "core/services/localization/localization_service.h"

#include "core/models/labels/label_translator.h"
#include "core/services/localization/codegen_loader.h"
#include "core/services/localization/localization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QReadWriteLock>
#include <QTranslator>

#include <memory>

namespace kordavel {

namespace {

// Installed once and kept: changing the file it answers from raises no language change of
// Qt's own, so every widget re-sets its texts once, on the application's.
class ToolkitTranslator : public QTranslator {
  public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        QReadLocker lock(&_lock);
        return _current ? _current->translate(context, source, disambiguation, n) : QString();
    }
    bool isEmpty() const override {
        QReadLocker lock(&_lock);
        return !_current || _current->isEmpty();
    }
    void use(std::unique_ptr<QTranslator> next) {
        QWriteLocker lock(&_lock);
        _current = std::move(next);
    }

  private:
    mutable QReadWriteLock _lock;
    std::unique_ptr<QTranslator> _current;
};

ToolkitTranslator* toolkitTranslator() {
    static QPointer<ToolkitTranslator> installed;
    if (!installed && QCoreApplication::instance()) {
        installed = new ToolkitTranslator(QCoreApplication::instance());
        // Empty when installed, so that Qt sends no language change for it.
        QCoreApplication::installTranslator(installed);
    }
    return installed;
}

}  // namespace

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

bool LocalizationService::applyToolkitTexts(const QString& language) {
    ToolkitTranslator* translator = toolkitTranslator();
    if (!translator) return false;
    const QString code = language.section(u'_', 0, 0).section(u'-', 0, 0).toLower();
    std::unique_ptr<QTranslator> next;
    if (code != QLatin1String("en")) {
        next = std::make_unique<QTranslator>();
        if (!next->load(QLocale(intlLocaleName(code)), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            next.reset();
    }
    const bool found = next != nullptr;
    translator->use(std::move(next));
    return found;
}

}  // namespace kordavel
