/*
 * Shows one status line whose parts are all derived from a few stored values: the text source, the
 * tone, the busy flag and the actions. The setters and follow() only store values and end in
 * refresh(), which reads the text again and decides what is visible. _actions and _buttons run in
 * parallel, so index i in one belongs to index i in the other. A language change runs
 * retranslate() alone and a theme change runs restyle() alone.
 */
#include "core/components/screen/status_bar.h"

#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/screen/load_state.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/localization/localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kordavel {

namespace {

constexpr int kIconSize = 20;

// The icon's colour: its tone's, the plain text's for a neutral message.
QColor inkOf(Tone tone) {
    const QColor toned = toneColour(tone);
    return toned.isValid() ? toned : AppColors::textPrimary();
}

// Neutral and muted also reach the default branch, but refresh() hides the icon for them.
AppIcon toneIcon(Tone tone) {
    switch (tone) {
        case Tone::success:
            return AppIcon::checkCircle;
        case Tone::warning:
        case Tone::danger:
            return AppIcon::error;
        default:
            return AppIcon::info;
    }
}

}  // namespace

StatusBar::StatusBar(QString prefix, QWidget* parent)
    : QWidget(parent), _prefix(std::move(prefix)) {
    setObjectName(_prefix + QStringLiteral("_status"));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(16, 4, 16, 4);
    _row->setSpacing(8);
    _indicator = new BusyIndicator(20, {}, this);
    _indicator->setObjectName(_prefix + QStringLiteral("_busy"));
    _indicator->hide();
    _icon = new PlainLabel(this);
    _icon->setObjectName(_prefix + QStringLiteral("_icon"));
    _icon->setFixedSize(kIconSize, kIconSize);
    _text = new PlainLabel(this);
    _text->setObjectName(_prefix + QStringLiteral("_error"));
    // A failure's text may hold characters such as "<", which automatic format detection could
    // take for markup.
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _row->addWidget(_indicator, 0, Qt::AlignVCenter);
    _row->addWidget(_icon, 0, Qt::AlignVCenter);
    // The stretch of 1 gives the text the spare width, so buttons added later sit at the far end.
    _row->addWidget(_text, 1);
    // Both callbacks use the labels and the indicator, so they are registered once those exist.
    followLanguage(this, [this] { retranslate(); });
    followThemeMode(this, [this] { restyle(); });
    // With no text and no work running, this leaves a new line hidden.
    refresh();
}

void StatusBar::setMessage(TextSource text, Tone tone) {
    _source = std::move(text);
    _tone = tone;
    refresh();
}

void StatusBar::setActions(QList<StatusAction> actions) {
    // An action may replace the actions from inside its own click, so the button is not deleted
    // while its signal still runs.
    for (QPushButton* button : std::as_const(_buttons)) button->deleteLater();
    _buttons.clear();
    _actions = std::move(actions);
    for (const StatusAction& action : std::as_const(_actions)) {
        auto* button = new QPushButton(this);
        button->setObjectName(_prefix + QLatin1Char('_') + action.id);
        button->setProperty("variant", "outlined");
        setTone(button, action.tone);
        // The lambda holds its own copy of the handler, so it does not depend on _actions, which
        // the next call replaces. An empty handler makes the click do nothing.
        connect(button, &QPushButton::clicked, this, [run = action.onPressed] {
            if (run) run();
        });
        _row->addWidget(button, 0, Qt::AlignVCenter);
        _buttons.append(button);
    }
    // The new buttons have no label until this call, which also hides them while there is no text.
    refresh();
}

void StatusBar::setBusy(bool busy) {
    if (busy == _busy) return;
    _busy = busy;
    refresh();
}

// setActions() ends in refresh(), so the text and the busy flag must be reset before it. The tone
// keeps its last value.
void StatusBar::clear() {
    _source = {};
    _busy = false;
    setActions({});
}

QString StatusBar::text() const {
    return _text->text();
}

// The first match wins if two actions share an id. The pointer is good only until the next
// setActions().
QPushButton* StatusBar::action(const QString& id) const {
    for (int i = 0; i < _actions.size(); ++i)
        if (_actions[i].id == id) return _buttons[i];
    return nullptr;
}

void StatusBar::retranslate() {
    const QString text = _source ? _source() : QString();
    _text->setText(text);
    _text->setAccessibleName(text);
    _indicator->setAccessibleName(translate(QStringLiteral("common.loading")));
    for (int i = 0; i < _actions.size(); ++i) {
        const QString label = _actions[i].label ? _actions[i].label() : QString();
        _buttons[i]->setText(label);
        _buttons[i]->setAccessibleName(label);
    }
    // A line that is busy without a text would otherwise have an empty accessible name, so it
    // borrows the indicator's.
    setAccessibleName(text.isEmpty() && _busy ? _indicator->accessibleName() : text);
}

// isVisibleTo() asks whether the icon would show if this line did, so the picture is drawn even
// while the line itself is still hidden, as when refresh() calls this.
void StatusBar::restyle() {
    // The text's colour comes from the style sheet by its tone; the icon is a picture and is
    // drawn again in the theme's colour.
    if (_icon->isVisibleTo(this))
        _icon->setPixmap(
            appIconPixmap(toneIcon(_tone), inkOf(_tone), kIconSize, devicePixelRatioF()));
    _indicator->update();
}

// The order matters: the label must hold the new text before hasText is read, the icon's
// visibility must be set before restyle() tests it, and the line itself shows last. Busy with an
// empty text shows the indicator alone; a danger text while idle shows icon, text and buttons.
void StatusBar::refresh() {
    retranslate();
    const bool hasText = !_text->text().isEmpty();
    setTone(_text, hasText ? _tone : Tone::neutral);
    _icon->setVisible(hasText && _tone != Tone::neutral && _tone != Tone::muted);
    _indicator->setVisible(_busy);
    for (QPushButton* button : std::as_const(_buttons)) button->setVisible(hasText);
    restyle();
    setVisible(hasText || _busy);
}

// The Retry handler keeps a reference to the holder, so the holder must live as long as that
// button can be pressed. follow() is called once directly, to show the present state without
// waiting for a change.
void StatusBar::bind(LoadingHolder& holder, Binding binding) {
    if (binding.retry)
        setActions({{.id = QStringLiteral("retry"),
                     .label = trText(QStringLiteral("common.retry")),
                     .onPressed = [&holder] { holder.retry(); }}});
    follow(holder, binding);
    connect(&holder, &LoadingHolder::changed, this,
            [this, &holder, binding] { follow(holder, binding); });
}

// The failure is copied into the source, so a change of language can word the same failure again
// after the state has moved on. An empty error gives an empty text, which hides Retry too. Each
// call overwrites what setMessage() or setBusy() stored.
void StatusBar::follow(LoadingHolder& holder, const Binding& binding) {
    const LoadState& state = holder.loadState();
    if (state.error.isEmpty() || !binding.failureText)
        _source = plainText(state.error);
    else
        _source = [describe = binding.failureText, failure = state.error] {
            return describe(failure);
        };
    _tone = Tone::danger;
    _busy = binding.showBusy && (state.loading || holder.busy());
    refresh();
}

StatusBar* StatusBar::boundTo(LoadingHolder& holder, const QString& prefix, QWidget* parent,
                              Binding binding) {
    auto* bar = new StatusBar(prefix, parent);
    bar->bind(holder, binding);
    return bar;
}

}  // namespace kordavel
