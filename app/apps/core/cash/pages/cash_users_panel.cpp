/*
 * Lists the cash profiles and lets an administrator create, edit, lock out, restore or delete
 * them, reset a PIN and look through past sessions. Each list that LiveData reads is turned into a
 * page of rows, and a row's menu sends an action key and a copy of its user to a dispatcher. That
 * dispatcher opens a dialog or asks for confirmation inside a detached coroutine, and changes
 * reach the auth service through runCash. The keys offered by actionsFor() and those compared in
 * act() are plain strings that have to stay the same on both sides.
 */
#include "apps/core/cash/pages/cash_users_panel.h"

#include "apps/core/cash/pages/views/cash_admin_parts.h"
#include "apps/core/cash/pages/views/cash_dialogs.h"
#include "apps/core/cash/widgets/admin_widgets.h"
#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/cash/widgets/live_data.h"
#include "apps/core/cash/widgets/pin_pad.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/screen/confirmation.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/enums/enum_support.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_auth_service.h"
#include "core/services/management/cash/cash_report_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_store.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include <memory>

namespace kordavel {

namespace {

// Saves the QString conversion at each call. The key is read as Latin-1, which suits the plain
// ASCII literals used here.
QString tx(const char* key, QMap<QString, QString> args = {}) {
    return translate(QString::fromLatin1(key), args);
}

// Builds the key from the enum's name, so a new role needs a translation under the same prefix.
QString roleText(CashRole role) {
    return translate(QStringLiteral("cash.enum.role.") + enumName(role));
}

// Create (no user) or edit the names; one save at a time.
QCoro::Task<void> userDialog(QWidget* context, CashAuthService& auth, CashActor actor,
                             std::optional<CashUser> user) {
    // Made without a parent and handed over through the dialog's spec below, together with all the
    // fields placed in it.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* first = new CashTextField(QStringLiteral("userFirstName"), tx("cash.users.first_name"),
                                    nameRequired());
    auto* last = new CashTextField(QStringLiteral("userLastName"), tx("cash.users.last_name"),
                                   nameRequired());
    if (user) {
        first->edit()->setText(user->firstName);
        last->edit()->setText(user->lastName);
    }
    column->addWidget(first);
    column->addWidget(last);
    // Both stay null when a user is being edited, because role and PIN are asked for only at
    // creation. The lambdas below test them for that reason.
    QRadioButton* admin = nullptr;
    PinFields* pins = nullptr;
    if (!user) {
        auto* roles = new QWidget;
        auto* row = new QHBoxLayout(roles);
        row->setContentsMargins(0, 0, 0, 0);
        admin = new QRadioButton(roleText(CashRole::admin));
        admin->setObjectName(QStringLiteral("userRoleAdmin"));
        auto* cashier = new QRadioButton(roleText(CashRole::cashier));
        cashier->setObjectName(QStringLiteral("userRoleCashier"));
        // Cashier is the preset, so creating an administrator takes an explicit click.
        cashier->setChecked(true);
        // Makes the two buttons exclude each other. The group is a child of the row widget and is
        // deleted with it.
        auto* group = new QButtonGroup(roles);
        group->addButton(admin);
        group->addButton(cashier);
        row->addWidget(admin);
        row->addWidget(cashier);
        row->addStretch();
        column->addWidget(roles);
        pins = new PinFields;
        column->addWidget(pins);
        column->addWidget(mutedLabel(tx("cash.users.pin_given")));
    }
    // Shared, because the two lambdas below each hold their own captures and must still see the
    // same flag. A plain bool captured by value would leave validate() with a copy that stays
    // false.
    auto busy = std::make_shared<bool>(false);
    const std::optional<CashUser> edited = user;
    CashFormDialog spec{
        .objectName = QStringLiteral("userDialog"),
        .title = tx(user ? "cash.users.edit" : "cash.users.create"),
        .content = content,
        .confirm = tx("cash.common.save"),
        .validate =
            [busy, first, last, pins] {
                // While a save is still awaited, a further confirm is turned down here, so one
                // form cannot create two profiles.
                if (*busy) return false;
                // A single & on purpose: both names are validated even if the first one fails.
                // With && a missing first name would keep the last name from being checked.
                const bool names = first->validate() & last->validate();
                // Evaluated in a statement of its own, so the PIN is checked even when a name has
                // failed. Without PIN fields the check counts as passed.
                const bool pin = !pins || pins->validate();
                return names && pin;
            },
        .save = [&auth, actor, edited, first, last, admin, pins, busy]() -> QCoro::Task<bool> {
            *busy = true;
            // The texts are taken out of the widgets before the await, so the action works on its
            // own strings and does not depend on the fields.
            const QString f = first->text();
            const QString l = last->text();
            const QString pin = pins ? pins->pin()->text() : QString();
            // When editing, admin is null and this gives cashier. That has no effect on the user,
            // as the edit branch passes no role on.
            const CashRole role = admin && admin->isChecked() ? CashRole::admin : CashRole::cashier;
            // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
            const std::function<QCoro::Task<void>()> cashAction1 = [&auth, actor, edited, f, l, pin,
                                                                    role]() -> QCoro::Task<void> {
                // Editing sends only the uuid and the two names, and it ends without a message of
                // its own.
                if (edited) {
                    (void)co_await auth.updateUser(actor, edited->uuid, f, l);
                    co_return;
                }
                // The message needs the code of the new profile, which is known only from the
                // returned user. That is why it is shown inside the action, where the result is at
                // hand.
                const CashUser made = co_await auth.createUser(actor, f, l, pin, role);
                UIHelper::showSuccessSnackBar(
                    tx("cash.users.created", {{QStringLiteral("name"), fullName(made)},
                                              {QStringLiteral("code"), made.code}}));
            };
            // The flag is lowered once the result is in, whether it is true or false, so a failed
            // save can be tried again from the same form.
            const bool done = co_await runCash(cashAction1);
            *busy = false;
            // Tells the dialog whether the save went through.
            co_return done;
        }};
    first->edit()->setFocus();
    // The coroutine stays here until the dialog is done, which keeps the caller's task open for
    // the same time.
    co_await runFormDialog(context, std::move(spec));
}

// Asks for a new PIN for another profile. Unlike the own PIN card it does not ask for the current
// one; the request goes out under the acting administrator, with the user's uuid.
QCoro::Task<void> resetPinDialog(QWidget* context, CashAuthService& auth, CashActor actor,
                                 CashUser user) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(mutedLabel(tx("cash.users.reset_pin_help"), true, 13));
    auto* pins = new PinFields;
    column->addWidget(pins);
    // Name and id are copied out so that the lambdas hold two strings and not the whole user.
    const QString name = fullName(user);
    const QString id = user.uuid;
    CashFormDialog spec{.objectName = QStringLiteral("resetPinDialog"),
                        .title = tx("cash.users.reset_pin_of", {{QStringLiteral("name"), name}}),
                        .content = content,
                        .confirm = tx("cash.common.save"),
                        .validate = [pins] { return pins->validate(); },
                        .save = [&auth, actor, id, pins]() -> QCoro::Task<bool> {
                            // Read when the save starts, not when the form is built, so it is the
                            // PIN as last typed.
                            const QString pin = pins->pin()->text();
                            // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
                            const std::function<QCoro::Task<void>()> cashAction2 =
                                [&auth, actor, id, pin]() { return auth.resetPin(actor, id, pin); };
                            co_return co_await runCash(cashAction2);
                        },
                        .saved =
                            [name] {
                                UIHelper::showSuccessSnackBar(tx("cash.users.pin_reset_done",
                                                                 {{QStringLiteral("name"), name}}));
                            }};
    co_await runFormDialog(context, std::move(spec));
}

// Shows a user's sessions in a dialog that reads them itself through LiveData. Nothing is changed
// here, so there is no save step and no runCash.
QCoro::Task<void> historyDialog(QWidget* context, ScreenServices& services, CashActor actor,
                                CashUser user) {
    CashReportService& reports = services.cash.services().reports();
    CashAppState& state = services.cash;
    auto* dialog = new AppDialog(
        context,
        plainText(tx("cash.users.history_of", {{QStringLiteral("name"), fullName(user)}})));
    dialog->setObjectName(QStringLiteral("userHistoryDialog"));
    // The dialog deletes itself once closed, so nothing may use the pointer after the final await.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->resize(560, 480);
    const QString id = user.uuid;
    // The reader works on copies of the actor and the id. The view holds a reference to the cash
    // state, from which it takes the currency when it draws the amounts.
    dialog->setContent(new LiveData<QList<CashSession>>(
        services, [&reports, actor, id]() { return reports.userSessions(actor, id); },
        [&state](const QList<CashSession>& sessions) -> QWidget* {
            // An empty history gets a centred message in place of an empty scroll area.
            if (sessions.isEmpty()) {
                QLabel* none = mutedLabel(tx("cash.users.no_session"), true, 14);
                none->setObjectName(QStringLiteral("userNoSession"));
                none->setAlignment(Qt::AlignCenter);
                return none;
            }
            auto* scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            auto* inner = new QWidget;
            auto* column = new QVBoxLayout(inner);
            for (const CashSession& s : sessions) {
                QList<QWidget*> trailing;
                // The amount is optional. A session without one gets a row with no trailing
                // widget, not an amount of zero.
                if (s.finalTheoretical)
                    trailing << new MoneyText(*s.finalTheoretical, state.currency(),
                                              {.size = 14, .weight = QFont::DemiBold});
                // The title joins reference and status, and the line below it joins the opening
                // and ending dates with an arrow.
                auto* row = new DenseRow(
                    nullptr,
                    s.reference + QStringLiteral(" · ") +
                        translate(QStringLiteral("cash.enum.session.") + enumName(s.status)),
                    cashDateOf(s.openedAt) + (u' ' + display::arrow() + u' ') +
                        cashDateOf(s.endedAt),
                    trailing);
                row->setObjectName(QStringLiteral("userSession_") + s.reference);
                column->addWidget(row);
            }
            // Takes up the spare height, so a short list stays at the top and its rows are not
            // pulled apart.
            column->addStretch();
            scroll->setWidget(inner);
            return scroll;
        }));
    dialog->addButton({.objectName = QStringLiteral("userHistoryClose"),
                       .label = trText(QStringLiteral("cash.common.close")),
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
                       .isCancel = true});
    // open() returns at once, so the coroutine has to wait for the close explicitly on the next
    // line.
    dialog->open();
    (void)co_await closed(dialog);
}

}  // namespace

// Each pair holds the key that act() compares and the label shown to the user. The actor's own row
// gets three entries, any other row five.
QList<QPair<QString, QString>> CashUsersPanel::actionsFor(const CashUser& user,
                                                          const CashActor& actor) {
    QList<QPair<QString, QString>> entries{{QStringLiteral("edit"), tx("cash.users.edit")},
                                           {QStringLiteral("pin"), tx("cash.users.reset_pin")},
                                           {QStringLiteral("history"), tx("cash.users.history")}};
    // Stops before the last two entries, so administrators are not offered to deactivate or delete
    // their own profile.
    if (user.uuid == actor.userId()) return entries;
    // One key serves both directions; only the label differs. act() works out the direction from
    // the same active flag.
    entries.append({QStringLiteral("toggle"),
                    tx(user.active ? "cash.users.deactivate" : "cash.users.activate")});
    entries.append({QStringLiteral("delete"), tx("cash.users.delete")});
    return entries;
}

CashUsersPanel::CashUsersPanel(ScreenServices& services, CashActor actor, QWidget* parent)
    : QWidget(parent), _services(services), _actor(std::move(actor)) {
    setObjectName(QStringLiteral("cashUsersPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    CashAuthService& auth = services.cash.services().auth();
    // Copied from the member, because the parameter was already moved into it by the initialiser
    // list. The reader then holds its own actor.
    const CashActor reader = _actor;
    column->addWidget(new LiveData<QList<CashUser>>(
        services, [&auth, reader]() { return auth.allUsers(reader); },
        [this](const QList<CashUser>& users) { return build(users); }));
}

// Builds a complete new page for each list: the header with the create button, then one card with
// a row per user. No state is kept between builds.
QWidget* CashUsersPanel::build(const QList<CashUser>& users) {
    auto* body = new PageBody(1100);
    auto* create = new QPushButton(tx("cash.users.create"));
    leadingIcon(create, AppIcon::add);
    create->setObjectName(QStringLiteral("usersCreate"));
    create->setAccessibleName(tx("cash.users.create"));
    CashAuthService& auth = _services.cash.services().auth();
    const CashActor actor = _actor;
    // Guards the dialog's parent: if the panel is deleted, the pointer becomes null and does not
    // dangle in the task.
    QPointer<QWidget> context = this;
    connect(create, &QPushButton::clicked, this, [&auth, actor, context] {
        // nullopt selects the create form of userDialog(), with the role choice and the PIN
        // fields.
        startDetached(
            [&auth, actor, context]() { return userDialog(context, auth, actor, std::nullopt); },
            QStringLiteral("Creating a cash profile"));
    });
    body->add(new AdminHeader(trText(QStringLiteral("cash.nav.cashiers")),
                              trText(QStringLiteral("cash.users.subtitle")), {create}));
    auto* card = new SectionCard(QString());
    card->setObjectName(QStringLiteral("usersCard"));
    // Taken once, so all rows are judged against the same instant.
    const QDateTime now = _services.seams.clock.now();
    for (qsizetype i = 0; i < users.size(); ++i) {
        const CashUser& u = users[i];
        // A line goes before every row but the first, so three users get two dividers and none at
        // the edges.
        if (i > 0) card->body()->addWidget(divider());
        const bool admin = u.role == CashRole::admin;
        const bool active = u.active;
        QLabel* badge = glyph(admin ? AppIcon::shield : AppIcon::person, [active] {
            return active ? AppColors::primary() : AppColors::textMuted();
        });
        QList<QWidget*> trailing;
        // The chip shows only while the end of the lock lies ahead. At 10:00 a lock until 10:05 is
        // shown, while one that ends at exactly 10:00 is not. A missing time means no chip.
        if (u.lockedUntil && *u.lockedUntil > now) {
            Pill* locked = statusChip(tx("cash.users.locked"), [] { return AppColors::danger(); });
            locked->setObjectName(QStringLiteral("userLocked"));
            trailing << locked;
        }
        // Every row has this chip, so a profile that is both active and locked shows two.
        Pill* state =
            active ? statusChip(tx("cash.users.active"), [] { return AppColors::success(); })
                   : statusChip(tx("cash.users.inactive"), [] { return AppColors::textMuted(); });
        state->setObjectName(QStringLiteral("userState"));
        trailing << state;
        // u refers to an element of the list passed in, but the menu's handlers run later. They
        // therefore capture this copy.
        const CashUser row = u;
        trailing << actionsMenuButton(
            QStringLiteral("userActions_") + u.code, tx("cash.registers.actions"),
            [row, actor] { return actionsFor(row, actor); },
            [this, row](const QString& value) { act(value, row); });
        // The second line reads as code, role and the date of the last PIN change, separated by
        // dots.
        auto* line =
            new DenseRow(badge, fullName(u),
                         QStringList{u.code, roleText(u.role),
                                     tx("cash.users.pin_changed",
                                        {{QStringLiteral("date"), cashDateOf(u.pinChangedAt)}})}
                             .join(QStringLiteral(" · ")),
                         trailing);
        line->setObjectName(QStringLiteral("userRow_") + u.code);
        AppFonts::apply(line->titleLabel(), 14, QFont::DemiBold);
        // An inactive profile is greyed in its title as well as in its icon and chip.
        if (!active) line->titleLabel()->setColour([] { return AppColors::textMuted(); });
        card->body()->addWidget(line);
    }
    body->add(card);
    return body;
}

// Runs the menu entry for one user. The captures are copies, apart from the services, so the row
// that started the action may be replaced while a dialog is open. A key that matches no branch
// does nothing.
void CashUsersPanel::act(const QString& action, const CashUser& user) {
    CashAuthService& auth = _services.cash.services().auth();
    ScreenServices& services = _services;
    const CashActor actor = _actor;
    QPointer<QWidget> context = this;
    startDetached(
        [&auth, &services, actor, context, action, user]() -> QCoro::Task<void> {
            const QString id = user.uuid;
            const QString name = fullName(user);
            if (action == QLatin1String("edit")) {
                co_await userDialog(context, auth, actor, user);
            } else if (action == QLatin1String("pin")) {
                co_await resetPinDialog(context, auth, actor, user);
            } else if (action == QLatin1String("history")) {
                co_await historyDialog(context, services, actor, user);
            } else if (action == QLatin1String("toggle")) {
                // The direction comes from the user as it was when the row was built, not from a
                // fresh read, so it fits the label that was clicked.
                const bool deactivate = user.active;
                // Only deactivating is marked as dangerous; activating gets the ordinary
                // confirmation.
                const ConfirmOptions options{.danger = deactivate};
                const QString title =
                    tx(deactivate ? "cash.users.deactivate" : "cash.users.activate");
                const QString message =
                    tx(deactivate ? "cash.users.deactivate_help" : "cash.users.activate_help",
                       {{QStringLiteral("name"), name}});
                Confirmation sureAsked = cashConfirmation(title, message, options);
                const bool sure = co_await kordavel::confirm(context, std::move(sureAsked));
                // Declining ends the task before the service has been called.
                if (!sure) co_return;
                // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
                const std::function<QCoro::Task<void>()> cashAction3 = [&auth, actor, id,
                                                                        deactivate]() {
                    // For an active user deactivate is true, so false is passed as the new state;
                    // for an inactive one it is the reverse.
                    return auth.setActive(actor, id, !deactivate);
                };
                (void)co_await runCash(cashAction3);
            } else if (action == QLatin1String("delete")) {
                // Deleting is marked as dangerous in every case, whatever the state of the
                // profile.
                const ConfirmOptions options{.danger = true};
                const QString message =
                    tx("cash.users.delete_help", {{QStringLiteral("name"), name}});
                Confirmation sureAsked =
                    cashConfirmation(tx("cash.users.delete"), message, options);
                const bool sure = co_await kordavel::confirm(context, std::move(sureAsked));
                // As with the toggle, a refusal leaves the profile untouched.
                if (!sure) co_return;
                // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
                const std::function<QCoro::Task<void>()> cashAction4 = [&auth, actor, id]() {
                    // The service gets just the id; the name was needed only for the question
                    // above.
                    return auth.deleteUser(actor, id);
                };
                (void)co_await runCash(cashAction4);
            }
        },
        QStringLiteral("A cash profile's action"));
}

}  // namespace kordavel
