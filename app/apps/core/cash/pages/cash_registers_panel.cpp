/*
 * Shows the cash registers as cards and runs the interventions a manager can make on them. A
 * LiveData loads the dashboard and the users together, and the panel rebuilds its whole body from
 * that snapshot. Each card's menu is derived from the register's status, session and transfer, and
 * the chosen code goes to a detached coroutine that asks for a name, a reason or a confirmation
 * before it calls a service. Writes go through runCash. Since dialogs and coroutines can outlast
 * the widgets that started them, data is captured by value and widgets are held through QPointer
 * where they may vanish.
 */
#include "apps/core/cash/pages/cash_registers_panel.h"

#include "apps/core/cash/pages/views/cash_admin_parts.h"
#include "apps/core/cash/pages/views/cash_dialogs.h"
#include "apps/core/cash/widgets/admin_widgets.h"
#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/cash/widgets/live_data.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/responsive/flow_layout.h"
#include "core/components/screen/confirmation.h"
#include "core/components/theme/tone.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/cash/money.h"
#include "core/models/enums/enum_support.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_auth_service.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_station_service.h"
#include "core/services/management/cash/cash_store.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <functional>

namespace kordavel {

namespace {

// Keys are read as Latin-1, so they have to be plain literals. The text is looked up at the time
// of the call and does not change by itself afterwards.
QString tr_(const char* key) {
    return translate(QString::fromLatin1(key));
}

// An id that is not in the map gives a dash, so a line that names a user still reads when that
// user was not loaded.
QString nameIn(const QHash<QString, CashUser>& users, const QString& id) {
    const auto found = users.constFind(id);
    return found == users.cend() ? QStringLiteral("-") : fullName(*found);
}

// A small muted caption above its value.
QWidget* field(const QString& caption, QWidget* value) {
    // Created without a parent: the layout the caller adds it to takes it over. The caption and
    // the value become children of this box.
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(1);
    // Each at the start of the reading side: a Latin name or an amount would otherwise sit at the
    // left of an Arabic caption.
    column->addWidget(mutedLabel(caption, false, 12), 0, Qt::AlignLeading);
    column->addWidget(value, 0, Qt::AlignLeading);
    return box;
}

// A required justification on up to three lines.
struct Justification {
    // Plain pointers to widgets the form's layout has adopted. Copies of the struct, such as those
    // captured by the dialogs' lambdas, refer to the same two widgets and own nothing.
    QPlainTextEdit* edit;
    QLabel* error;
    // Has a side effect: it shows the error or hides it again. Text made of spaces or line breaks
    // counts as empty, but the trimming serves this test alone; the dialogs pass on the text as
    // typed.
    bool validate() const {
        const bool ok = !edit->toPlainText().trimmed().isEmpty();
        error->setVisible(!ok);
        return ok;
    }
};

// Appends the caption, the editor and its hidden error to the column, in that order. The error's
// object name is derived from the editor's: forceCloseReason gives forceCloseReasonError.
Justification justificationIn(QVBoxLayout* column, const QString& name, int lines) {
    column->addWidget(new PlainLabel(tr_("cash.registers.justification")));
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(name);
    edit->setAccessibleName(tr_("cash.registers.justification"));
    // A plain text editor would otherwise take Tab as a character, and the keyboard could not move
    // on to the next field.
    edit->setTabChangesFocus(true);
    // Sets the visible height, not a limit on the text. With a line spacing of 18 pixels, three
    // lines give 18 * 3 + 16 = 70; longer text scrolls.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 16);
    column->addWidget(edit);
    auto* error = new PlainLabel(tr_("cash.err.reason_required"));
    error->setObjectName(name + QStringLiteral("Error"));
    setTone(error, Tone::danger);
    // Hidden at first, so that the form does not open with an error; validate() decides from then
    // on.
    error->hide();
    column->addWidget(error);
    return {edit, error};
}

// Returns the form's box and hands its layout back through the pointer. The box owns the layout
// but has no parent yet, so the caller must pass it to a dialog.
QWidget* formBox(QVBoxLayout** column) {
    auto* box = new QWidget;
    *column = new QVBoxLayout(box);
    (*column)->setContentsMargins(0, 0, 0, 0);
    return box;
}

// Asks for a reason and, if the cash was counted, for the amount, then closes the register through
// the service. The actor, register and currency are taken by value so that the coroutine's frame
// keeps them while it is suspended; the services are a reference and must outlive the dialog.
QCoro::Task<void> forceCloseDialog(QWidget* context, CashServices& cash, CashActor actor,
                                   CashRegister cashRegister, QString currency) {
    QVBoxLayout* column = nullptr;
    QWidget* content = formBox(&column);
    QLabel* help = mutedLabel(tr_("cash.registers.force_close_help"), true, 13);
    column->addWidget(help);
    const Justification reason = justificationIn(column, QStringLiteral("forceCloseReason"), 3);
    auto* counted = new QCheckBox(tr_("cash.registers.force_close_counted"));
    counted->setObjectName(QStringLiteral("forceCloseCounted"));
    column->addWidget(counted);
    auto* amount = new AmountField(tr_("cash.count.amount"), currency);
    amount->edit()->setObjectName(QStringLiteral("forceCloseAmount"));
    amount->setVisible(false);
    column->addWidget(amount);
    // The amount field follows the box, starting hidden like the box starts unticked. Hiding it
    // does not clear what was typed, which is why the steps below look at the box first.
    QObject::connect(counted, &QCheckBox::toggled, amount, &QWidget::setVisible);
    const QString id = cashRegister.uuid;
    CashFormDialog spec{.objectName = QStringLiteral("forceCloseDialog"),
                        .title = tr_("cash.registers.force_close"),
                        .content = content,
                        .confirm = tr_("cash.registers.force_close"),
                        .danger = true,
                        .validate =
                            [reason, counted, amount] {
                                // Both checks run before they are combined. Joined directly with
                                // &&, an empty reason would stop the amount from being checked,
                                // and its error would appear one attempt later.
                                const bool text = reason.validate();
                                // Without a count the amount is not checked, so an empty hidden
                                // field cannot block the form.
                                const bool count = !counted->isChecked() || amount->validate();
                                return text && count;
                            },
                        .save = [&cash, actor, id, reason, counted, amount]() -> QCoro::Task<bool> {
                            // The box decides, not the field: an amount typed before the box was
                            // unticked is dropped and nullopt is sent. A missing count thus stays
                            // distinct from a counted amount of 0.
                            const std::optional<qint64> count =
                                counted->isChecked() ? amount->amount() : std::nullopt;
                            const QString why = reason.edit->toPlainText();
                            // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
                            const std::function<QCoro::Task<void>()> cashAction1 =
                                [&cash, actor, id, why, count]() -> QCoro::Task<void> {
                                (void)co_await cash.registers().forceClose(actor, id, why, count);
                            };
                            // A lambda coroutine finds its captures in the closure, not in its own
                            // frame, so the closure must exist until the task has finished. The
                            // local above lives as long as this await.
                            co_return co_await runCash(cashAction1);
                        }};
    co_await runFormDialog(context, std::move(spec));
}

// Moves a transfer to another recipient. The dialog opens at once and the list of cashiers is
// filled in when it arrives, so the two run side by side and the callback must cope with a dialog
// that is already closed.
QCoro::Task<void> reassignDialog(QWidget* context, CashServices& cash, CashActor actor,
                                 CashTransfer transfer) {
    QVBoxLayout* column = nullptr;
    QWidget* content = formBox(&column);
    column->addWidget(mutedLabel(tr_("cash.registers.reassign_help"), true, 13));
    column->addWidget(new PlainLabel(tr_("cash.transfer.recipient")));
    auto* recipient = new QComboBox;
    recipient->setObjectName(QStringLiteral("reassignRecipient"));
    recipient->setAccessibleName(tr_("cash.transfer.recipient"));
    column->addWidget(recipient);
    const Justification reason = justificationIn(column, QStringLiteral("reassignReason"), 1);
    // The answer may come after the dialog has gone. The QPointer is then null, where a plain
    // pointer would dangle.
    QPointer<QComboBox> list = recipient;
    const QString sender = transfer.fromUserId;
    const QString current = transfer.toUserId;
    // Loaded once when the dialog opens; the list stays empty until the answer.
    startDetached(
        recipient, [&cash]() { return cash.auth().activeUsers(); },
        QStringLiteral("Listing the cashiers"),
        [list, sender, current](Outcome<QList<CashUser>> users) {
            // A failed load leaves the list empty, and with no entry to choose the form cannot be
            // confirmed.
            if (!list || !users.ok()) return;
            // Leaves out the sender and the present recipient, as neither would be a new one. For
            // a transfer from A to B among A, B and C, just C is offered.
            for (const CashUser& u : users.value())
                if (u.uuid != sender && u.uuid != current)
                    list->addItem(fullName(u) + QStringLiteral(" (") + u.code + u')', u.uuid);
            // A combo box selects its first entry when it is filled from empty. Clearing the
            // selection makes the user choose, instead of confirming whoever happens to be listed
            // first.
            list->setCurrentIndex(-1);
        });
    recipient->setCurrentIndex(-1);
    const QString id = transfer.uuid;
    CashFormDialog spec{
        .objectName = QStringLiteral("reassignDialog"),
        .title = tr_("cash.registers.reassign"),
        .content = content,
        .confirm = tr_("cash.common.confirm"),
        // Without a recipient, Confirm does nothing.
        .validate = [recipient,
                     reason] { return recipient->currentIndex() >= 0 && reason.validate(); },
        .save = [&cash, actor, id, recipient, reason]() -> QCoro::Task<bool> {
            // The entry's data is the user's uuid; the name and code are what is displayed. It is
            // read here, before the write starts, so the action below needs no widget.
            const QString to = recipient->currentData().toString();
            const QString why = reason.edit->toPlainText();
            // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
            const std::function<QCoro::Task<void>()> cashAction2 = [&cash, actor, id, to,
                                                                    why]() -> QCoro::Task<void> {
                (void)co_await cash.registers().reassignTransfer(actor, id, to, why);
            };
            co_return co_await runCash(cashAction2);
        }};
    co_await runFormDialog(context, std::move(spec));
}

// Records a correction of the cash in a register, with a direction, an amount and a reason. The
// key is created outside the save callback, so repeated saves from one open dialog share it, while
// opening the dialog again makes a new one.
QCoro::Task<void> adjustmentDialog(QWidget* context, CashServices& cash, CashActor actor,
                                   CashRegister cashRegister, QString currency) {
    QVBoxLayout* column = nullptr;
    QWidget* content = formBox(&column);
    column->addWidget(mutedLabel(tr_("cash.registers.adjust_help"), true, 13));
    auto* in = new QRadioButton(tr_("cash.enum.direction.inflow"));
    in->setObjectName(QStringLiteral("adjustIn"));
    // One direction is chosen from the start, and an exclusive group keeps one chosen, so
    // validation has no need to look at the direction.
    in->setChecked(true);
    auto* out = new QRadioButton(tr_("cash.enum.direction.outflow"));
    out->setObjectName(QStringLiteral("adjustOut"));
    // Belongs to the content and is freed with the form. The group makes the two buttons exclude
    // each other whatever widget holds them.
    auto* group = new QButtonGroup(content);
    group->addButton(in);
    group->addButton(out);
    auto* directions = new QWidget;
    auto* row = new QHBoxLayout(directions);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(in);
    row->addWidget(out);
    row->addStretch();
    column->addWidget(directions);
    auto* amount = new AmountField(tr_("cash.movement.amount"), currency);
    amount->edit()->setObjectName(QStringLiteral("adjustAmount"));
    column->addWidget(amount);
    const Justification reason = justificationIn(column, QStringLiteral("adjustReason"), 1);
    // Drawn once for the dialog: a save sent again gets the movement already recorded.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString id = cashRegister.uuid;
    CashFormDialog spec{
        .objectName = QStringLiteral("adjustDialog"),
        .title = tr_("cash.registers.adjust"),
        .content = content,
        .confirm = tr_("cash.common.save"),
        .validate =
            [amount, reason] {
                // Checked first and kept in a variable, so a wrong amount does not stop
                // reason.validate() from running, and both errors can show together.
                const bool value = amount->validate();
                return reason.validate() && value;
            },
        .save = [&cash, actor, id, out, amount, reason, key]() -> QCoro::Task<bool> {
            // The direction is passed beside the amount instead of as a sign: 500 with the outflow
            // button on is sent as 500 and outflow. Looking at one button is enough, since the
            // group allows no third state.
            const MovementDirection direction =
                out->isChecked() ? MovementDirection::outflow : MovementDirection::inflow;
            const qint64 value = amount->amount().value_or(0);
            const QString why = reason.edit->toPlainText();
            // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
            const std::function<QCoro::Task<void>()> cashAction3 =
                [&cash, actor, id, value, direction, why, key]() -> QCoro::Task<void> {
                (void)co_await cash.registers().recordAdjustment(actor, id, value, direction, why,
                                                                 key);
            };
            co_return co_await runCash(cashAction3);
        },
        .saved = [] { UIHelper::showSuccessSnackBar(tr_("cash.registers.adjusted")); }};
    co_await runFormDialog(context, std::move(spec));
}

// The session travels with its movements so that the builder judges each movement by the status
// read in the same load.
struct SessionMovements {
    CashSession session{};
    QList<CashMovement> movements{};
};

// Tells whether a movement gets a button to reverse it. The session must still be open and the
// movement valid; then the kinds listed are refused and the rest accepted. A kind added to the
// enum later falls to the default and can be reversed until it is listed here.
bool correctable(const CashSession& session, const CashMovement& m) {
    if (session.status != SessionStatus::open || m.status != MovementStatus::valid) return false;
    switch (m.kind) {
        case MovementKind::openingFloat:
        case MovementKind::responsibilityTransfer:
        case MovementKind::cashSale:
        case MovementKind::cashRefund:
        case MovementKind::correction:
            return false;
        default:
            return true;
    }
}

}  // namespace

// Lists the movements of one session in a dialog and finishes when that dialog is closed. The
// session passed in serves the title and the id; the status that decides which movements can be
// reversed is read again with each load.
QCoro::Task<void> showSessionMovements(QWidget* context, ScreenServices& services, CashActor actor,
                                       CashSession session, QHash<QString, CashUser> users) {
    CashServices& cash = services.cash.services();
    auto* dialog = new AppDialog(
        context, plainText(translate(QStringLiteral("cash.registers.movements_of"),
                                     {{QStringLiteral("ref"), session.reference},
                                      {QStringLiteral("name"), session.cashierName}})));
    dialog->setObjectName(QStringLiteral("sessionMovementsDialog"));
    // The dialog deletes itself when closed, so code that may run later has to hold it through a
    // QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->resize(640, 520);
    const QString id = session.uuid;
    CashAppState& state = services.cash;
    auto* live = new LiveData<SessionMovements>(
        services,
        [&cash, id]() -> QCoro::Task<SessionMovements> {
            // Read from the store instead of reusing the parameter it shadows: the session may
            // have been closed since the card was drawn, and its movements could then no longer be
            // reversed.
            const CashSession session = co_await cash.store().session(id);
            SessionMovements read{.session = session};
            read.movements = co_await cash.registers().sessionMovements(id);
            co_return read;
        },
        [&cash, &state, actor, users, dialog](const SessionMovements& data) -> QWidget* {
            auto* scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            auto* inner = new QWidget;
            auto* column = new QVBoxLayout(inner);
            const QString currency = state.currency();
            for (const CashMovement& m : data.movements) {
                // Stays null for a movement that cannot be reversed, and the tile is then given no
                // trailing widget.
                QWidget* trailing = nullptr;
                if (correctable(data.session, m)) {
                    trailing = new QWidget;
                    auto* row = new QHBoxLayout(trailing);
                    row->setContentsMargins(0, 0, 0, 0);
                    const bool out = m.direction == MovementDirection::outflow;
                    // The sign comes from the direction: an outflow with amount 1500 is formatted
                    // as -1500, an inflow as 1500. This widget has to show the amount as well as
                    // the button.
                    auto* amount =
                        new PlainLabel(Money::format(out ? -m.amount : m.amount, true, currency));
                    AppFonts::apply(amount, 15, QFont::DemiBold);
                    row->addWidget(amount);
                    auto* correct = new QPushButton(tr_("cash.journal.reverse"));
                    correct->setObjectName(QStringLiteral("correct_") + m.reference);
                    correct->setProperty("variant", "text");
                    row->addWidget(correct);
                    // Copied because m refers to the loaded data, while the click can come long
                    // after this builder has returned.
                    const CashMovement movement = m;
                    // With the dialog as context, the connection ends when the dialog is
                    // destroyed, so the lambda can use the raw pointer when it runs.
                    QObject::connect(
                        correct, &QPushButton::clicked, dialog,
                        [&cash, actor, movement, currency, dialog] {
                            // The coroutine waits for an answer and may go on after the dialog is
                            // deleted. It therefore gets a guarded pointer instead of the raw one.
                            QPointer<AppDialog> guard = dialog;
                            startDetached(
                                [&cash, actor, movement, currency, guard]() -> QCoro::Task<void> {
                                    // The question shows the amount without the direction's minus
                                    // and names the movement's reference, so the user can check
                                    // which one is meant.
                                    const AskTextOptions options{
                                        .message = translate(
                                            QStringLiteral("cash.journal.reverse_help"),
                                            {{QStringLiteral("ref"), movement.reference},
                                             {QStringLiteral("amount"),
                                              Money::format(movement.amount, false, currency)}})};
                                    const std::optional<QString> why =
                                        co_await askText(guard, tr_("cash.registers.justification"),
                                                         tr_("cash.journal.reverse"), options);
                                    // No answer means no write: the coroutine ends before the
                                    // service is reached.
                                    if (!why) co_return;
                                    const QString uuid = movement.uuid;
                                    const QString reason = *why;
                                    // Named first: g++ 12 and a capturing coroutine lambda inside
                                    // co_await.
                                    const std::function<QCoro::Task<void>()> cashAction4 =
                                        [&cash, actor, uuid, reason]() -> QCoro::Task<void> {
                                        (void)co_await cash.registers().reverseMovement(actor, uuid,
                                                                                        reason);
                                    };
                                    (void)co_await runCash(cashAction4);
                                },
                                QStringLiteral("Correcting a movement"));
                        });
                }
                // An unknown author gives an empty name here, unlike nameIn(), which gives a dash.
                const auto author = users.constFind(m.userId);
                const QString name = author == users.cend() ? QString() : fullName(*author);
                column->addWidget(new MovementTile(m, currency, trailing, name));
            }
            // Takes up the spare height, so that a few movements stay at the top instead of
            // spreading over the dialog.
            column->addStretch();
            scroll->setWidget(inner);
            return scroll;
        });
    dialog->setContent(live);
    dialog->addButton({.objectName = QStringLiteral("sessionMovementsClose"),
                       .label = trText(QStringLiteral("cash.common.close")),
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
                       .isCancel = true});
    // open() returns at once, so the dialog has to be shown before the coroutine waits for it to
    // close.
    dialog->open();
    (void)co_await closed(dialog);
}

// Derives the menu from a register's snapshot, as pairs of a code and a label. The codes must
// match the strings act() compares, which does nothing for an unknown one. A closed register with
// a device and neither session nor transfer gets rename, archive, release and flag; an open one
// with a session and no transfer gets rename, movements, adjust, force_close and flag.
QList<QPair<QString, QString>> CashRegistersPanel::actionsFor(const RegisterOverview& o) {
    const RegisterStatus status = o.cashRegister.status;
    const bool session = o.session.has_value();
    const bool transfer = o.transfer.has_value();
    // An empty device id counts as no device, just like a missing one.
    const bool bound = o.cashRegister.deviceId && !o.cashRegister.deviceId->isEmpty();
    QList<QPair<QString, QString>> entries;
    auto add = [&entries](const char* value, const char* key) {
        entries.append({QString::fromLatin1(value), tr_(key)});
    };
    add("rename", "cash.registers.rename");
    if (status == RegisterStatus::closed) add("archive", "cash.registers.archive");
    // Releasing needs both conditions: an open register keeps its device, and without a device
    // there is nothing to release.
    if (status == RegisterStatus::closed && bound) add("release", "cash.registers.release");
    // Depends on the session and not on the status, so a register in anomaly that still has a
    // session offers its movements and the forced closing too.
    if (session) add("movements", "cash.registers.movements");
    if (status == RegisterStatus::open) add("adjust", "cash.registers.adjust");
    if (transfer) {
        add("reassign", "cash.registers.reassign");
        add("cancel_transfer", "cash.registers.cancel_transfer");
    }
    if (session) add("force_close", "cash.registers.force_close");
    // Flagging and resolving exclude each other: a register already in anomaly is offered resolve
    // instead of flag.
    if (status == RegisterStatus::open || status == RegisterStatus::closed)
        add("flag", "cash.registers.flag");
    if (status == RegisterStatus::anomaly) add("resolve", "cash.registers.resolve");
    return entries;
}

// Sets up a single LiveData whose loader reads the dashboard and then the users. The loader
// captures the report service and a copy of the actor, not the panel; the builder does use the
// panel and hands the result to build().
CashRegistersPanel::CashRegistersPanel(ScreenServices& services, CashActor actor, QWidget* parent)
    : QWidget(parent), _services(services), _actor(std::move(actor)) {
    setObjectName(QStringLiteral("cashRegistersPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    CashReportService& reports = services.cash.services().reports();
    const CashActor reader = _actor;
    column->addWidget(new LiveData<RegistersPanelData>(
        services,
        [&reports, reader]() -> QCoro::Task<RegistersPanelData> {
            const CashDashboard dashboard = co_await reports.dashboard(reader);
            RegistersPanelData data{.dashboard = dashboard};
            // Loaded with the dashboard because transfers hold user ids, and the cards need names
            // for them.
            data.users = co_await reports.usersById();
            co_return data;
        },
        [this](const RegistersPanelData& data) { return build(data); }));
}

// Makes a complete new page from one snapshot: header, an optional note and one card per register.
// Nothing is carried over from an earlier page, so code that keeps a pointer to a card must expect
// it to disappear.
QWidget* CashRegistersPanel::build(const RegistersPanelData& data) {
    auto* body = new PageBody(1100);
    auto* create = new QPushButton(tr_("cash.registers.create"));
    leadingIcon(create, AppIcon::add);
    create->setObjectName(QStringLiteral("registersCreate"));
    create->setAccessibleName(tr_("cash.registers.create"));
    CashServices& cash = _services.cash.services();
    const CashActor actor = _actor;
    // Guarded because the coroutine below waits for the user and may resume after the panel has
    // been destroyed.
    QPointer<QWidget> context = this;
    connect(create, &QPushButton::clicked, this, [&cash, actor, context] {
        startDetached(
            [&cash, actor, context]() -> QCoro::Task<void> {
                const AskTextOptions options{.confirm = tr_("cash.common.save")};
                const std::optional<QString> name = co_await askText(
                    context, tr_("cash.registers.name"), tr_("cash.registers.create"), options);
                // Without a name from the prompt the coroutine ends, and no register is created.
                if (!name) co_return;
                const QString text = *name;
                // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
                const std::function<QCoro::Task<void>()> cashAction5 =
                    [&cash, actor, text]() -> QCoro::Task<void> {
                    (void)co_await cash.registers().createRegister(actor, text);
                };
                (void)co_await runCash(cashAction5);
            },
            QStringLiteral("Creating a register"));
    });
    body->add(new AdminHeader(trText(QStringLiteral("cash.nav.registers")),
                              trText(QStringLiteral("cash.registers.subtitle")), {create}));
    // With no registers a note takes the place of the cards, and the loop below adds nothing.
    if (data.dashboard.registers.isEmpty()) {
        auto* none = new SectionCard(QString());
        QLabel* text = mutedLabel(tr_("cash.registers.none"), true, 14);
        text->setObjectName(QStringLiteral("registersNone"));
        none->body()->addWidget(text);
        body->add(none);
    }
    for (const RegisterOverview& overview : data.dashboard.registers)
        body->add(card(overview, data.users));
    return body;
}

// Draws one register from its snapshot. The parts depend on different fields: the anomaly on the
// status, the figures on the session and the last line on the transfer, so a transfer can appear
// on a card without a session.
QWidget* CashRegistersPanel::card(const RegisterOverview& o,
                                  const QHash<QString, CashUser>& users) {
    const CashRegister& r = o.cashRegister;
    const QString currency = _services.cash.currency();
    auto* card = new SectionCard(r.code + QStringLiteral(" · ") + r.name);
    card->setObjectName(QStringLiteral("registerCard_") + r.code);
    card->addHeaderAction(registerChip(r.status));
    // The menu's callback may be called when a reload has already replaced this card. The guard is
    // then null and the choice is dropped.
    QPointer<QWidget> cardGuard = card;
    // Both callbacks hold copies of the overview, as the references passed to this method end with
    // the build. The menu thus reflects the state the card was drawn from.
    card->addHeaderAction(actionsMenuButton(
        QStringLiteral("registerActions_") + r.code, tr_("cash.registers.actions"),
        [o] { return actionsFor(o); },
        [this, o, cardGuard, users](const QString& value) {
            if (cardGuard) act(value, o, cardGuard, users);
        }));
    // A missing reason and an empty one both show as a dash, so the sentence is not left
    // unfinished.
    if (r.status == RegisterStatus::anomaly) {
        auto* anomaly = new PlainLabel(
            translate(QStringLiteral("cash.registers.anomaly_reason"),
                      {{QStringLiteral("reason"), r.anomalyReason && !r.anomalyReason->isEmpty()
                                                      ? *r.anomalyReason
                                                      : QStringLiteral("-")}}));
        anomaly->setObjectName(QStringLiteral("registerAnomaly"));
        anomaly->setWordWrap(true);
        setTone(anomaly, Tone::danger);
        card->body()->addWidget(anomaly);
    }
    if (!o.session) {
        QLabel* none = mutedLabel(tr_("cash.dash.no_session"), false, 14);
        none->setObjectName(QStringLiteral("registerNoSession"));
        card->body()->addWidget(none);
    } else {
        // A session can come without totals; default-constructed ones then stand in, and the
        // fields are still drawn.
        const SessionTotals totals = o.totals.value_or(SessionTotals{});
        auto* fields = new QWidget;
        fields->setObjectName(QStringLiteral("registerFields"));
        auto* flow = new FlowLayout(fields, 16, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->addWidget(field(tr_("cash.registers.cashier"), boldLabel(o.session->cashierName)));
        flow->addWidget(
            field(tr_("cash.registers.since"), new PlainLabel(cashDateOf(o.session->openedAt))));
        const MoneyText::Look small{.size = 14};
        flow->addWidget(
            field(tr_("cash.till.opening"), new MoneyText(totals.opening, currency, small)));
        flow->addWidget(
            field(tr_("cash.till.inflows"), new MoneyText(totals.cashIn, currency, small)));
        flow->addWidget(
            field(tr_("cash.till.outflows"), new MoneyText(totals.cashOut, currency, small)));
        // Computed by the totals rather than read from a field of the session, and drawn larger
        // than the figures before it, at 20 against 14.
        auto* balance =
            new MoneyText(totals.theoretical(), currency, {.size = 20, .weight = QFont::DemiBold});
        balance->setObjectName(QStringLiteral("registerBalance"));
        flow->addWidget(field(tr_("cash.till.balance"), balance));
        card->body()->addWidget(fields);
    }
    if (o.transfer) {
        const CashTransfer& t = *o.transfer;
        card->body()->addWidget(divider());
        // The translation key for the status is put together from a prefix and the enum's name, so
        // each status needs its own entry under cash.enum.transfer. User ids are turned into names
        // through nameIn().
        auto* line = new PlainLabel(
            translate(QStringLiteral("cash.registers.transfer_line"),
                      {{QStringLiteral("ref"), t.reference},
                       {QStringLiteral("from"), nameIn(users, t.fromUserId)},
                       {QStringLiteral("to"), nameIn(users, t.toUserId)},
                       {QStringLiteral("date"), cashDateOf(t.requestedAt)},
                       {QStringLiteral("amount"), Money::format(t.declaredAmount, false, currency)},
                       {QStringLiteral("status"),
                        translate(QStringLiteral("cash.enum.transfer.") + enumName(t.status))}}));
        line->setObjectName(QStringLiteral("registerTransfer"));
        line->setWordWrap(true);
        setTone(line, Tone::warning);
        card->body()->addWidget(line);
    }
    return card;
}

// Runs the action chosen in a card's menu. It returns at once: the work goes on in a detached
// coroutine that owns copies of the action, overview, users, actor and currency, because the
// references given here may not last. The panel and the card are passed as guarded pointers, and
// the panel itself is not captured.
void CashRegistersPanel::act(const QString& action, const RegisterOverview& o, QWidget* card,
                             const QHash<QString, CashUser>& users) {
    CashServices& cash = _services.cash.services();
    ScreenServices& services = _services;
    const CashActor actor = _actor;
    const QString currency = _services.cash.currency();
    QPointer<QWidget> context = this;
    QPointer<QWidget> cardGuard = card;
    startDetached(
        [&cash, &services, actor, currency, context, cardGuard, action, o,
         users]() -> QCoro::Task<void> {
            const CashRegister r = o.cashRegister;
            const QString id = r.uuid;
            // Shared by the actions that need one line of text. The label of the field comes
            // before the title of the prompt, both as translation keys, and nullopt leaves out the
            // explanation. It returns a task, which the caller has to await.
            auto ask = [context](const char* label, const char* title,
                                 std::optional<QString> message) {
                const AskTextOptions options{.message = std::move(message)};
                return askText(context, tr_(label), tr_(title), options);
            };
            if (action == QLatin1String("rename")) {
                const std::optional<QString> name =
                    co_await ask("cash.registers.name", "cash.registers.rename", std::nullopt);
                if (!name) co_return;
                const QString text = *name;
                // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
                const std::function<QCoro::Task<void>()> cashAction6 =
                    [&cash, actor, id, text]() -> QCoro::Task<void> {
                    co_await cash.registers().renameRegister(actor, id, text);
                };
                (void)co_await runCash(cashAction6);
            } else if (action == QLatin1String("archive") || action == QLatin1String("release")) {
                // Archiving and releasing share one path, as both need a confirmation and no text.
                // The flag picks the wording, marks just archiving as dangerous and later selects
                // the service.
                const bool archive = action == QLatin1String("archive");
                const ConfirmOptions options{.danger = archive};
                Confirmation sureAsked = cashConfirmation(
                    tr_(archive ? "cash.registers.archive" : "cash.registers.release"),
                    tr_(archive ? "cash.registers.archive_help" : "cash.registers.release_help"),
                    options);
                const bool sure = co_await kordavel::confirm(context, std::move(sureAsked));
                // Refusing the confirmation ends the coroutine before either service is called.
                if (!sure) co_return;
                // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
                const std::function<QCoro::Task<void>()> cashAction7 =
                    [&cash, actor, id, archive]() -> QCoro::Task<void> {
                    // The two writes belong to different services: archiving changes the register,
                    // releasing goes through the station.
                    if (archive)
                        co_await cash.registers().setArchived(actor, id);
                    else
                        co_await cash.station().releaseRegister(actor, id);
                };
                (void)co_await runCash(cashAction7);
            } else if (action == QLatin1String("movements")) {
                // Opens nothing if the card has been replaced, since the overview held here may
                // then be out of date. The session test also protects the dereference on the next
                // line.
                if (!cardGuard || !o.session) co_return;
                co_await showSessionMovements(context, services, actor, *o.session, users);
            } else if (action == QLatin1String("adjust")) {
                if (!cardGuard) co_return;
                co_await adjustmentDialog(context, cash, actor, r, currency);
            } else if (action == QLatin1String("reassign")) {
                // The transfer is optional in the overview, so it must be tested before it is
                // dereferenced for the dialog.
                if (!cardGuard || !o.transfer) co_return;
                co_await reassignDialog(context, cash, actor, *o.transfer);
            } else if (action == QLatin1String("force_close")) {
                // Tests the card alone. That a session exists is ensured by actionsFor(), which
                // offers this action for a register with a session.
                if (!cardGuard) co_return;
                co_await forceCloseDialog(context, cash, actor, r, currency);
            } else if (action == QLatin1String("cancel_transfer")) {
                // Depends on the transfer and not on the card: the prompt needs nothing from the
                // card, so it may open even after a redraw.
                if (!o.transfer) co_return;
                const std::optional<QString> why =
                    co_await ask("cash.registers.justification", "cash.registers.cancel_transfer",
                                 tr_("cash.registers.cancel_transfer_help"));
                if (!why) co_return;
                // The service is given the transfer's uuid here, whereas the other writes in this
                // coroutine take the register's.
                const QString transfer = o.transfer->uuid;
                const QString reason = *why;
                // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
                const std::function<QCoro::Task<void>()> cashAction8 =
                    [&cash, actor, transfer, reason]() -> QCoro::Task<void> {
                    co_await cash.registers().cancelTransfer(actor, transfer, reason);
                };
                (void)co_await runCash(cashAction8);
            } else if (action == QLatin1String("flag")) {
                const std::optional<QString> why =
                    co_await ask("cash.registers.justification", "cash.registers.flag",
                                 tr_("cash.registers.flag_help"));
                // A prompt closed without an answer leaves the register as it was, with no anomaly
                // recorded.
                if (!why) co_return;
                const QString reason = *why;
                // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
                const std::function<QCoro::Task<void>()> cashAction9 =
                    [&cash, actor, id, reason]() -> QCoro::Task<void> {
                    co_await cash.registers().flagAnomaly(actor, id, reason);
                };
                (void)co_await runCash(cashAction9);
            } else if (action == QLatin1String("resolve")) {
                // Resolving asks for a resolution instead of a justification and shows no
                // explanation. The text goes to the service with the register's id, as the
                // counterpart of the reason given when flagging.
                const std::optional<QString> note = co_await ask(
                    "cash.registers.resolution", "cash.registers.resolve", std::nullopt);
                if (!note) co_return;
                const QString text = *note;
                // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
                const std::function<QCoro::Task<void>()> cashAction10 =
                    [&cash, actor, id, text]() -> QCoro::Task<void> {
                    co_await cash.registers().resolveAnomaly(actor, id, text);
                };
                (void)co_await runCash(cashAction10);
            }
        },
        QStringLiteral("A register's intervention"));
}

}  // namespace kordavel
