/*
 * Shows the till inside a frame and swaps the frame's body to match the cash state: a message, a
 * progress view, an opening or unlock prompt, a hand-over, the session report, the movement list
 * or the sale. The holder keeps the state; its changed signal leads to redraw, which compares body
 * keys and has bodyFor build a new body only on a difference. Bodies that show stored data wrap a
 * loader and a builder in LiveData. Handlers that need a PIN or a dialog run as detached
 * coroutines, which then work on the shared cash state or the route.
 */
#include "apps/core/cash/till/till_page.h"
#include "apps/core/cash/till/till_opening_dialog.h"
#include "apps/core/cash/till/till_parts.h"

#include "apps/core/cash/till/till_movement_dialog.h"
#include "apps/core/cash/till/till_refund_dialog.h"
#include "apps/core/cash/till/till_sale_view.h"
#include "apps/core/cash/till/till_state.h"

#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/cash/widgets/count_input.h"
#include "apps/core/cash/widgets/live_data.h"
#include "apps/core/cash/widgets/pin_pad.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/routing/router_location.h"
#include "core/components/theme/tone.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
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
#include "core/services/management/current_context/company_context.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/till/till_sale.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include <memory>

namespace kordavel {

// ---- root page ----

TillPage::TillPage(ScreenServices& services, RouterLocation& router, QWidget* parent)
    : TillPage(*new TillHolder(services), services, router, parent) {
    // A page built without a route owns its holder.
    _holder.setParent(this);
}

TillPage::TillPage(TillHolder& holder, ScreenServices& services, RouterLocation& router,
                   QWidget* parent)
    : QWidget(parent), _services(services), _router(router), _holder(holder) {
    setObjectName(QStringLiteral("tillPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _frame = new TillFrame(services, router);
    column->addWidget(_frame);
    // The page is the connection's context, so a holder that outlives it stops calling redraw once
    // the page is destroyed. The signal only covers later changes, hence the direct call after it
    // for the first body.
    connect(&_holder, &TillHolder::changed, this, [this] { redraw(); });
    redraw();
}

TillPage::~TillPage() = default;

TillSection TillPage::section() const {
    return _holder.state().section;
}

QString TillPage::stateName() const {
    return _holder.state().viewName();
}

void TillPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) return;
    // The frame and the sale view re-set their texts in place; another body is drawn again from
    // the state held above the page.
    _frame->retranslate();
    if (qobject_cast<PosView*>(_frame->body())) return;
    // The state hasn't changed, so its key would match the stored one and redraw would keep the
    // body with the old texts. Emptying the stored key makes the two differ and forces a new body.
    _bodyKey.clear();
    redraw();
}

// Brings the frame in line with the holder's state: the section first, then the section handler
// and the register, then the body if its key differs. The parts other than the body are set again
// on each call.
void TillPage::redraw() {
    const TillState& state = _holder.state();
    _frame->setSection(state.section);
    // A body is rebuilt only when what it shows changed: a dialog opened from it (a PIN, the
    // opening count) stays while the cash state tells of other changes.
    const QString key = state.bodyKey();
    // An equal key isn't enough by itself: the frame may have no body yet, and then one must be
    // set even though the keys match.
    const bool same = key == _bodyKey && _frame->body();
    // Stored before the early returns, so the no-register and progress bodies also take part in
    // the comparison on the next call.
    _bodyKey = key;
    const TillView view = state.view();
    // Without a register there is no section to switch, so the handler and the register are
    // cleared even when the body stays. A view other than noRegister whose register record is
    // still absent gets the progress body. This test is also what lets bodyFor dereference the
    // register.
    if (view == TillView::noRegister || !state.cashRegister) {
        _frame->setSectionChange({});
        _frame->setRegister(std::nullopt, std::nullopt);
        if (same) return;
        if (view == TillView::noRegister)
            _frame->setBody(tillMessage(QStringLiteral("tillNoRegister"),
                                        translate(QStringLiteral("cash.till.no_register"))));
        else
            _frame->setBody(tillProgress(QStringLiteral("tillLoading")));
        return;
    }
    _frame->setRegister(state.cashRegister, state.session);
    // The handler sets the section on the holder, not on the page, since section() and redraw both
    // read it from there.
    TillHolder* holder = &_holder;
    _frame->setSectionChange([holder](TillSection section) { holder->setSection(section); });
    if (!same) _frame->setBody(bodyFor(state));
}

// Builds the body for the current view, which the caller hands to the frame. The register must be
// present, the locked and operating views also need a session, and the sale needs an actor,
// because these optionals are dereferenced here.
QWidget* TillPage::bodyFor(const TillState& state) {
    const CashRegister& cashRegister = *state.cashRegister;
    switch (state.view()) {
        case TillView::otherDevice:
            return tillMessage(QStringLiteral("tillOtherDevice"),
                               translate(QStringLiteral("cash.err.register_other_device")),
                               AppColors::danger());
        case TillView::closed:
            return closedView(cashRegister);
        case TillView::loading:
            return tillProgress(QStringLiteral("tillSessionLoading"));
        case TillView::locked:
            return lockedView(*state.session);
        // Operating is the one view that depends on the section: sales lists the session's
        // movements, report shows the balance and the operations, and any other section ends in
        // the sale.
        case TillView::operating:
            if (state.section == TillSection::sales) return salesView(*state.session);
            if (state.section == TillSection::report)
                return operateView(cashRegister, *state.session);
            return saleView(cashRegister, *state.session, *state.actor);
        case TillView::pending:
            return pendingView(cashRegister);
        case TillView::anomaly:
            return tillMessage(QStringLiteral("tillAnomaly"),
                               translate(QStringLiteral("cash.till.anomaly"),
                                         {{QStringLiteral("reason"),
                                           anomalyReasonText(cashRegister.anomalyReason)}}),
                               AppColors::danger());
        // redraw deals with this view before calling, so the case only completes the switch. The
        // empty widget below keeps the return value non-null.
        case TillView::noRegister:
            break;
    }
    return new QWidget;
}

// ---- closed: opening ----

QWidget* TillPage::closedView(const CashRegister& cashRegister) {
    auto* button =
        bigButton(QStringLiteral("tillOpen"), translate(QStringLiteral("cash.till.open")));
    QWidget* view = tillMessage(QStringLiteral("tillClosed"),
                                translate(QStringLiteral("cash.till.closed")), {}, button);
    ScreenServices* services = &_services;
    // A copy, because the reference points into the holder's state, which may have changed by the
    // time the button is clicked.
    const QString uuid = cashRegister.uuid;
    // The body may be replaced while the opening coroutine waits for a PIN, so the coroutine gets
    // a guarded pointer that turns null instead of dangling.
    QPointer<QWidget> guard = view;
    connect(button, &QPushButton::clicked, view, [guard, services, uuid] {
        startDetached(openTillRegister(guard, services, uuid),
                      QStringLiteral("Opening the register"));
    });
    return view;
}

// ---- locked ----

QWidget* TillPage::lockedView(const CashSession& session) {
    auto* button =
        bigButton(QStringLiteral("tillUnlock"), translate(QStringLiteral("cash.till.unlock")));
    QWidget* view = tillMessage(QStringLiteral("tillLocked"),
                                translate(QStringLiteral("cash.till.locked"),
                                          {{QStringLiteral("name"), session.cashierName}}),
                                {}, button);
    QPointer<QWidget> guard = view;
    CashAppState* cash = &_services.cash;
    // No profile is picked here: the prompt is tied to the session's cashier, so unlocking takes
    // that person's PIN.
    const QString cashierId = session.cashierId;
    connect(button, &QPushButton::clicked, view, [guard, cash, cashierId] {
        startDetached(
            [guard, cash, cashierId]() -> QCoro::Task<void> {
                CashServices& cs = cash->services();
                // The user is read at the click, not when the view is drawn, so the prompt works
                // with the record as it stands then.
                const CashUser user = co_await cs.store().user(cashierId);
                // The view is the context of the prompt, so there is nothing to show it on if the
                // view went away during the load.
                if (!guard) co_return;
                // A named local, so that the check lives in the coroutine's frame for the whole
                // wait on askPin.
                std::function<QCoro::Task<CashActor>(QString)> check =
                    [&cs, user](QString pin) -> QCoro::Task<CashActor> {
                    co_return co_await cs.auth().authenticate(user.uuid, pin,
                                                              QStringLiteral("sign_in"));
                };
                QWidget* context = guard;
                const std::optional<CashActor> actor =
                    co_await askPin<CashActor>(context, user, check);
                // A dismissed prompt yields no actor and leaves the till locked. This step doesn't
                // use the view, so the guard isn't tested again.
                if (actor) cash->setTill(*actor);
            },
            QStringLiteral("Unlocking the till"));
    });
    return view;
}

// ---- pending hand-over ----

QWidget* TillPage::pendingView(const CashRegister& cashRegister) {
    CashAppState* cash = &_services.cash;
    RouterLocation* router = &_router;
    // Bundles the transfer with both users, so the builder gets one complete value and needs no
    // lookups of its own.
    struct Pending {
        CashTransfer transfer;
        CashUser sender;
        CashUser recipient;
    };
    const QString uuid = cashRegister.uuid;
    // The first function loads the value and the second turns it into a widget. They capture the
    // cash state, the router and a copy of the uuid, not the page itself.
    auto* live = new LiveData<std::optional<Pending>>(
        _services,
        [cash, uuid]() -> QCoro::Task<std::optional<Pending>> {
            CashServices& cs = cash->services();
            const std::optional<CashTransfer> transfer = co_await cs.registers().openTransfer(uuid);
            // An empty result stands for a register with no open transfer; the builder then shows
            // progress instead of a hand-over.
            if (!transfer) co_return std::nullopt;
            const CashUser sender = co_await cs.store().user(transfer->fromUserId);
            const CashUser recipient = co_await cs.store().user(transfer->toUserId);
            co_return Pending{*transfer, sender, recipient};
        },
        [cash, router](const std::optional<Pending>& pending) -> QWidget* {
            if (!pending) return tillProgress(QStringLiteral("tillPendingLoading"));
            auto* actions = new QWidget;
            auto* column = new QVBoxLayout(actions);
            // An inactive recipient can't take over: the button stays visible but disabled, with
            // the notice above it. The cancel button further down doesn't depend on this flag, so
            // a pending hand-over to such a recipient can still be withdrawn.
            const bool inactive = !pending->recipient.active;
            if (inactive) {
                auto* notice =
                    new PlainLabel(translate(QStringLiteral("cash.till.recipient_inactive")));
                notice->setObjectName(QStringLiteral("tillRecipientInactive"));
                setTone(notice, Tone::danger);
                column->addWidget(notice);
            }
            auto* take =
                bigButton(QStringLiteral("tillTakeOver"),
                          translate(QStringLiteral("cash.till.take_over"),
                                    {{QStringLiteral("name"), fullNameOf(pending->recipient)}}),
                          Tone::accent);
            take->setEnabled(!inactive);
            column->addWidget(take);
            // The click handlers run after this builder has returned, so they get copies of what
            // they need instead of the reference to the pending value.
            const CashUser recipient = pending->recipient;
            const CashUser sender = pending->sender;
            const QString transferUuid = pending->transfer.uuid;
            // Both handlers guard on the actions widget, which is part of this body. If the body
            // is replaced during a wait, they stop at their next check.
            QPointer<QWidget> guard = actions;
            QObject::connect(
                take, &QPushButton::clicked, actions,
                [guard, cash, router, recipient, transferUuid] {
                    startDetached(
                        [guard, cash, router, recipient, transferUuid]() -> QCoro::Task<void> {
                            CashServices& cs = cash->services();
                            // The recipient is loaded again at the click; the copy made when the
                            // body was drawn only supplies the uuid.
                            const CashUser user = co_await cs.store().user(recipient.uuid);
                            if (!guard) co_return;
                            std::function<QCoro::Task<CashActor>(QString)> check =
                                [&cs, user](QString pin) -> QCoro::Task<CashActor> {
                                // The purpose passed here differs from the sign_in used for
                                // opening and unlocking, which tells the service what this PIN is
                                // for.
                                co_return co_await cs.auth().authenticate(
                                    user.uuid, pin, QStringLiteral("takeover"));
                            };
                            QWidget* context = guard;
                            const std::optional<QString> noTitle;
                            const std::optional<QString> help =
                                translate(QStringLiteral("cash.takeover.pin_help"));
                            const std::optional<CashActor> actor =
                                co_await askPin<CashActor>(context, user, check, noTitle, help);
                            if (!actor || !guard) co_return;
                            // The recipient becomes the till's actor before the route changes, so
                            // the actor is in place when the take-over page opens. For a transfer
                            // with the uuid abc the route is /till/takeover?id=abc.
                            cash->setTill(*actor);
                            router->replaceLocation(
                                QUrl(QStringLiteral("/till/takeover?id=") + transferUuid));
                        },
                        QStringLiteral("Taking the drawer over"));
                });
            // Cancelling is offered only while the transfer has the pending status; an open
            // transfer in another status shows just the take-over button.
            if (pending->transfer.status == TransferStatus::pending) {
                auto* cancel = bigButton(QStringLiteral("tillCancelHandover"),
                                         translate(QStringLiteral("cash.transfer.cancel")),
                                         Tone::danger, true);
                column->addWidget(cancel);
                QObject::connect(
                    cancel, &QPushButton::clicked, actions, [guard, cash, sender, transferUuid] {
                        startDetached(
                            [guard, cash, sender, transferUuid]() -> QCoro::Task<void> {
                                CashServices& cs = cash->services();
                                // Withdrawing a hand-over is up to its sender, so the sender's PIN
                                // is asked for here, not the recipient's.
                                const CashUser user = co_await cs.store().user(sender.uuid);
                                if (!guard) co_return;
                                std::function<QCoro::Task<CashActor>(QString)> check =
                                    [&cs, user](QString pin) -> QCoro::Task<CashActor> {
                                    co_return co_await cs.auth().authenticate(
                                        user.uuid, pin, QStringLiteral("transfer_cancel"));
                                };
                                QWidget* context = guard;
                                const std::optional<QString> noTitle;
                                const std::optional<QString> help =
                                    translate(QStringLiteral("cash.transfer.cancel_pin"));
                                const std::optional<CashActor> actor =
                                    co_await askPin<CashActor>(context, user, check, noTitle, help);
                                if (!actor || !guard) co_return;
                                const QString label =
                                    translate(QStringLiteral("cash.movement.reason"));
                                const QString title =
                                    translate(QStringLiteral("cash.transfer.cancel_title"));
                                AskTextOptions notRequired;
                                // The reason may be left out, so an empty text is a valid answer
                                // and is passed on. Only a missing value, tested below, stops the
                                // cancellation.
                                notRequired.required = false;
                                const std::optional<QString> reason =
                                    co_await askText(context, label, title, notRequired);
                                if (!reason) co_return;
                                const CashActor a = *actor;
                                const QString r = *reason;
                                // This closure has nothing to do with the button of the same name
                                // outside the handler. It holds its own copies of the actor, the
                                // uuid and the reason while runCash is awaited.
                                const std::function<QCoro::Task<void>()> cancel =
                                    [&cs, a, transferUuid, r]() -> QCoro::Task<void> {
                                    co_await cs.registers().cancelTransfer(a, transferUuid, r);
                                };
                                const bool done = co_await runCash(cancel);
                                // The sender is put at the till only once the cancellation has
                                // gone through; otherwise the till's actor stays as it was. The
                                // take-over above sets its actor earlier, before its page opens.
                                if (done) cash->setTill(a);
                            },
                            QStringLiteral("Cancelling a hand-over"));
                    });
            }
            return tillMessage(
                QStringLiteral("tillPending"),
                translate(QStringLiteral("cash.till.pending"),
                          {{QStringLiteral("from"), fullNameOf(pending->sender)},
                           {QStringLiteral("to"), fullNameOf(pending->recipient)},
                           {QStringLiteral("date"), cashDateOf(pending->transfer.requestedAt)}}),
                AppColors::warning(), actions);
        });
    return live;
}

// ---- operating ----

QWidget* TillPage::operateView(const CashRegister& cashRegister, const CashSession& session) {
    CashAppState* cash = &_services.cash;
    TillSale* sales = &_services.tillSale;
    RouterLocation* router = &_router;
    const QString sessionUuid = session.uuid;
    // A copy for the builder, which runs after the load, when the reference passed in may no
    // longer be valid.
    const CashSession s = session;
    const QString currency = cash->currency();
    const QString registerUuid = cashRegister.uuid;
    return new LiveData<QList<CashMovement>>(
        _services,
        [cash, sessionUuid]() -> QCoro::Task<QList<CashMovement>> {
            co_return co_await cash->services().registers().sessionMovements(sessionUuid);
        },
        [router, s, currency, cash, sales,
         registerUuid](const QList<CashMovement>& movements) -> QWidget* {
            // The figures are worked out from the session and its movements on each build, so this
            // view keeps no running balance that could drift from them.
            const SessionTotals totals = CashRegisterService::totalsOf(s, movements);
            auto* scroll = new QScrollArea;
            scroll->setObjectName(QStringLiteral("tillOperate"));
            scroll->setWidgetResizable(true);
            auto* inner = new QWidget;
            auto* column = new QVBoxLayout(inner);
            auto* balance = new SectionCard(translate(QStringLiteral("cash.till.balance")));
            qint64 theoretical = 0;
            // An exception from the calculation ends here, so the rest of the body is still built
            // and the balance shows 0.
            try {
                theoretical = totals.theoretical();
            } catch (const std::exception&) {
                theoretical = 0;
            }
            auto* big = new MoneyText(theoretical, currency, {.size = 40, .weight = QFont::Bold});
            big->setObjectName(QStringLiteral("tillBalance"));
            balance->body()->addWidget(big);
            auto* minis = new QHBoxLayout;
            // Adds one captioned amount to the row. It can capture by reference because it is
            // called only while this builder runs; the click handlers further down capture copies
            // instead.
            auto mini = [&](const char* key, qint64 amount, const char* name) {
                auto* box = new QVBoxLayout;
                box->addWidget(tillMuted(translate(QString::fromLatin1(key))));
                auto* value = new MoneyText(amount, currency);
                value->setObjectName(QString::fromLatin1(name));
                box->addWidget(value);
                minis->addLayout(box);
            };
            mini("cash.till.opening", totals.opening, "tillOpeningAmount");
            mini("cash.till.inflows", totals.cashIn, "tillInflows");
            mini("cash.till.outflows", totals.cashOut, "tillOutflows");
            // The non-cash figure gets a column only when it isn't zero, so with 0 the row has
            // three amounts.
            if (totals.nonCash != 0) mini("cash.till.non_cash", totals.nonCash, "tillNonCash");
            minis->addStretch();
            balance->body()->addLayout(minis);
            balance->body()->addWidget(
                new PlainLabel(translate(QStringLiteral("cash.till.session_since"),
                                         {{QStringLiteral("ref"), s.reference},
                                          {QStringLiteral("date"), cashDateOf(s.openedAt)}})));
            column->addWidget(balance);

            auto* operations = new SectionCard(translate(QStringLiteral("cash.till.operations")));
            auto* opRow = new QHBoxLayout;
            auto* refund = bigButton(QStringLiteral("tillRefund"),
                                     translate(QStringLiteral("cash.enum.kind.cashRefund")),
                                     Tone::accent, true);
            QObject::connect(refund, &QPushButton::clicked, refund, [=] {
                // The actor is read at the click, since whoever is at the till may have changed
                // after the body was drawn. With nobody there the click does nothing.
                const std::optional<CashActor> actor = cash->till();
                if (!actor) return;
                startDetached(showRefundDialog(refund, registerUuid, s, *actor, *cash, *sales),
                              QStringLiteral("Refund dialog"));
            });
            opRow->addWidget(refund);
            // One row for each movement button: its kind, object name and tone. An added row gets
            // its button, label and dialog from the loop below, provided the translations have an
            // entry for the name of its kind.
            const struct {
                MovementKind kind;
                const char* name;
                Tone tone;
            } kinds[] = {{MovementKind::manualIn, "tillCashIn", Tone::success},
                         {MovementKind::manualOut, "tillCashOut", Tone::danger},
                         {MovementKind::withdrawal, "tillWithdrawal", Tone::accent}};
            for (const auto& k : kinds) {
                auto* button = bigButton(
                    QString::fromLatin1(k.name),
                    translate(QStringLiteral("cash.enum.kind.") + enumName(k.kind)), k.tone, true);
                // The handler copies this value and needs nothing from the table, which is gone
                // once the builder returns.
                const MovementKind kind = k.kind;
                QObject::connect(button, &QPushButton::clicked, button, [=] {
                    const std::optional<CashActor> actor = cash->till();
                    if (!actor) return;
                    startDetached(showMovementDialog(button, kind, registerUuid, *actor, *cash),
                                  QStringLiteral("Movement dialog"));
                });
                opRow->addWidget(button);
            }
            operations->body()->addLayout(opRow);
            column->addWidget(operations);

            auto* end = new SectionCard(translate(QStringLiteral("cash.till.handover")));
            auto* endRow = new QHBoxLayout;
            auto* transfer =
                bigButton(QStringLiteral("tillTransfer"),
                          translate(QStringLiteral("cash.till.transfer")), Tone::warning);
            // Transferring and closing have routes of their own, so these two handlers only change
            // the location. They ask for no actor and start no coroutine here.
            QObject::connect(transfer, &QPushButton::clicked, transfer, [router] {
                router->replaceLocation(QUrl(QStringLiteral("/till/transfer")));
            });
            auto* close = bigButton(QStringLiteral("tillClose"),
                                    translate(QStringLiteral("cash.till.close")));
            QObject::connect(close, &QPushButton::clicked, close, [router] {
                router->replaceLocation(QUrl(QStringLiteral("/till/close")));
            });
            endRow->addWidget(transfer);
            endRow->addWidget(close);
            end->body()->addLayout(endRow);
            column->addWidget(end);

            auto* recent = new SectionCard(translate(QStringLiteral("cash.till.recent")));
            if (movements.isEmpty())
                recent->body()->addWidget(
                    new PlainLabel(translate(QStringLiteral("cash.till.no_movement"))));
            // Shows at most the first 30 movements, in the order they were loaded: of 45, those at
            // indexes 0 to 29 get a tile. The totals above are still worked out from the whole
            // list.
            for (qsizetype i = 0; i < movements.size() && i < 30; ++i)
                recent->body()->addWidget(new MovementTile(movements.at(i), currency));
            column->addWidget(recent);
            column->addStretch();
            // The inner widget already has its layout at this point, as QScrollArea needs in order
            // to size it. The scroll area owns the widget from here on.
            scroll->setWidget(inner);
            return scroll;
        });
}

// Lists the session's movements from the same query as the report, but without its limit of 30 and
// without balance or operations. It has a LiveData of its own, so it doesn't rely on the report
// having been shown.
QWidget* TillPage::salesView(const CashSession& session) {
    CashAppState* cash = &_services.cash;
    const QString sessionUuid = session.uuid;
    const QString currency = cash->currency();
    return new LiveData<QList<CashMovement>>(
        _services,
        [cash, sessionUuid]() -> QCoro::Task<QList<CashMovement>> {
            co_return co_await cash->services().registers().sessionMovements(sessionUuid);
        },
        [currency](const QList<CashMovement>& movements) -> QWidget* {
            auto* scroll = new QScrollArea;
            scroll->setObjectName(QStringLiteral("tillSales"));
            scroll->setWidgetResizable(true);
            auto* panel = new SectionCard(translate(QStringLiteral("cash.frame.nav_sales")));
            if (movements.isEmpty())
                panel->body()->addWidget(
                    new PlainLabel(translate(QStringLiteral("cash.till.no_movement"))));
            for (const CashMovement& movement : movements)
                panel->body()->addWidget(new MovementTile(movement, currency));
            // The stretch takes up spare height, so a short list stays at the top of the panel,
            // which the scroll area resizes to fit.
            panel->body()->addStretch();
            scroll->setWidget(panel);
            return scroll;
        });
}

// The sale comes from the holder, looked up by register, session and actor, and is not created in
// the page. A rebuilt body therefore asks the holder for its sale again instead of carrying one
// over from the old widget.
QWidget* TillPage::saleView(const CashRegister& cashRegister, const CashSession& session,
                            const CashActor& actor) {
    return new PosView(_holder.saleFor(cashRegister, session, actor), _services, _router);
}

}  // namespace kordavel
