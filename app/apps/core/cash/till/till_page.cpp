#include "apps/core/cash/till/till_page.h"

#include "apps/core/cash/till/till_dialogs.h"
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

namespace {

struct TillMenuEntry {
    TillSection section;
    const char* key;
    const char* name;
};

const TillMenuEntry kTillMenu[] = {
    {TillSection::home, "cash.frame.nav_home", "tillNavHome"},
    {TillSection::sales, "cash.frame.nav_sales", "tillNavSales"},
    {TillSection::report, "cash.frame.nav_report", "tillNavReport"},
    {TillSection::handover, "cash.frame.nav_handover", "tillNavHandover"},
    {TillSection::settings, "cash.frame.nav_settings", "tillNavSettings"},
};

QString tillCompanyName(ScreenServices& services) {
    const CompanyContext* context = services.context.context();
    return context ? context->companyName.value_or(QString()) : QString();
}

QLabel* tillMuted(const QString& text) {
    auto* label = new PlainLabel(text);
    AppFonts::apply(label, 12);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, AppColors::textMuted());
    label->setPalette(p);
    return label;
}

QWidget* tillProgress(const QString& name) {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    auto* bar = new QProgressBar;
    bar->setObjectName(name);
    bar->setRange(0, 0);
    bar->setMaximumWidth(200);
    column->addStretch();
    column->addWidget(bar, 0, Qt::AlignCenter);
    column->addStretch();
    return holder;
}

QFrame* tillSeparator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    return line;
}

}  // namespace

QString anomalyReasonText(const std::optional<QString>& reason) {
    if (!reason || reason->isEmpty()) return QStringLiteral("-");
    const QString key = QStringLiteral("cash.anomaly.") + *reason;
    const QString text = translate(key);
    return text == key ? *reason : text;
}

QWidget* tillMessage(const QString& objectName, const QString& text, QColor colour,
                     QWidget* action) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->addStretch();
    const QColor tone = colour.isValid() ? colour : AppColors::textMuted();
    auto* icon = new IconView(AppIcon::info, 64, [tone] { return tone; });
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* label = new PlainLabel(text);
    label->setObjectName(QStringLiteral("tillMessageText"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    AppFonts::apply(label, 18);
    column->addWidget(label);
    if (action) column->addWidget(action, 0, Qt::AlignHCenter);
    column->addStretch();
    scroll->setWidget(inner);
    return scroll;
}

// ---- frame ----

TillFrame::TillFrame(ScreenServices& services, RouterLocation& router, QWidget* parent)
    : QWidget(parent), _services(services), _router(router) {
    setObjectName(QStringLiteral("tillFrame"));
    _clock = services.seams.clock.now().toLocalTime();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QFrame;
    header->setObjectName(QStringLiteral("tillHeader"));
    header->setFrameShape(QFrame::StyledPanel);
    auto* top = new QHBoxLayout(header);
    _menuButton = new QPushButton(QStringLiteral("\u2630"));
    _menuButton->setObjectName(QStringLiteral("tillMenuButton"));
    _menuButton->setAccessibleName(translate(QStringLiteral("cash.frame.menu")));
    _menuButton->setProperty("tillKey", QStringLiteral("cash.frame.menu"));
    connect(_menuButton, &QPushButton::clicked, this, [this] {
        if (_drawer) _drawer->setVisible(!_drawer->isVisible());
    });
    top->addWidget(_menuButton);
    top->addWidget(new IconView(AppIcon::storefront, 28, [] { return AppColors::primary(); }));
    auto* names = new QVBoxLayout;
    _company = new PlainLabel;
    _company->setObjectName(QStringLiteral("tillCompany"));
    AppFonts::apply(_company, 16, QFont::Bold);
    names->addWidget(_company);
    names->addWidget(keyed(tillMuted(QString()), "cash.app_name"));
    top->addLayout(names);
    top->addStretch(1);
    auto* clock = new QVBoxLayout;
    _date = new PlainLabel;
    _date->setObjectName(QStringLiteral("tillDate"));
    _time = new PlainLabel;
    _time->setObjectName(QStringLiteral("tillTime"));
    AppFonts::apply(_time, 18, QFont::Bold);
    clock->addWidget(_date, 0, Qt::AlignRight);
    clock->addWidget(_time, 0, Qt::AlignRight);
    top->addLayout(clock);
    _blocks = new QWidget;
    _blocks->setObjectName(QStringLiteral("tillHeaderBlocks"));
    auto* blocks = new QHBoxLayout(_blocks);
    blocks->setContentsMargins(0, 0, 0, 0);
    auto block = [&](const char* key, QLabel** value, const char* name) {
        auto* box = new QWidget;
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(tillSeparator());
        auto* texts = new QVBoxLayout;
        texts->addWidget(keyed(tillMuted(QString()), key));
        *value = new PlainLabel;
        (*value)->setObjectName(QString::fromLatin1(name));
        AppFonts::apply(*value, 14, QFont::Bold);
        texts->addWidget(*value);
        row->addLayout(texts);
        blocks->addWidget(box);
        return box;
    };
    block("cash.frame.cashier", &_cashier, "tillHeaderCashier");
    _sessionBlock = block("cash.frame.session", &_sessionValue, "tillHeaderSession");
    _registerBlock = block("cash.frame.register", &_registerValue, "tillHeaderRegister");
    top->addWidget(_blocks);
    column->addWidget(header);

    auto* main = new QHBoxLayout;
    main->setSpacing(0);
    _menu = buildMenu(false);
    main->addWidget(_menu);
    _drawer = buildMenu(true);
    _drawer->hide();
    main->addWidget(_drawer);
    _bodySlot = new QVBoxLayout;
    main->addLayout(_bodySlot, 1);
    column->addLayout(main, 1);

    auto* status = new QFrame;
    status->setObjectName(QStringLiteral("tillStatusBar"));
    auto* bottom = new QHBoxLayout(status);
    auto* dot = new PlainLabel(QStringLiteral("\u25cf"));
    setTone(dot, Tone::success);
    bottom->addWidget(dot);
    bottom->addWidget(keyed(tillMuted(QString()), "cash.frame.status_ok"));
    bottom->addStretch();
    _statusCompany = tillMuted(QString());
    _statusCompany->setObjectName(QStringLiteral("tillStatusCompany"));
    bottom->addWidget(_statusCompany);
    bottom->addWidget(new IconView(AppIcon::storefront, 16, [] { return AppColors::textMuted(); }));
    column->addWidget(status);

    retranslate();
    layoutForWidth();
    tick();
}

QLabel* TillFrame::keyed(QLabel* label, const char* key) {
    _keyed.append({label, QString::fromLatin1(key)});
    return label;
}

void TillFrame::retranslate() {
    for (const auto& [label, key] : _keyed)
        if (label) label->setText(translate(key));
    for (QPushButton* button : findChildren<QPushButton*>()) {
        const QVariant key = button->property("tillKey");
        if (!key.isValid()) continue;
        const QString text = translate(key.toString());
        if (button != _menuButton) button->setText(text);
        button->setAccessibleName(text);
    }
    refresh();
    showClock();
}

QWidget* TillFrame::buildMenu(bool drawer) {
    auto* menu = new QFrame;
    menu->setObjectName(drawer ? QStringLiteral("tillDrawer") : QStringLiteral("tillSideMenu"));
    menu->setFixedWidth(210);
    menu->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(menu);
    for (const TillMenuEntry& entry : kTillMenu) {
        auto* button = new QPushButton(translate(QString::fromLatin1(entry.key)));
        button->setProperty("tillKey", QString::fromLatin1(entry.key));
        button->setObjectName(QString::fromLatin1(entry.name) +
                              (drawer ? QStringLiteral("Drawer") : QString()));
        button->setAccessibleName(button->text());
        button->setCheckable(true);
        button->setProperty("variant", "text");
        button->setProperty("tillSection", static_cast<int>(entry.section));
        const TillSection section = entry.section;
        connect(button, &QPushButton::clicked, this, [this, section] { pick(section); });
        column->addWidget(button);
    }
    column->addStretch();
    auto* lock = new QPushButton(translate(QStringLiteral("cash.till.lock")));
    lock->setObjectName(drawer ? QStringLiteral("tillLockDrawer") : QStringLiteral("tillLock"));
    lock->setAccessibleName(lock->text());
    lock->setProperty("tillKey", QStringLiteral("cash.till.lock"));
    connect(lock, &QPushButton::clicked, this, [this] { _services.cash.setTill(std::nullopt); });
    column->addWidget(lock);
    return menu;
}

bool TillFrame::menuInDrawer() const {
    return width() < kWideMenu;
}

void TillFrame::pick(TillSection section) {
    if (menuInDrawer() && _drawer) _drawer->hide();
    if (section == TillSection::settings) {
        _router.replaceLocation(QUrl(QStringLiteral("/till/admin")));
        return;
    }
    if (section == TillSection::handover && _services.cash.till()) {
        _router.replaceLocation(QUrl(QStringLiteral("/till/transfer")));
        return;
    }
    if (_change) _change(section);
}

void TillFrame::setBody(QWidget* body) {
    if (_body) {
        _bodySlot->removeWidget(_body);
        _body->deleteLater();
    }
    _body = body;
    if (_body) _bodySlot->addWidget(_body);
}

void TillFrame::setRegister(std::optional<CashRegister> cashRegister,
                            std::optional<CashSession> session) {
    _register = std::move(cashRegister);
    _session = std::move(session);
    refresh();
}

void TillFrame::setSection(TillSection section) {
    _section = section;
    refresh();
}

void TillFrame::setSectionChange(std::function<void(TillSection)> change) {
    _change = std::move(change);
}

void TillFrame::refresh() {
    const QString company = tillCompanyName(_services);
    _company->setText(
        (company.isEmpty() ? translate(QStringLiteral("cash.app_name")) : company).toUpper());
    _statusCompany->setText(company);
    const std::optional<CashActor> actor = _services.cash.till();
    _cashier->setText(actor ? actor->name() : translate(QStringLiteral("cash.till.nobody")));
    if (_session)
        _sessionValue->setText(
            translate(QStringLiteral("cash.frame.since"),
                      {{QStringLiteral("time"),
                        _session->openedAt.toLocalTime().toString(QStringLiteral("HH:mm"))}}));
    if (_register) _registerValue->setText(_register->code);
    _sessionBlock->setVisible(_session.has_value());
    _registerBlock->setVisible(_register.has_value());
    for (QWidget* menu : {_menu, _drawer}) {
        if (!menu) continue;
        for (QPushButton* button : menu->findChildren<QPushButton*>()) {
            const QVariant section = button->property("tillSection");
            if (section.isValid())
                button->setChecked(section.toInt() == static_cast<int>(_section));
            else
                button->setVisible(actor.has_value());
        }
    }
}

void TillFrame::showClock() {
    const QLocale locale(Localization::instance().language());
    _date->setText(locale.toString(_clock.date(), QStringLiteral("dddd d MMMM yyyy")));
    _time->setText(_clock.toString(QStringLiteral("HH:mm")));
}

void TillFrame::tick() {
    _clock = _services.seams.clock.now().toLocalTime();
    showClock();
    QPointer<TillFrame> guard = this;
    UIHelper::timer().after(std::chrono::milliseconds(kClockMs), this, [guard] {
        if (guard) guard->tick();
    });
}

void TillFrame::layoutForWidth() {
    const bool wide = width() >= kWideMenu;
    _menu->setVisible(wide);
    if (wide && _drawer) _drawer->hide();
    _menuButton->setVisible(!wide);
    _blocks->setVisible(width() >= kWideHeader);
}

void TillFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutForWidth();
}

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
    // The frame re-sets its texts in place; the body is drawn again from the state held above
    // the page (the kept sale keeps its cart and what was typed).
    _frame->retranslate();
    _bodyKey.clear();
    redraw();
}

void TillPage::redraw() {
    const TillState& state = _holder.state();
    _frame->setSection(state.section);
    // A body is rebuilt only when what it shows changed: a dialog opened from it (a PIN, the
    // opening count) stays while the cash state tells of other changes.
    const QString key = state.bodyKey();
    const bool same = key == _bodyKey && _frame->body();
    _bodyKey = key;
    const TillView view = state.view();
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
    TillHolder* holder = &_holder;
    _frame->setSectionChange([holder](TillSection section) { holder->setSection(section); });
    if (!same) _frame->setBody(bodyFor(state));
}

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
        case TillView::noRegister:
            break;
    }
    return new QWidget;
}

// ---- closed: opening ----

namespace {

// The opening float: the count, or none when cancelled.
struct TillOpening {
    qint64 amount = 0;
    std::optional<CashBreakdown> breakdown;
};

QCoro::Task<std::optional<TillOpening>> askTillOpening(QWidget* context, QString currency) {
    auto* dialog = new AppDialog(context, trText(QStringLiteral("cash.till.opening_title")), false);
    dialog->setObjectName(QStringLiteral("openingDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(560);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* help = new PlainLabel(translate(QStringLiteral("cash.till.opening_help")));
    help->setWordWrap(true);
    column->addWidget(help);
    auto counted = std::make_shared<std::optional<TillOpening>>();
    auto openButton = std::make_shared<QPointer<QPushButton>>();
    auto* count = new CountInput(
        translate(QStringLiteral("cash.till.opening_float")), std::nullopt, QString(), currency,
        [counted, openButton](std::optional<qint64> total, std::optional<CashBreakdown> breakdown) {
            if (total && Money::isAmount(*total))
                *counted = TillOpening{*total, breakdown};
            else
                counted->reset();
            if (*openButton) (*openButton)->setEnabled(counted->has_value());
        });
    column->addWidget(count);
    dialog->setContent(body);
    dialog->addButton({.objectName = QStringLiteral("openingCancel"),
                       .label = trText(QStringLiteral("cash.common.cancel")),
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); }});
    QPushButton* open = dialog->addButton({.objectName = QStringLiteral("openingConfirm"),
                                           .label = trText(QStringLiteral("cash.till.open")),
                                           .kind = DialogButton::Kind::filled,
                                           .onPressed =
                                               [counted](AppDialog& d) {
                                                   if (counted->has_value())
                                                       d.finish(QDialog::Accepted);
                                               },
                                           .isDefault = true});
    open->setEnabled(false);
    *openButton = open;
    dialog->open();
    const int result = co_await closed(dialog);
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return *counted;
}

QCoro::Task<void> openTillRegister(QPointer<QWidget> view, ScreenServices* services,
                                   QString registerUuid) {
    CashAppState& cash = services->cash;
    CashServices& cs = cash.services();
    const QList<CashUser> users = co_await cs.auth().activeUsers();
    if (!view) co_return;
    std::function<QCoro::Task<CashActor>(CashUser, QString)> check =
        [&cs](CashUser user, QString pin) -> QCoro::Task<CashActor> {
        co_return co_await cs.auth().authenticate(user.uuid, pin, QStringLiteral("sign_in"));
    };
    const QString title = translate(QStringLiteral("cash.till.who_opens"));
    const std::optional<CashActor> actor =
        co_await pickAndAuthenticate<CashActor>(view, title, users, check);
    if (!actor || !view) co_return;
    cash.setTill(*actor);
    const QString currency = cash.currency();
    const std::optional<TillOpening> opening = co_await askTillOpening(view, currency);
    if (!opening) co_return;
    const CashActor opener = *actor;
    const TillOpening counted = *opening;
    const std::function<QCoro::Task<void>()> open = [&cs, opener, registerUuid,
                                                     counted]() -> QCoro::Task<void> {
        co_await cs.registers().openSession(opener, registerUuid, counted.amount,
                                            counted.breakdown);
    };
    const bool done = co_await runCash(open);
    if (done)
        UIHelper::showSnackBar(translate(
            QStringLiteral("cash.till.opened"),
            {{QStringLiteral("amount"), Money::format(counted.amount, false, currency)}}));
}

}  // namespace

QWidget* TillPage::closedView(const CashRegister& cashRegister) {
    auto* button =
        bigButton(QStringLiteral("tillOpen"), translate(QStringLiteral("cash.till.open")));
    QWidget* view = tillMessage(QStringLiteral("tillClosed"),
                                translate(QStringLiteral("cash.till.closed")), {}, button);
    ScreenServices* services = &_services;
    const QString uuid = cashRegister.uuid;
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
    const QString cashierId = session.cashierId;
    connect(button, &QPushButton::clicked, view, [guard, cash, cashierId] {
        startDetached(
            [guard, cash, cashierId]() -> QCoro::Task<void> {
                CashServices& cs = cash->services();
                const CashUser user = co_await cs.store().user(cashierId);
                if (!guard) co_return;
                std::function<QCoro::Task<CashActor>(QString)> check =
                    [&cs, user](QString pin) -> QCoro::Task<CashActor> {
                    co_return co_await cs.auth().authenticate(user.uuid, pin,
                                                              QStringLiteral("sign_in"));
                };
                QWidget* context = guard;
                const std::optional<CashActor> actor =
                    co_await askPin<CashActor>(context, user, check);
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
    struct Pending {
        CashTransfer transfer;
        CashUser sender;
        CashUser recipient;
    };
    const QString uuid = cashRegister.uuid;
    auto* live = new LiveData<std::optional<Pending>>(
        _services,
        [cash, uuid]() -> QCoro::Task<std::optional<Pending>> {
            CashServices& cs = cash->services();
            const std::optional<CashTransfer> transfer = co_await cs.registers().openTransfer(uuid);
            if (!transfer) co_return std::nullopt;
            const CashUser sender = co_await cs.store().user(transfer->fromUserId);
            const CashUser recipient = co_await cs.store().user(transfer->toUserId);
            co_return Pending{*transfer, sender, recipient};
        },
        [cash, router](const std::optional<Pending>& pending) -> QWidget* {
            if (!pending) return tillProgress(QStringLiteral("tillPendingLoading"));
            auto* actions = new QWidget;
            auto* column = new QVBoxLayout(actions);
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
                          [] { return AppColors::primary(); });
            take->setEnabled(!inactive);
            column->addWidget(take);
            const CashUser recipient = pending->recipient;
            const CashUser sender = pending->sender;
            const QString transferUuid = pending->transfer.uuid;
            QPointer<QWidget> guard = actions;
            QObject::connect(
                take, &QPushButton::clicked, actions,
                [guard, cash, router, recipient, transferUuid] {
                    startDetached(
                        [guard, cash, router, recipient, transferUuid]() -> QCoro::Task<void> {
                            CashServices& cs = cash->services();
                            const CashUser user = co_await cs.store().user(recipient.uuid);
                            if (!guard) co_return;
                            std::function<QCoro::Task<CashActor>(QString)> check =
                                [&cs, user](QString pin) -> QCoro::Task<CashActor> {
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
                            cash->setTill(*actor);
                            router->replaceLocation(
                                QUrl(QStringLiteral("/till/takeover?id=") + transferUuid));
                        },
                        QStringLiteral("Taking the drawer over"));
                });
            if (pending->transfer.status == TransferStatus::pending) {
                auto* cancel = bigButton(
                    QStringLiteral("tillCancelHandover"),
                    translate(QStringLiteral("cash.transfer.cancel")),
                    [] { return AppColors::danger(); }, true);
                column->addWidget(cancel);
                QObject::connect(
                    cancel, &QPushButton::clicked, actions, [guard, cash, sender, transferUuid] {
                        startDetached(
                            [guard, cash, sender, transferUuid]() -> QCoro::Task<void> {
                                CashServices& cs = cash->services();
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
                                notRequired.required = false;
                                const std::optional<QString> reason =
                                    co_await askText(context, label, title, notRequired);
                                if (!reason) co_return;
                                const CashActor a = *actor;
                                const QString r = *reason;
                                const std::function<QCoro::Task<void>()> cancel =
                                    [&cs, a, transferUuid, r]() -> QCoro::Task<void> {
                                    co_await cs.registers().cancelTransfer(a, transferUuid, r);
                                };
                                const bool done = co_await runCash(cancel);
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
            const SessionTotals totals = CashRegisterService::totalsOf(s, movements);
            auto* scroll = new QScrollArea;
            scroll->setObjectName(QStringLiteral("tillOperate"));
            scroll->setWidgetResizable(true);
            auto* inner = new QWidget;
            auto* column = new QVBoxLayout(inner);
            auto* balance = new SectionCard(translate(QStringLiteral("cash.till.balance")));
            qint64 theoretical = 0;
            try {
                theoretical = totals.theoretical();
            } catch (const std::exception&) {
                theoretical = 0;
            }
            auto* big = new MoneyText(theoretical, currency, {.size = 40, .weight = QFont::Bold});
            big->setObjectName(QStringLiteral("tillBalance"));
            balance->body()->addWidget(big);
            auto* minis = new QHBoxLayout;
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
            auto* refund =
                bigButton(QStringLiteral("tillRefund"),
                          translate(QStringLiteral("cash.enum.kind.cashRefund")), {}, true);
            QObject::connect(refund, &QPushButton::clicked, refund, [=] {
                const std::optional<CashActor> actor = cash->till();
                if (!actor) return;
                startDetached(showRefundDialog(refund, registerUuid, s, *actor, *cash, *sales),
                              QStringLiteral("Refund dialog"));
            });
            opRow->addWidget(refund);
            const struct {
                MovementKind kind;
                const char* name;
                ColourRole colour;
            } kinds[] = {
                {MovementKind::manualIn, "tillCashIn", [] { return AppColors::success(); }},
                {MovementKind::manualOut, "tillCashOut", [] { return AppColors::danger(); }},
                {MovementKind::withdrawal, "tillWithdrawal", {}}};
            for (const auto& k : kinds) {
                auto* button =
                    bigButton(QString::fromLatin1(k.name),
                              translate(QStringLiteral("cash.enum.kind.") + enumName(k.kind)),
                              k.colour, true);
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
            auto* transfer = bigButton(QStringLiteral("tillTransfer"),
                                       translate(QStringLiteral("cash.till.transfer")),
                                       [] { return AppColors::warning(); });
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
            for (qsizetype i = 0; i < movements.size() && i < 30; ++i)
                recent->body()->addWidget(new MovementTile(movements.at(i), currency));
            column->addWidget(recent);
            column->addStretch();
            scroll->setWidget(inner);
            return scroll;
        });
}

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
            panel->body()->addStretch();
            scroll->setWidget(panel);
            return scroll;
        });
}

QWidget* TillPage::saleView(const CashRegister& cashRegister, const CashSession& session,
                            const CashActor& actor) {
    return new PosView(_holder.saleFor(cashRegister, session, actor), _services, _router);
}

// ---- back to administration ----

QWidget* backToAdminPage(ScreenServices& services, RouterLocation& router) {
    CashAppState* cash = &services.cash;
    RouterLocation* r = &router;
    auto* stay = new QPushButton(translate(QStringLiteral("cash.back_admin.stay")));
    followLanguage(stay,
                   [stay] { stay->setText(translate(QStringLiteral("cash.back_admin.stay"))); });
    stay->setObjectName(QStringLiteral("backAdminStay"));
    stay->setProperty("variant", "text");
    QObject::connect(stay, &QPushButton::clicked, stay,
                     [r] { r->replaceLocation(QUrl(QStringLiteral("/till"))); });
    auto actor = std::make_shared<std::optional<CashActor>>();
    return new AdminPinScreen(
        cash->services().auth(), tillCompanyName(services), QStringLiteral("cash.back_admin.title"),
        QStringLiteral("cash.back_admin.help"),
        [cash, actor](CashUser admin, QString pin) -> QCoro::Task<void> {
            *actor = co_await cash->services().station().switchToAdmin(admin.uuid, pin);
        },
        [cash, r, actor] {
            if (!*actor) return;
            cash->forgetEveryone();
            cash->setAdmin(**actor);
            r->replaceLocation(QUrl(QStringLiteral("/dashboard")));
        },
        stay);
}

}  // namespace kordavel

// ---- movement and refund dialogs ----

namespace kordavel {

namespace {

QList<CashCounterpart> counterpartsOf(MovementKind kind) {
    switch (kind) {
        case MovementKind::manualIn:
            return {CashCounterpart::owner, CashCounterpart::bank, CashCounterpart::safe,
                    CashCounterpart::otherIncome};
        case MovementKind::withdrawal:
            return {CashCounterpart::bank, CashCounterpart::safe, CashCounterpart::owner};
        default:
            return {CashCounterpart::expense, CashCounterpart::bank, CashCounterpart::owner,
                    CashCounterpart::safe};
    }
}

}  // namespace

QCoro::Task<void> showMovementDialog(QWidget* context, MovementKind kind, QString registerUuid,
                                     CashActor actor, CashAppState& cash) {
    auto* dialog =
        new AppDialog(context, trText(QStringLiteral("cash.enum.kind.") + enumName(kind)), false);
    dialog->setObjectName(QStringLiteral("movementDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(480);
    // One request key for the dialog's whole life: a second save after a write that went through
    // finds that movement.
    const QString requestKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString currency = cash.currency();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* amount =
        new AmountField(translate(QStringLiteral("cash.movement.amount")), currency, true);
    amount->edit()->setObjectName(QStringLiteral("movementAmount"));
    column->addWidget(amount);
    column->addWidget(new PlainLabel(translate(QStringLiteral("cash.movement.counterpart"))));
    const QList<CashCounterpart> choices = counterpartsOf(kind);
    auto chosen = std::make_shared<CashCounterpart>(choices.first());
    auto* chips = new QHBoxLayout;
    auto* group = new QButtonGroup(body);
    auto* help = tillMuted(QString());
    help->setObjectName(QStringLiteral("movementCounterpartHelp"));
    help->setWordWrap(true);
    for (const CashCounterpart counterpart : choices) {
        auto* chip = new QPushButton(
            translate(QStringLiteral("cash.enum.counterpart.") + enumName(counterpart)));
        chip->setObjectName(QStringLiteral("counterpart_") + enumName(counterpart));
        chip->setProperty("variant", "chip");
        chip->setCheckable(true);
        chip->setChecked(counterpart == *chosen);
        group->addButton(chip);
        QObject::connect(chip, &QPushButton::clicked, chip, [chosen, counterpart, help] {
            *chosen = counterpart;
            help->setText(
                translate(QStringLiteral("cash.counterpart_help.") + enumName(counterpart)));
        });
        chips->addWidget(chip);
    }
    chips->addStretch();
    column->addLayout(chips);
    help->setText(translate(QStringLiteral("cash.counterpart_help.") + enumName(*chosen)));
    column->addWidget(help);
    column->addWidget(new PlainLabel(translate(QStringLiteral("cash.movement.reason_required"))));
    auto* reason = new QLineEdit;
    reason->setObjectName(QStringLiteral("movementReason"));
    reason->setAccessibleName(translate(QStringLiteral("cash.movement.reason_required")));
    column->addWidget(reason);
    auto* reasonError = new PlainLabel;
    reasonError->setObjectName(QStringLiteral("movementReasonError"));
    setTone(reasonError, Tone::danger);
    reasonError->hide();
    column->addWidget(reasonError);
    column->addWidget(new PlainLabel(translate(QStringLiteral("cash.movement.external_ref"))));
    auto* external = new QLineEdit;
    external->setObjectName(QStringLiteral("movementExternalRef"));
    external->setAccessibleName(translate(QStringLiteral("cash.movement.external_ref")));
    column->addWidget(external);
    dialog->setContent(body);

    auto busy = std::make_shared<bool>(false);
    QPushButton* cancel = dialog->addButton({.objectName = QStringLiteral("movementCancel"),
                                             .label = trText(QStringLiteral("cash.common.cancel")),
                                             .onPressed = [busy](AppDialog& d) {
                                                 if (!*busy) d.finish(QDialog::Rejected);
                                             }});
    CashAppState* state = &cash;
    QPushButton* save = nullptr;
    auto saveRef = std::make_shared<QPointer<QPushButton>>();
    save = dialog->addButton(
        {.objectName = QStringLiteral("movementSave"),
         .label = trText(QStringLiteral("cash.common.save")),
         .kind = DialogButton::Kind::filled,
         .onPressed =
             [=](AppDialog& d) {
                 if (*busy) return;
                 const bool amountOk = amount->validate();
                 const bool reasonOk = !reason->text().trimmed().isEmpty();
                 reasonError->setText(translate(QStringLiteral("cash.err.reason_required")));
                 reasonError->setVisible(!reasonOk);
                 if (!amountOk || !reasonOk) return;
                 *busy = true;
                 cancel->setEnabled(false);
                 if (*saveRef) (*saveRef)->setEnabled(false);
                 const qint64 minor = *amount->amount();
                 const CashCounterpart counterpart = *chosen;
                 const QString why = reason->text();
                 const QString ref = external->text();
                 QPointer<AppDialog> guard = &d;
                 startDetached(
                     [=]() -> QCoro::Task<void> {
                         const std::function<QCoro::Task<void>()> record =
                             [=]() -> QCoro::Task<void> {
                             co_await state->services().registers().recordMovement(
                                 actor, registerUuid, kind, minor, counterpart, why, ref,
                                 requestKey);
                         };
                         const bool done = co_await runCash(record);
                         if (!guard) co_return;
                         if (done) {
                             guard->finish(QDialog::Accepted);
                             co_return;
                         }
                         *busy = false;
                         cancel->setEnabled(true);
                         if (*saveRef) (*saveRef)->setEnabled(true);
                     },
                     QStringLiteral("Recording a movement"));
             },
         .isDefault = true});
    *saveRef = save;
    dialog->open();
    amount->edit()->setFocus();
    co_await closed(dialog);
}

QCoro::Task<void> showRefundDialog(QWidget* context, QString registerUuid, CashSession session,
                                   CashActor actor, CashAppState& cash, TillSale& sales) {
    auto* dialog = new AppDialog(context, trText(QStringLiteral("cash.refund.title")));
    dialog->setObjectName(QStringLiteral("refundDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->resize(520, 420);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addWidget(tillProgress(QStringLiteral("refundLoading")));
    dialog->setContent(body);
    dialog->addButton({.objectName = QStringLiteral("refundClose"),
                       .label = trText(QStringLiteral("cash.common.close")),
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); },
                       .isCancel = true});
    dialog->open();
    QPointer<AppDialog> guard = dialog;
    const QList<CashMovement> refundable =
        co_await cash.services().registers().refundableSales(session.uuid);
    if (!guard) co_return;
    QLayoutItem* item = nullptr;
    while ((item = column->takeAt(0))) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const QString currency = cash.currency();
    if (refundable.isEmpty()) {
        auto* none = new PlainLabel(translate(QStringLiteral("cash.refund.none")));
        none->setObjectName(QStringLiteral("refundNone"));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
    } else {
        auto* helpText = tillMuted(translate(QStringLiteral("cash.refund.help")));
        helpText->setWordWrap(true);
        column->addWidget(helpText);
        auto busy = std::make_shared<bool>(false);
        auto buttons = std::make_shared<QList<QPointer<QPushButton>>>();
        for (const CashMovement& sale : refundable) {
            auto* action = new QPushButton(translate(QStringLiteral("cash.refund.action")));
            action->setObjectName(QStringLiteral("refund_") +
                                  sale.sourceRef.value_or(sale.reference));
            action->setAccessibleName(action->text());
            buttons->append(action);
            column->addWidget(new MovementTile(sale, currency, action));
            CashAppState* state = &cash;
            TillSale* till = &sales;
            QObject::connect(action, &QPushButton::clicked, action, [=] {
                if (*busy) return;
                startDetached(
                    [=]() -> QCoro::Task<void> {
                        TranslationArgs args;
                        args.insert(QStringLiteral("ticket"), sale.sourceRef.value_or(QString()));
                        args.insert(QStringLiteral("amount"),
                                    Money::format(sale.amount, false, currency));
                        const QString title =
                            translate(QStringLiteral("cash.refund.confirm_title"));
                        const QString message =
                            translate(QStringLiteral("cash.refund.confirm"), args);
                        ConfirmOptions danger;
                        danger.danger = true;
                        QWidget* context = guard;
                        const bool sure = co_await confirmAction(context, title, message, danger);
                        if (!sure || !guard) co_return;
                        *busy = true;
                        for (const QPointer<QPushButton>& b : *buttons)
                            if (b) b->setEnabled(false);
                        const std::function<QCoro::Task<void>()> refundIt =
                            [=]() -> QCoro::Task<void> {
                            co_await till->refundTicket(actor, registerUuid, sale);
                        };
                        const bool done = co_await runCash(refundIt);
                        if (!guard) co_return;
                        if (done) {
                            UIHelper::showSnackBar(translate(QStringLiteral("cash.refund.done")));
                            guard->finish(QDialog::Accepted);
                            co_return;
                        }
                        *busy = false;
                        for (const QPointer<QPushButton>& b : *buttons)
                            if (b) b->setEnabled(true);
                        (void)state;
                    },
                    QStringLiteral("Refunding a ticket"));
            });
        }
        column->addStretch();
    }
    co_await closed(dialog);
}

}  // namespace kordavel
