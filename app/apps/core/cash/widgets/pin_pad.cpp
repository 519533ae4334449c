/*
 * Collects a PIN from on-screen keys or the keyboard, hands it to a check the caller supplies as a
 * coroutine, and shows a text when that check refuses it. Users appear as cards, either in a
 * dialog that yields the chosen one or in the administrator screen, which loads its users, lets
 * one be chosen and then builds a pad for that user. In the PIN dialog and the administrator
 * screen, a check that returns normally means acceptance, while one that throws leaves the pad
 * open with a message. A separate pair of fields takes a new PIN twice and validates it.
 */
#include "apps/core/cash/widgets/pin_pad.h"

#include "apps/core/cash/widgets/cash_widgets.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/responsive/flow_layout.h"
#include "core/components/theme/tone.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cash/cash_auth_service.h"
#include "core/services/management/cash/pin_policy.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kordavel {

QString fullNameOf(const CashUser& user) {
    return user.firstName + QLatin1Char(' ') + user.lastName;
}

// An empty name adds nothing, since left(1) of an empty string is empty: "ana" and "berg" give
// "AB", "ana" alone gives "A".
QString initialsOf(const CashUser& user) {
    return (user.firstName.left(1) + user.lastName.left(1)).toUpper();
}

// ---- PinPad ----

PinPad::PinPad(QString title, QString subtitle, Submit check, QWidget* parent)
    : QWidget(parent), _submit(std::move(check)) {
    setObjectName(QStringLiteral("pinPad"));
    // The pad itself takes the keyboard focus; its buttons refuse it, so a tap on a key does not
    // stop keyPressEvent() from receiving what is typed next.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    auto* heading = new PlainLabel(title);
    heading->setObjectName(QStringLiteral("pinPadTitle"));
    heading->setAlignment(Qt::AlignCenter);
    AppFonts::apply(heading, 20, QFont::Bold);
    column->addWidget(heading);
    auto* sub =
        new PlainLabel(subtitle.isEmpty() ? translate(QStringLiteral("cash.pin.enter")) : subtitle);
    sub->setObjectName(QStringLiteral("pinPadSubtitle"));
    sub->setAlignment(Qt::AlignCenter);
    sub->setWordWrap(true);
    QPalette muted = sub->palette();
    muted.setColor(QPalette::WindowText, AppColors::textSecondary());
    sub->setPalette(muted);
    column->addWidget(sub);
    _dots = new PlainLabel;
    _dots->setObjectName(QStringLiteral("pinPadDots"));
    _dots->setAlignment(Qt::AlignCenter);
    AppFonts::apply(_dots, 22);
    column->addWidget(_dots);
    _status = new PlainLabel;
    _status->setObjectName(QStringLiteral("pinPadError"));
    _status->setAlignment(Qt::AlignCenter);
    _status->setWordWrap(true);
    setTone(_status, Tone::danger);
    column->addWidget(_status);
    _spinner = new QProgressBar;
    // An empty range makes the bar run without a percentage, as the length of a check is unknown.
    _spinner->setRange(0, 0);
    _spinner->setMaximumHeight(6);
    _spinner->hide();
    column->addWidget(_spinner);

    // A keypad keeps its layout in every language: 1 2 3 on top, left to right, also when the
    // interface reads right to left.
    auto* keypad = new QWidget;
    keypad->setObjectName(QStringLiteral("pinKeypad"));
    keypad->setLayoutDirection(Qt::LeftToRight);
    auto* keys = new QGridLayout(keypad);
    keys->setContentsMargins(0, 0, 0, 0);
    const QString labels = QStringLiteral("123456789");
    for (int i = 0; i < 9; ++i) {
        const QChar digit = labels.at(i);
        auto* key = new QPushButton(QString(digit));
        key->setObjectName(QStringLiteral("pinKey%1").arg(digit));
        key->setAccessibleName(QString(digit));
        key->setFocusPolicy(Qt::NoFocus);
        key->setMinimumSize(64, 52);
        AppFonts::apply(key, 20, QFont::DemiBold);
        connect(key, &QPushButton::clicked, this, [this, digit] { typeDigit(digit); });
        // Row and column come from the index: the digit 6 has i = 5, so it lands in row 1, column
        // 2. The fourth row is filled by hand below with erase, 0 and confirm.
        keys->addWidget(key, i / 3, i % 3);
    }
    auto* eraseKey = new QPushButton(QStringLiteral("\u232b"));
    eraseKey->setObjectName(QStringLiteral("pinKeyErase"));
    eraseKey->setAccessibleName(translate(QStringLiteral("cash.pin.erase")));
    eraseKey->setFocusPolicy(Qt::NoFocus);
    eraseKey->setMinimumSize(64, 52);
    connect(eraseKey, &QPushButton::clicked, this, [this] { erase(); });
    keys->addWidget(eraseKey, 3, 0);
    auto* zero = new QPushButton(QStringLiteral("0"));
    zero->setObjectName(QStringLiteral("pinKey0"));
    zero->setAccessibleName(QStringLiteral("0"));
    zero->setFocusPolicy(Qt::NoFocus);
    zero->setMinimumSize(64, 52);
    AppFonts::apply(zero, 20, QFont::DemiBold);
    connect(zero, &QPushButton::clicked, this, [this] { typeDigit(QLatin1Char('0')); });
    keys->addWidget(zero, 3, 1);
    _confirm = new QPushButton(QStringLiteral("\u2713"));
    _confirm->setObjectName(QStringLiteral("pinKeyConfirm"));
    _confirm->setAccessibleName(translate(QStringLiteral("cash.common.confirm")));
    _confirm->setFocusPolicy(Qt::NoFocus);
    _confirm->setMinimumSize(64, 52);
    setTone(_confirm, Tone::success);
    connect(_confirm, &QPushButton::clicked, this, [this] { submit(); });
    keys->addWidget(_confirm, 3, 2);
    column->addWidget(keypad);
    // The labels are still blank here; this first drawing sets the hollow circles and disables
    // confirm until enough digits are typed.
    redraw();
}

QString PinPad::dotsLabel() const {
    return translate(QStringLiteral("cash.pin.entered"),
                     {{QStringLiteral("count"), QString::number(_digits.size())}});
}

// Digits are ignored while a check runs and once kMaxDigits is reached. An accepted digit also
// clears the message of the last refusal, so that text stays readable until the user starts again.
void PinPad::typeDigit(QChar digit) {
    if (_busy || _digits.size() >= kMaxDigits) return;
    _digits.append(digit);
    _error.clear();
    redraw();
}

// The error needs no clearing here: it is set together with emptying the digits, so any digit
// there is to erase was typed afterwards and has already cleared it.
void PinPad::erase() {
    if (_busy || _digits.isEmpty()) return;
    _digits.chop(1);
    redraw();
}

namespace {

// What a check of a PIN gave: its message, or the failure it was refused with. The failure is
// caught here, so that a refused PIN (the user's mistake) is not logged as a program error.
struct PinChecked {
    // Empty when the check has nothing to say; otherwise the text to show under the dots.
    std::optional<QString> message;
    // Null when the check ended without throwing.
    std::exception_ptr failure;
};

// Both parameters are taken by value so that they live in this coroutine's frame. The check is
// often a lambda that is itself a coroutine and reads its captures through the lambda object, so
// `run` must outlive every suspension of it.
QCoro::Task<PinChecked> checkPin(PinPad::Submit run, QString pin) {
    PinChecked checked;
    try {
        checked.message = co_await run(std::move(pin));
    } catch (...) {
        checked.failure = std::current_exception();
    }
    co_return checked;
}

}  // namespace

// Enter on the keyboard comes here without passing the confirm button, so the minimum length is
// tested again instead of relying on the button being disabled.
void PinPad::submit() {
    if (_busy || _digits.size() < kMinDigits) return;
    // Set before the check starts, so that a second tap or Enter, further digits and erasing are
    // ignored until the result handler resets it.
    _busy = true;
    redraw();
    const QString pin = _digits;
    Submit run = _submit;
    startDetached(
        this, checkPin(std::move(run), pin), QStringLiteral("Checking a PIN"),
        [this](Outcome<PinChecked> outcome) {
            _busy = false;
            // The digits go after every outcome, accepted or refused, so a new attempt starts from
            // an empty pad.
            _digits.clear();
            // checkPin() turns whatever the check throws into a value, so a refused PIN does not
            // come through this branch; it arrives below as `checked.failure`.
            if (!outcome.ok()) {
                _error =
                    kordavel::errorText(outcome.failure(), QStringLiteral("Cash"), kCashFailureKey);
            } else {
                const PinChecked checked = std::move(outcome).value();
                // A thrown refusal wins over a message; with neither, the error becomes empty and
                // the status line shows nothing.
                _error = checked.failure
                             ? refusalText(checked.failure, QStringLiteral("A PIN was refused"),
                                           kCashFailureKey)
                             : checked.message.value_or(QString());
            }
            redraw();
        });
}

// Only the characters 0 to 9 count as digits, judged by the typed text and not the key code, so
// the number row and the numeric keypad act alike. Keys the pad has no use for go to the base
// class, which lets a parent widget handle them.
void PinPad::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const bool digit =
        text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9');
    const bool eraseKey = event->key() == Qt::Key_Backspace;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!digit && !eraseKey && !enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted before the repeat test, so that the repeats of a held key are swallowed here and do
    // not travel on to the parent.
    event->accept();
    // A held key counts once.
    if (event->isAutoRepeat()) return;
    if (digit)
        typeDigit(text.at(0));
    else if (eraseKey)
        erase();
    else
        submit();
}

void PinPad::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus is taken on the first show only; showing the pad again later does not pull it away
    // from another widget.
    if (!_focused) {
        _focused = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void PinPad::redraw() {
    // At least kMinDigits circles are drawn, which tells the user how many digits are needed. Were
    // that minimum 4, two digits would give two filled and two hollow circles, and five digits
    // five filled ones.
    const int shown = std::max<int>(kMinDigits, _digits.size());
    QString dots;
    for (int i = 0; i < shown; ++i) {
        if (i) dots.append(QLatin1Char(' '));
        dots.append(i < _digits.size() ? QChar(0x25CF) : QChar(0x25CB));
    }
    _dots->setText(dots);
    // The circles mean little when read aloud, so assistive tools get the number of digits
    // entered, without the digits themselves.
    _dots->setAccessibleName(dotsLabel());
    _spinner->setVisible(_busy);
    _status->setText(_busy ? QString() : _error);
    // This depends on the length alone, so the button stays enabled during a check; submit() then
    // ignores the tap because of `_busy`.
    _confirm->setEnabled(_digits.size() >= kMinDigits);
}

// ---- profiles ----

ProfileGrid::ProfileGrid(QList<CashUser> users, std::function<void(const CashUser&)> pick,
                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("profileGrid"));
    if (users.isEmpty()) {
        auto* column = new QVBoxLayout(this);
        auto* none = new PlainLabel(translate(QStringLiteral("cash.profiles.none")));
        none->setObjectName(QStringLiteral("profilesNone"));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
        // Leaves before the flow layout is made, as a widget can hold only one layout.
        return;
    }
    auto* flow = new FlowLayout(this, 12, 12);
    flow->setJustify(FlowLayout::Justify::center);
    for (const CashUser& user : users) {
        auto* card = new QPushButton;
        card->setObjectName(QStringLiteral("profile_") + user.code);
        card->setAccessibleName(fullNameOf(user));
        card->setMinimumSize(150, 110);
        card->setText(initialsOf(user) + QLatin1Char('\n') + fullNameOf(user) + QLatin1Char('\n') +
                      user.code);
        // The click comes long after this constructor has returned and `users` is gone, so the
        // handler keeps its own copy of the user.
        const CashUser chosen = user;
        connect(card, &QPushButton::clicked, this, [pick, chosen] { pick(chosen); });
        flow->addWidget(card);
    }
}

// A single user is returned at once without a dialog. An empty list still opens it, with the
// grid's "none" line and Cancel as the way out. The result is nullopt unless a card was pressed.
QCoro::Task<std::optional<CashUser>> pickProfile(QWidget* context, QString title,
                                                 QList<CashUser> users) {
    if (users.size() == 1) co_return users.first();
    auto* dialog = new AppDialog(context, plainText(title));
    dialog->setObjectName(QStringLiteral("profilePickerDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Shared between the card handler and this coroutine, so the choice outlives the dialog, which
    // deletes itself on closing.
    auto chosen = std::make_shared<std::optional<CashUser>>();
    QPointer<AppDialog> guard = dialog;
    auto* grid = new ProfileGrid(users, [chosen, guard](const CashUser& user) {
        *chosen = user;
        // The choice is stored before finishing, because the coroutine reads it as soon as it sees
        // Accepted.
        if (guard) guard->finish(QDialog::Accepted);
    });
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(grid);
    scroll->setMaximumWidth(560);
    scroll->setMinimumWidth(360);
    dialog->setContent(scroll);
    dialog->addButton({.objectName = QStringLiteral("profilePickerCancel"),
                       .label = trText(QStringLiteral("cash.common.cancel")),
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); },
                       .isCancel = true});
    dialog->open();
    // From here on the dialog may already be deleted; only the result code and the shared choice
    // are read.
    const int result = co_await closed(dialog);
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return *chosen;
}

namespace detail {

// Gives true once `run` has ended without throwing, and false on Cancel. When `run` throws, the
// line that finishes the dialog is skipped and the pad shows the refusal, so the user can try
// again in the same dialog.
QCoro::Task<bool> pinDialog(QWidget* context, QString title, QString subtitle,
                            std::function<QCoro::Task<void>(QString pin)> run) {
    // Only Cancel closes it: a tap outside or Escape does not.
    auto* dialog = new AppDialog(context, {}, false);
    dialog->setObjectName(QStringLiteral("pinDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<AppDialog> guard = dialog;
    auto* pad = new PinPad(title, subtitle,
                           [run, guard](QString pin) -> QCoro::Task<std::optional<QString>> {
                               co_await run(std::move(pin));
                               // Cancel stays usable while a check runs, so the dialog may be gone
                               // by the time `run` ends.
                               if (guard) guard->finish(QDialog::Accepted);
                               co_return std::nullopt;
                           });
    dialog->setContent(pad);
    dialog->addButton({.objectName = QStringLiteral("pinDialogCancel"),
                       .label = trText(QStringLiteral("cash.common.cancel")),
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); }});
    dialog->open();
    pad->setFocus();
    const int result = co_await closed(dialog);
    co_return result == QDialog::Accepted;
}

}  // namespace detail

// ---- PinFields ----

PinFields::PinFields(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Each call appends a caption and its field to the column, so the order of the calls and of
    // the labels added between them is the order on screen.
    auto makeField = [&](const char* key, const char* name) {
        column->addWidget(new PlainLabel(translate(QString::fromLatin1(key))));
        auto* field = new QLineEdit;
        field->setObjectName(QString::fromLatin1(name));
        field->setAccessibleName(translate(QString::fromLatin1(key)));
        field->setEchoMode(QLineEdit::Password);
        field->setMaxLength(8);
        // Keeps anything but digits out, pasted text included. It also accepts an empty or short
        // entry, which is left to validate().
        field->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,8}")), field));
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        column->addWidget(field);
        return field;
    };
    _pin = makeField("cash.pin.new", "pinNew");
    auto* policy = new PlainLabel(translate(QStringLiteral("cash.pin.policy")));
    policy->setWordWrap(true);
    column->addWidget(policy);
    _pinError = new PlainLabel;
    _pinError->setObjectName(QStringLiteral("pinNewError"));
    setTone(_pinError, Tone::danger);
    _pinError->hide();
    column->addWidget(_pinError);
    _confirm = makeField("cash.pin.confirm", "pinConfirm");
    _confirmError = new PlainLabel;
    _confirmError->setObjectName(QStringLiteral("pinConfirmError"));
    setTone(_confirmError, Tone::danger);
    _confirmError->hide();
    column->addWidget(_confirmError);
}

// Both tests run every time, so both errors can show at once and a corrected one disappears. Two
// empty fields count as equal; whether an empty PIN passes is decided by pinPolicyError() alone.
bool PinFields::validate() {
    const std::optional<QString> code = pinPolicyError(_pin->text());
    _pinError->setVisible(code.has_value());
    // The policy returns a code, not a text; the code completes the translation key, in the same
    // "cash.err." group as the mismatch below.
    if (code) _pinError->setText(translate(QStringLiteral("cash.err.") + *code));
    const bool same = _confirm->text() == _pin->text();
    _confirmError->setVisible(!same);
    if (!same) _confirmError->setText(translate(QStringLiteral("cash.err.pin_mismatch")));
    return !code && same;
}

// ---- AdminPinScreen ----

AdminPinScreen::AdminPinScreen(CashAuthService& auth, QString companyName, QString titleKey,
                               QString messageKey, Check check, Success success, QWidget* footer,
                               QWidget* parent)
    : QWidget(parent), _check(std::move(check)), _success(std::move(success)) {
    setObjectName(QStringLiteral("adminPinScreen"));
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    scroll->setWidget(page);
    auto* centre = new QHBoxLayout(page);
    auto* holder = new QWidget;
    holder->setMaximumWidth(620);
    centre->addWidget(holder);
    auto* column = new QVBoxLayout(holder);
    auto* emblem = new IconView(AppIcon::person, 56, [] { return AppColors::primary(); });
    column->addWidget(emblem, 0, Qt::AlignHCenter);
    auto* heading = new PlainLabel;
    heading->setObjectName(QStringLiteral("adminPinTitle"));
    heading->setAlignment(Qt::AlignCenter);
    AppFonts::apply(heading, 24, QFont::Bold);
    column->addWidget(heading);
    if (!companyName.isEmpty()) {
        auto* company = new PlainLabel(companyName);
        company->setAlignment(Qt::AlignCenter);
        column->addWidget(company);
    }
    auto* text = new PlainLabel;
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    // Holds the one part that changes, namely progress bar, cards or pad; redraw() swaps it while
    // the heading and the texts around it stay.
    _slot = new QVBoxLayout;
    column->addLayout(_slot);
    auto* forgotten = new PlainLabel;
    forgotten->setWordWrap(true);
    forgotten->setAlignment(Qt::AlignCenter);
    QPalette muted = forgotten->palette();
    muted.setColor(QPalette::WindowText, AppColors::textMuted());
    forgotten->setPalette(muted);
    column->addWidget(forgotten);
    if (footer) column->addWidget(footer, 0, Qt::AlignHCenter);
    column->addStretch();
    // Captures the labels and keys by value, since it runs again at each change of language, after
    // the constructor's arguments are gone.
    auto name = [heading, text, forgotten, titleKey, messageKey] {
        heading->setText(translate(titleKey));
        text->setText(translate(messageKey));
        forgotten->setText(translate(QStringLiteral("cash.unlock.forgotten")));
    };
    name();
    // The pad and its buttons are made in the new language; the chosen administrator stays.
    followLanguage(this, [this, name] {
        name();
        // The whole content is rebuilt, so digits typed so far are lost with the old pad.
        redraw();
    });
    // No administrators are known yet, so this shows the progress bar until the read below ends.
    redraw();
    const std::optional<CashRole> admins = CashRole::admin;
    startDetached(this, auth.activeUsers(admins), QStringLiteral("Reading the administrators"),
                  [this](Outcome<QList<CashUser>> outcome) {
                      // A failed read is stored as an empty list, which ends the progress bar and
                      // shows the grid's "none" line. An unset `_admins` means only that the read
                      // is still running.
                      _admins = outcome.ok() ? std::move(outcome).value() : QList<CashUser>();
                      // With one administrator there is nothing to choose, so the screen goes
                      // straight to the pad.
                      if (_admins->size() == 1) _chosen = _admins->first();
                      redraw();
                  });
}

// Derives the content from two members: no `_admins` gives the progress bar, no `_chosen` the
// cards, and otherwise the pad. Callers change those members first and then redraw; each branch
// sets `_content` anew, so it does not keep pointing at the widget being deleted.
void AdminPinScreen::redraw() {
    if (_content) {
        _slot->removeWidget(_content);
        _content->deleteLater();
    }
    if (!_admins) {
        auto* busy = new QProgressBar;
        busy->setRange(0, 0);
        busy->setObjectName(QStringLiteral("adminPinLoading"));
        _content = busy;
    } else if (!_chosen) {
        _content = new ProfileGrid(*_admins, [this](const CashUser& user) {
            _chosen = user;
            // Queued, so that the card's click handler has returned before the grid holding that
            // card is replaced.
            QMetaObject::invokeMethod(
                this, [this] { redraw(); }, Qt::QueuedConnection);
        });
    } else {
        auto* card = new QFrame;
        card->setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(card);
        const CashUser admin = *_chosen;
        // The check, the user and a guarded pointer are copied into the pad's lambda, so a check
        // still running does not reach into a screen that has been closed.
        Check check = _check;
        QPointer<AdminPinScreen> guard = this;
        auto* pad =
            new PinPad(fullNameOf(admin), translate(QStringLiteral("cash.pin.enter_admin")),
                       [check, admin, guard](QString pin) -> QCoro::Task<std::optional<QString>> {
                           co_await check(admin, std::move(pin));
                           // Reached only when the check did not throw; a refusal goes to the pad,
                           // which shows it and waits for another try.
                           if (guard) guard->_success();
                           co_return std::nullopt;
                       });
        column->addWidget(pad);
        // Offered only when there is someone else to switch to; clearing `_chosen` brings the
        // cards back at the next redraw.
        if (_admins->size() > 1) {
            auto* other = new QPushButton(translate(QStringLiteral("cash.unlock.other_admin")));
            other->setObjectName(QStringLiteral("adminPinOther"));
            other->setProperty("variant", "text");
            connect(other, &QPushButton::clicked, this, [this] {
                _chosen.reset();
                QMetaObject::invokeMethod(
                    this, [this] { redraw(); }, Qt::QueuedConnection);
            });
            column->addWidget(other, 0, Qt::AlignHCenter);
        }
        _content = card;
        pad->setFocus();
    }
    _slot->addWidget(_content);
}

}  // namespace kordavel
