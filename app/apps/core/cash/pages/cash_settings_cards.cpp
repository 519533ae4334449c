/*
 * Builds three cards for the cash settings: the shared rules, the actor's own PIN, and the switch
 * of this device to till mode. Writes run as detached coroutines that pass a named action to
 * runCash and reach their success steps only when it returns true. The rules card first shows a
 * busy bar, and its fields exist only once the settings have been read, so typed() has to cope
 * with the time before that. The till card's view is rebuilt from each register list it receives,
 * and the selection is carried from one build to the next in _chosen.
 */
#include "apps/core/cash/pages/cash_settings_cards.h"

#include "apps/core/cash/pages/views/cash_admin_parts.h"
#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/cash/widgets/live_data.h"
#include "apps/core/cash/widgets/pin_pad.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/responsive/flow_layout.h"
#include "core/components/routing/router_location.h"
#include "core/components/screen/confirmation.h"
#include "core/components/theme/tone.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/models/enums/enum_support.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_auth_service.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_station_service.h"
#include "core/services/management/tax_service/stamp_duty.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <functional>

namespace kordavel {

namespace {

// Text that does not parse as an int becomes 0 instead of an error. " 15 " gives 15 because of the
// trim, while "", "1.5" and a number too large for an int all give 0.
int wholeNumberOf(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// The box comes back without a parent, so the caller has to add it to a layout, which then gives
// it an owner.
QCheckBox* settingSwitch(const QString& name, const QString& label) {
    auto* box = new QCheckBox(label);
    box->setObjectName(name);
    box->setAccessibleName(label);
    return box;
}

// The key is put together from the enum's name, so renaming a RegisterStatus value also changes
// the translation key that is looked up.
QString statusText(RegisterStatus status) {
    return translate(QStringLiteral("cash.enum.register.") + enumName(status));
}

}  // namespace

// ---- CashRulesCard ----

CashRulesCard::CashRulesCard(ScreenServices& services, CashActor actor, QWidget* parent)
    : QWidget(parent), _services(services), _actor(std::move(actor)) {
    setObjectName(QStringLiteral("cashRulesCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _card = new SectionCard(translate(QStringLiteral("cash.settings.rules")));
    column->addWidget(_card);
    _progress = new QProgressBar;
    _progress->setObjectName(QStringLiteral("rulesProgress"));
    // A range from 0 to 0 turns the bar into a busy indicator, since the read has no measurable
    // progress.
    _progress->setRange(0, 0);
    _progress->setMaximumHeight(4);
    _progress->setTextVisible(false);
    _card->body()->addWidget(_progress);
    CashStationService& station = services.cash.services().station();
    startDetached(
        this, [&station]() { return station.settings(); }, QStringLiteral("Reading the cash rules"),
        [this](Outcome<CashSettingsData> read) {
            // fill() runs for a failed read too, with default settings, so the busy bar is taken
            // away in both cases.
            fill(read.ok() ? read.value() : CashSettingsData{});
        });
}

// Turns the settings into the form, adding every widget to the card's body in display order. It is
// meant to run once: it removes nothing, so a second call would add a second set of fields below
// the first.
void CashRulesCard::fill(const CashSettingsData& settings) {
    // Kept as the base that typed() starts from, so values without a widget survive a save.
    _loaded = settings;
    _progress->hide();
    auto* numbers = new QWidget;
    auto* flow = new FlowLayout(numbers, 12, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // Makes one number field, places it in the flow and returns it, so that the pointer can be
    // kept for typed(). The lambda captures by reference and is therefore used only inside fill().
    auto number = [&](const char* name, const char* key, int value) {
        auto* field =
            new CashTextField(QString::fromLatin1(name), translate(QString::fromLatin1(key)));
        // The hint only steers on-screen keyboards. Letters can still be typed or pasted, which is
        // why typed() reads the text through wholeNumberOf().
        field->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
        field->edit()->setText(QString::number(value));
        field->setMinimumWidth(240);
        flow->addWidget(field);
        return field;
    };
    _attempts = number("rulesAttempts", "cash.settings.max_attempts", settings.pinMaxAttempts);
    _lock = number("rulesLock", "cash.settings.lock_minutes", settings.pinLockMinutes);
    _overdue =
        number("rulesOverdue", "cash.settings.overdue_minutes", settings.transferOverdueMinutes);
    _card->body()->addWidget(numbers);
    _gapComment = settingSwitch(QStringLiteral("rulesGapComment"),
                                translate(QStringLiteral("cash.settings.gap_comment")));
    _gapComment->setChecked(settings.gapCommentRequired);
    _card->body()->addWidget(_gapComment);
    // The switch is made only if stamp duty is enabled at the moment the form is built. Otherwise
    // _stampDuty stays null, and every reader of it has to test for that.
    if (StampDuty::enabledAt(_services.seams.clock.now())) {
        _stampDuty = settingSwitch(QStringLiteral("rulesStampDuty"),
                                   translate(QStringLiteral("cash.settings.stamp_duty")));
        _stampDuty->setChecked(settings.saleStampDuty);
        _card->body()->addWidget(_stampDuty);
        _card->body()->addWidget(
            mutedLabel(translate(QStringLiteral("cash.settings.stamp_duty_help")), true));
    }
    _delivery = settingSwitch(QStringLiteral("rulesDelivery"),
                              translate(QStringLiteral("cash.settings.delivery")));
    _delivery->setAccessibleName(translate(QStringLiteral("cash.settings.delivery")));
    _delivery->setChecked(settings.saleDelivery);
    _card->body()->addWidget(_delivery);
    _card->body()->addWidget(
        mutedLabel(translate(QStringLiteral("cash.settings.delivery_help")), true));
    auto* button = new QPushButton(translate(QStringLiteral("cash.common.save")));
    button->setObjectName(QStringLiteral("rulesSave"));
    connect(button, &QPushButton::clicked, this, [this] { save(); });
    _card->body()->addWidget(button, 0, Qt::AlignRight);
}

// Starts from a copy of the settings read and overwrites what the form can change. With 5 attempts
// and 10 lock minutes read, typing "3" and emptying the second field gives 3 and 0.
CashSettingsData CashRulesCard::typed() const {
    CashSettingsData data = _loaded.value_or(CashSettingsData{});
    // _attempts is null until fill() has run. fill() creates the other fields in the same call, so
    // this one test covers them all except the stamp duty switch.
    if (!_attempts) return data;
    data.pinMaxAttempts = wholeNumberOf(_attempts->text());
    data.pinLockMinutes = wholeNumberOf(_lock->text());
    data.transferOverdueMinutes = wholeNumberOf(_overdue->text());
    data.gapCommentRequired = _gapComment->isChecked();
    // Without the switch the value read stays as it is: a stored true is saved as true again.
    if (_stampDuty) data.saleStampDuty = _stampDuty->isChecked();
    data.saleDelivery = _delivery->isChecked();
    return data;
}

// Takes the actor and the typed settings as copies before the task starts, so later edits in the
// form do not change a save that is under way. The coroutine uses no member of the card and can
// finish after the card is gone.
void CashRulesCard::save() {
    CashStationService& station = _services.cash.services().station();
    const CashActor actor = _actor;
    const CashSettingsData data = typed();
    startDetached(
        [&station, actor, data]() -> QCoro::Task<void> {
            // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
            const std::function<QCoro::Task<void>()> cashAction1 = [&station, actor, data]() {
                return station.saveSettings(actor, data);
            };
            // The action is a local of this coroutine, so it and its captures stay alive while the
            // save is awaited. The success message depends on the result.
            const bool saved = co_await runCash(cashAction1);
            if (saved)
                UIHelper::showSuccessSnackBar(translate(QStringLiteral("cash.settings.saved")));
        },
        QStringLiteral("Saving the cash rules"));
}

// ---- CashOwnPinCard ----

CashOwnPinCard::CashOwnPinCard(ScreenServices& services, CashActor actor, QWidget* parent)
    : QWidget(parent), _services(services), _actor(std::move(actor)) {
    setObjectName(QStringLiteral("cashOwnPinCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* card = new SectionCard(translate(QStringLiteral("cash.settings.own_pin")));
    column->addWidget(card);
    card->body()->addWidget(
        mutedLabel(translate(QStringLiteral("cash.settings.own_pin_help")), true));
    card->body()->addWidget(new PlainLabel(translate(QStringLiteral("cash.pin.current"))));
    _current = new QLineEdit;
    _current->setObjectName(QStringLiteral("pinCurrent"));
    _current->setAccessibleName(translate(QStringLiteral("cash.pin.current")));
    _current->setEchoMode(QLineEdit::Password);
    _current->setMaxLength(8);
    // The validator is owned by the field and goes with it. Its pattern accepts zero digits so
    // that the field can be emptied while typing; save() tests for the empty case.
    _current->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,8}")), _current));
    _current->setInputMethodHints(Qt::ImhDigitsOnly);
    card->body()->addWidget(_current);
    // The message gets its text once and starts hidden. From then on save() only switches its
    // visibility.
    _currentError = new PlainLabel(translate(QStringLiteral("cash.err.pin_format")));
    _currentError->setObjectName(QStringLiteral("pinCurrentError"));
    setTone(_currentError, Tone::danger);
    _currentError->hide();
    card->body()->addWidget(_currentError);
    _pins = new PinFields;
    card->body()->addWidget(_pins);
    auto* button = new QPushButton(translate(QStringLiteral("cash.common.save")));
    button->setObjectName(QStringLiteral("ownPinSave"));
    connect(button, &QPushButton::clicked, this, [this] { save(); });
    card->body()->addWidget(button, 0, Qt::AlignRight);
}

// Checks the entries, copies them, and lets a detached task change the PIN. The widgets are
// touched again only after success, to empty them.
void CashOwnPinCard::save() {
    const bool current = !_current->text().isEmpty();
    // Set on every attempt, so a message left from an earlier click disappears once the field has
    // content.
    _currentError->setVisible(!current);
    // validate() stands first so that the && cannot skip it when the current PIN is missing. One
    // click therefore checks both the new PIN fields and the current one.
    if (!(_pins->validate() && current)) return;
    CashAuthService& auth = _services.cash.services().auth();
    const QString user = _actor.userId();
    const QString old = _current->text();
    const QString pin = _pins->pin()->text();
    // The task can outlast the card. A QPointer turns null when its field is deleted, so the loop
    // after the await can tell which fields still exist.
    QPointer<QLineEdit> fields[] = {_current, _pins->pin(), _pins->confirmation()};
    std::vector<QPointer<QLineEdit>> clear(std::begin(fields), std::end(fields));
    startDetached(
        [&auth, user, old, pin, clear]() -> QCoro::Task<void> {
            // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
            const std::function<QCoro::Task<void>()> cashAction2 = [&auth, user, old, pin]() {
                return auth.changeOwnPin(user, old, pin);
            };
            const bool changed = co_await runCash(cashAction2);
            // After a failure the entries are left in place, so they can be corrected and sent
            // again.
            if (!changed) co_return;
            for (const QPointer<QLineEdit>& field : clear)
                if (field) field->clear();
            UIHelper::showSuccessSnackBar(translate(QStringLiteral("cash.settings.pin_changed")));
        },
        QStringLiteral("Changing the own PIN"));
}

// ---- CashTillModeCard ----

CashTillModeCard::CashTillModeCard(ScreenServices& services, RouterLocation& router,
                                   CashActor actor, QWidget* parent)
    : QWidget(parent), _services(services), _router(router), _actor(std::move(actor)) {
    setObjectName(QStringLiteral("cashTillModeCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* card = new SectionCard(translate(QStringLiteral("cash.settings.till_mode")));
    column->addWidget(card);
    CashRegisterService& registers = services.cash.services().registers();
    // The first function reads the registers, the second turns a list into the view. The reader
    // holds just the service, while the builder needs the card because build() keeps the choice in
    // it.
    card->body()->addWidget(new LiveData<QList<CashRegister>>(
        services, [&registers]() { return registers.registers(false); },
        [this](const QList<CashRegister>& list) { return build(list); }));
}

// Filters the registers down to those this device may use, settles which one is selected, and
// returns a new view. Apart from that view, the only thing it changes is _chosen.
QWidget* CashTillModeCard::build(const QList<CashRegister>& registers) {
    const std::optional<CashStation> station = _services.cash.station();
    // Without a station the id is empty, so only registers bound to no device pass the filter
    // below.
    const QString device = station ? station->deviceId : QString();
    QList<CashRegister> free;
    // On device "A", registers bound to nothing, to "A" and to "B" leave the first two.
    for (const CashRegister& r : registers)
        if (!r.deviceId || r.deviceId->isEmpty() || *r.deviceId == device) free.append(r);
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    if (free.isEmpty()) {
        // Drops an earlier selection, so that chosen() does not go on naming a register that is no
        // longer offered.
        _chosen.reset();
        // "Used elsewhere" only when there are registers and every one is.
        const bool none = registers.isEmpty();
        QLabel* message =
            mutedLabel(translate(none ? QStringLiteral("cash.settings.no_register")
                                      : QStringLiteral("cash.settings.no_free_register")),
                       true, 14);
        message->setObjectName(none ? QStringLiteral("tillModeNoRegister")
                                    : QStringLiteral("tillModeNoFree"));
        column->addWidget(message);
        return view;
    }
    // An absent id counts as not free, so callers can pass an empty optional without a test of
    // their own.
    auto isFree = [&free](const std::optional<QString>& id) {
        return id && std::any_of(free.cbegin(), free.cend(),
                                 [&id](const CashRegister& r) { return r.uuid == *id; });
    };
    // Prefers the earlier selection, then the station's till register, then the first free one.
    // With R1 and R2 free, an earlier choice R3 and till register R2, the result is R2; without a
    // till register it is R1. front() needs a filled list, which the early return above ensures.
    if (!isFree(_chosen)) {
        const std::optional<QString> till = station ? station->tillRegisterId : std::nullopt;
        _chosen = isFree(till) ? till : std::optional<QString>(free.front().uuid);
    }
    column->addWidget(mutedLabel(translate(QStringLiteral("cash.settings.till_help")), true, 13));
    column->addWidget(new PlainLabel(translate(QStringLiteral("cash.settings.till_register"))));
    auto* choice = new QComboBox;
    choice->setObjectName(QStringLiteral("tillModeRegister"));
    choice->setAccessibleName(translate(QStringLiteral("cash.settings.till_register")));
    // The uuid travels as item data, so a selection is mapped back by identity and not by its
    // position or its translated text.
    for (const CashRegister& r : free)
        choice->addItem(
            r.code + QStringLiteral(" · ") + r.name + QStringLiteral(" — ") + statusText(r.status),
            r.uuid);
    // findData() has a match here, because the step above made sure that _chosen is one of the
    // free registers.
    choice->setCurrentIndex(choice->findData(*_chosen));
    // activated fires only when the user picks an entry, not on setCurrentIndex(), so _chosen
    // changes here by user action alone.
    connect(choice, &QComboBox::activated, this,
            [this, choice](int index) { _chosen = choice->itemData(index).toString(); });
    column->addWidget(choice);
    QPushButton* go = bigButton(QStringLiteral("tillModeSwitch"),
                                translate(QStringLiteral("cash.settings.to_till")));
    leadingIcon(go, AppIcon::storefront);
    go->setEnabled(_chosen.has_value());
    // The list is local to build(), so the handler keeps its own copy. _chosen is read at the
    // click, which makes the latest selection count.
    connect(go, &QPushButton::clicked, this, [this, free] {
        for (const CashRegister& r : free)
            if (_chosen && r.uuid == *_chosen) return switchTo(r);
    });
    column->addWidget(go, 0, Qt::AlignLeft);
    return view;
}

// Looks up the active session, asks for confirmation, switches the station, forgets the sign-ins
// and then opens the till, in that order. The register is copied into the task, because the
// reference points into a list held by a view that may be replaced meanwhile.
void CashTillModeCard::switchTo(const CashRegister& chosen) {
    CashAppState& cash = _services.cash;
    RouterLocation& router = _router;
    const CashActor actor = _actor;
    QPointer<CashTillModeCard> guard = this;
    startDetached(
        [&cash, &router, actor, chosen, guard]() -> QCoro::Task<void> {
            CashServices& services = cash.services();
            const std::optional<CashSession> session =
                co_await services.registers().activeSession(chosen.uuid);
            // The card may have been deleted during the read. Then there is nothing left to ask
            // on, and the task ends before anything was changed.
            if (!guard) co_return;
            const QString label = chosen.code + QStringLiteral(" · ") + chosen.name;
            QStringList paragraphs{
                translate(QStringLiteral("cash.settings.till_confirm"),
                          {{QStringLiteral("register"), label}}),
                translate(QStringLiteral("cash.settings.till_state"),
                          {{QStringLiteral("status"), statusText(chosen.status)}})};
            // This paragraph appears only if the register has an active session, and it names that
            // session's cashier. The message thus has three or four paragraphs.
            if (session)
                paragraphs << translate(QStringLiteral("cash.settings.till_session_kept"),
                                        {{QStringLiteral("name"), session->cashierName}});
            paragraphs << translate(QStringLiteral("cash.settings.till_back"));
            const QString title = translate(QStringLiteral("cash.settings.to_till"));
            const ConfirmOptions options{.confirm = title};
            const QString message = paragraphs.join(QStringLiteral("\n\n"));
            Confirmation confirmedAsked = cashConfirmation(title, message, options);
            const bool confirmed = co_await kordavel::confirm(guard, std::move(confirmedAsked));
            if (!confirmed) co_return;
            const QString uuid = chosen.uuid;
            // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
            const std::function<QCoro::Task<void>()> cashAction3 = [&services, actor, uuid]() {
                return services.station().switchToTill(actor, uuid);
            };
            const bool switched = co_await runCash(cashAction3);
            // A failed switch stops here, with the sign-ins and the current page untouched.
            if (!switched) co_return;
            // Runs even if the card has gone, because the station is already in till mode by now.
            // Only the change of page depends on the guard.
            cash.forgetEveryone();
            if (guard) router.replaceLocation(QUrl(QStringLiteral("/till")));
        },
        QStringLiteral("Switching to till mode"));
}

}  // namespace kordavel
