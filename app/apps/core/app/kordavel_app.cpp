#include "apps/core/app/kordavel_app.h"

#include "apps/core/root/theme_mode_notifier.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/localization/localization_service.h"

#include <QApplication>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kordavel {

KordavelApp::KordavelApp(PageBuilder pageBuilder, QWidget* parent)
    : QWidget(parent), _pageBuilder(std::move(pageBuilder)) {
    setObjectName(QStringLiteral("app_root"));
    setWindowTitle(QString::fromLatin1(kTitle));
    setAutoFillBackground(true);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    connect(&Localization::instance(), &Localization::localeChanged, this, &KordavelApp::build);
    connect(&ThemeModeNotifier::instance(), &ThemeModeNotifier::modeChanged, this,
            &KordavelApp::build);
    UIHelper::setScaffoldMessenger(this);
    build();
}

KordavelApp::~KordavelApp() {
    if (UIHelper::scaffoldMessenger() == this) UIHelper::setScaffoldMessenger(nullptr);
}

void KordavelApp::build() {
    const QString language = Localization::instance().language();
    const bool dark = ThemeModeNotifier::isDark(ThemeModeNotifier::instance().mode());
    LocalizationService::applyIntlLocale(language);

    const Qt::LayoutDirection direction =
        language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
    if (QGuiApplication::layoutDirection() != direction)
        QGuiApplication::setLayoutDirection(direction);
    setLayoutDirection(direction);
    // The palette, the style sheet, the font and the dark flag of the theme in force.
    AppThemeData::apply(dark);

    // The page is keyed by (language, brightness): a change of either builds it anew.
    if (_built && language == _language && dark == _dark) return;
    _built = true;
    _language = language;
    _dark = dark;
    if (_page) {
        _layout->removeWidget(_page);
        delete _page.data();
    }
    QWidget* page = _pageBuilder ? _pageBuilder() : nullptr;
    if (!page) {
        page = new QWidget;
        page->setObjectName(QStringLiteral("empty_page"));
    }
    page->setParent(this);
    _layout->addWidget(page);
    _page = page;
    ++_pageBuilds;
}

void KordavelApp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() <= 0) return;
    // Text follows the width only on phone widths; elsewhere it keeps the system's size.
    AppFonts::setWindowWidth(event->size().width());
    _textScale = AppFonts::scale();
}

}  // namespace kordavel
