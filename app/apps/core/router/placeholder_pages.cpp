/*
 * Implements the fixed-text message page and the four factories that configure it. The constructor
 * builds only the widgets whose text keys are given, then retranslate fills them in, and runs
 * again on each language change. A click and the accepted keys end in the same button callback,
 * which the factories bind to a move of the router. They capture the router by reference, so it
 * must outlive the pages.
 */
#include "apps/core/router/placeholder_pages.h"

#include "apps/core/router/app_router.h"
#include "core/components/basics/plain_label.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordavel {

// The text keys are moved into _texts first, and the body reads them only from there. An empty
// hint or button key leaves that pointer null, which the other methods test.
MessagePage::MessagePage(Texts texts, std::function<void()> onButton, QWidget* parent)
    : QWidget(parent), _texts(std::move(texts)) {
    setObjectName(_texts.name);
    // A plain QWidget subclass needs this attribute to paint a style sheet background.
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    // With the stretch of 2 at the end, spare height is split one to two: of 300 spare pixels
    // about 100 go above the texts and 200 below.
    column->addStretch(1);
    _title = new PlainLabel(this);
    _title->setObjectName(_texts.name + QStringLiteral("_title"));
    _title->setAlignment(Qt::AlignCenter);
    _title->setWordWrap(true);
    AppFonts::apply(_title, 22, QFont::Bold);
    column->addWidget(_title);
    if (!_texts.hint.isEmpty()) {
        _hint = new PlainLabel(this);
        _hint->setObjectName(_texts.name + QStringLiteral("_hint"));
        _hint->setAlignment(Qt::AlignCenter);
        _hint->setWordWrap(true);
        column->addWidget(_hint);
    }
    if (!_texts.button.isEmpty()) {
        _button = new QPushButton(this);
        _button->setObjectName(_texts.name + QStringLiteral("_button"));
        _button->setDefault(true);
        // The callback may be empty, so it is tested before the call.
        connect(_button, &QPushButton::clicked, this, [onButton = std::move(onButton)] {
            if (onButton) onButton();
        });
        column->addWidget(_button, 0, Qt::AlignHCenter);
    }
    column->addStretch(2);
    // Texts are set last, once the widgets that retranslate writes to exist.
    retranslate();
}

void MessagePage::retranslate() {
    _title->setText(translate(_texts.title));
    if (_hint) _hint->setText(translate(_texts.hint));
    if (_button) {
        _button->setText(translate(_texts.button));
        _button->setAccessibleName(_button->text());
    }
}

// Qt sends this event to widgets when a translator is installed or removed.
void MessagePage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void MessagePage::keyPressEvent(QKeyEvent* event) {
    // Enter runs the page's one button; Escape runs it where it goes back.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Without the flag, Escape goes on to the base class like other keys.
    const bool escape = event->key() == Qt::Key_Escape && _texts.escapeRunsButton;
    if (_button && (enter || escape)) {
        // Going through click keeps one path for mouse and keyboard, and a disabled button stays
        // without effect.
        _button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget* notFoundPage(AppRouter& router) {
    return new MessagePage({QStringLiteral("not_found_page"),
                            QStringLiteral("page.not_found"),
                            {},
                            QStringLiteral("page.go_back"),
                            true},
                           [&router] { router.pop(); });
}

// The Escape flag keeps its default of false here, because the button leads forward to the
// settings and not back.
QWidget* noAccessPage(AppRouter& router) {
    return new MessagePage({QStringLiteral("no_access_page"), QStringLiteral("page.no_access"),
                            QStringLiteral("page.no_access_hint"), QStringLiteral("nav.settings")},
                           [&router] { router.goNamed(QStringLiteral("setting")); });
}

QWidget* errorSheet(AppRouter& router) {
    auto* sheet = new MessagePage({QStringLiteral("error_sheet"),
                                   QStringLiteral("router.error"),
                                   {},
                                   QStringLiteral("page.go_back"),
                                   true},
                                  [&router] { router.pop(); });
    // A plain widget takes no focus by default, and key presses reach keyPressEvent only through
    // focus on the page or a child.
    sheet->setFocusPolicy(Qt::StrongFocus);
    return sheet;
}

// The name only makes the object names distinct: "page" gives "coming_soon_page", with
// "coming_soon_page_title" for its title.
QWidget* comingSoonPage(AppRouter& router, const QString& name) {
    return new MessagePage({QStringLiteral("coming_soon_") + name,
                            QStringLiteral("page.coming_soon"),
                            {},
                            QStringLiteral("page.go_back"),
                            true},
                           [&router] { router.pop(); });
}

}  // namespace kordavel
