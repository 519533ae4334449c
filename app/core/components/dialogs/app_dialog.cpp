/*
 * Builds a modal dialog from a title, a content area and an action row, and decides which attempts
 * to close it succeed. Escape arrives in reject and the window's close button in closeEvent, while
 * finish raises _closing so that neither holds a close by the program back. Title and labels are
 * kept as text sources and read again when the language changes. closed turns the end of any
 * QDialog into a result that a coroutine can await.
 */
#include "core/components/dialogs/app_dialog.h"

#include "core/helpers/async/latch.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace kordavel {

AppDialog::AppDialog(QWidget* parent, TextSource title, bool dismissible)
    : QDialog(parent), _titleText(std::move(title)), _dismissible(dismissible) {
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    if (_titleText) {
        _title = new ElidedLabel;
        _title->setObjectName(QStringLiteral("dialog_title"));
        _title->setMaxLines(2);
        AppFonts::apply(_title, 18, QFont::Bold);
        column->addWidget(_title);
    }
    _body = new QVBoxLayout;
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(12);
    column->addLayout(_body, 1);
    _actions = new QHBoxLayout;
    _actions->setSpacing(8);
    _actions->addStretch(1);
    column->addLayout(_actions);
    followLanguage(this, [this] { retranslate(); });
    retranslate();
}

void AppDialog::setContent(QWidget* content) {
    _content = content;
    _body->addWidget(content);
}

// Button and label are appended together, so one index serves both lists; retranslate relies on
// that and gives the new button its text.
QPushButton* AppDialog::addButton(DialogButton spec) {
    auto* button = new QPushButton(this);
    button->setObjectName(spec.objectName);
    button->setCursor(Qt::PointingHandCursor);
    if (spec.kind == DialogButton::Kind::text) {
        button->setProperty("variant", QStringLiteral("text"));
        if (spec.colour) {
            // The colour is asked for again at each run, so a theme change picks up the new shade.
            auto restyle = [button, colour = spec.colour] {
                button->setStyleSheet(
                    QStringLiteral("QPushButton { color: %1; }").arg(AppColors::css(colour())));
            };
            restyle();
            followThemeMode(button, restyle);
        }
    }
    // With auto default on, QDialog would let a focused button take Enter from the one the spec
    // marks.
    button->setAutoDefault(false);
    button->setDefault(spec.isDefault);
    if (spec.isCancel) _cancel = button;
    connect(button, &QPushButton::clicked, this, [this, onPressed = spec.onPressed] {
        if (onPressed)
            onPressed(*this);
        else
            finish(QDialog::Rejected);
    });
    _actions->addWidget(button);
    _buttons << button;
    _labels << spec.label;
    retranslate();
    return button;
}

void AppDialog::retranslate() {
    if (_title) {
        _title->setText(_titleText());
        setWindowTitle(_title->text());
    }
    for (int i = 0; i < _buttons.size(); ++i) {
        if (!_labels.at(i)) continue;
        _buttons.at(i)->setText(_labels.at(i)());
        _buttons.at(i)->setAccessibleName(_buttons.at(i)->text());
    }
}

// The order matters: a close by finish passes first, then the cancel button stands in for Escape,
// and without one _dismissible decides. While the cancel button is disabled, Escape does nothing.
void AppDialog::reject() {
    if (_closing) {
        QDialog::reject();
        return;
    }
    if (_cancel) {
        if (_cancel->isEnabled()) _cancel->click();
        return;
    }
    if (_dismissible) QDialog::reject();
}

void AppDialog::finish(int result) {
    // Raised only while done runs, so a dialog shown again obeys its own closing rules.
    _closing = true;
    done(result);
    _closing = false;
}

QSize AppDialog::sizeHint() const {
    QSize hint = QDialog::sizeHint();
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    if (!over || !over->isVisible()) return hint;
    constexpr int kWindowMargin = 16;
    // Over a window 400 wide the room is 368: a hint of 500 becomes 368, one of 300 stays. A
    // larger minimum of the content wins over the window.
    const int room = qMax(minimumSizeHint().width(), over->width() - 2 * kWindowMargin);
    if (hint.width() > room) hint.setWidth(room);
    return hint;
}

void AppDialog::closeEvent(QCloseEvent* event) {
    // QDialog::closeEvent calls reject, so a dialog with a cancel button has it pressed here too.
    if (_closing || _dismissible || _cancel) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
}

// The latch and the code are shared with the handlers because the dialog may be deleted during the
// wait. The code starts as Rejected, the answer when destroyed comes without finished.
QCoro::Task<int> closed(QDialog* dialog) {
    auto latch = std::make_shared<Latch>();
    auto code = std::make_shared<int>(QDialog::Rejected);
    QObject::connect(dialog, &QDialog::finished, [latch, code](int result) {
        *code = result;
        latch->finish();
    });
    QObject::connect(dialog, &QObject::destroyed, [latch] { latch->finish(); });
    co_await latch->wait();
    const int result = *code;
    co_return result;
}

}  // namespace kordavel
