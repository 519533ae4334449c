#include "apps/core/app/kordavel_app.h"

#include "core/components/theme/theme_mode_notifier.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/localization/localization_service.h"

#include <QApplication>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kordavel {

KordavelApp::KordavelApp(PageBuilder pageBuilder, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("app_root"));
    setWindowTitle(QString::fromLatin1(kTitle));
    setAutoFillBackground(true);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    connect(&Localization::instance(), &Localization::localeChanged, this,
            &KordavelApp::applyLanguage);
    connect(&ThemeModeNotifier::instance(), &ThemeModeNotifier::modeChanged, this,
            &KordavelApp::applyTheme);
    UIHelper::setFeedbackHost(this);
    // Theme and language before the page, so that it is built in them.
    applyTheme();
    _language = Localization::instance().language();
    LocalizationService::applyIntlLocale(_language);
    LocalizationService::applyToolkitTexts(_language);
    const Qt::LayoutDirection direction =
        _language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
    QGuiApplication::setLayoutDirection(direction);
    setLayoutDirection(direction);
    QWidget* page = pageBuilder ? pageBuilder() : nullptr;
    if (!page) {
        page = new QWidget;
        page->setObjectName(QStringLiteral("empty_page"));
    }
    page->setParent(this);
    _layout->addWidget(page);
    _page = page;
    ++_pageBuilds;
}

KordavelApp::~KordavelApp() {
    if (UIHelper::feedbackHost() == this) UIHelper::setFeedbackHost(nullptr);
}

void KordavelApp::applyLanguage() {
    const QString language = Localization::instance().language();
    if (language == _language) return;
    _language = language;
    LocalizationService::applyIntlLocale(language);
    LocalizationService::applyToolkitTexts(language);
    const Qt::LayoutDirection direction =
        language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
    QGuiApplication::setLayoutDirection(direction);
    setLayoutDirection(direction);
    // Every window (the root's, and dialogs and menus open now) re-sets its texts in place.
    QEvent change(QEvent::LanguageChange);
    for (QWidget* window : QApplication::topLevelWidgets())
        QCoreApplication::sendEvent(window, &change);
}

void KordavelApp::applyTheme() {
    const bool dark = ThemeModeNotifier::isDark(ThemeModeNotifier::instance().mode());
    if (_themed && dark == _dark) return;
    _themed = true;
    _dark = dark;
    // The dark flag first (what repaints on the palette's change reads the colours of the new
    // mode), then the palette, the one style sheet and the font, all in place.
    AppThemeData::apply(dark);
}

void KordavelApp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() <= 0) return;
    // Text follows the width only on phone widths; elsewhere it keeps the system's size. The
    // application's font and every size given through AppFonts::apply change together.
    AppFonts::setWindowWidth(event->size().width());
    _textScale = AppFonts::scale();
}

}  // namespace kordavel
