/*
 * Builds the surroundings of the till's screens and swaps the body shown inside them. The
 * constructor lays out the header, two copies of the menu, the body slot and the status bar once,
 * then leaves texts, visibility and clock to the same methods that later changes go through.
 * setRegister and setSection store what they are given and call refresh, which copies it, together
 * with the company and the person at the till, into the labels and menu buttons. A click on a menu
 * entry goes to pick, which either moves the router or hands the section to the callback from
 * setSectionChange.
 */
#include "apps/core/cash/till/till_frame.h"

#include "apps/core/cash/till/till_parts.h"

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
#include "core/models/format/display_format.h"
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
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include <memory>

namespace kordavel {

namespace {

// One row of the menu: the section it stands for, the translation key of its text and the object
// name of its button. The key is also stored on the button, so that the text can be looked up
// again after a change of language.
struct TillMenuEntry {
    TillSection section;
    const char* key;
    const char* name;
};

// buildMenu walks this table for both menus, so the order here is the order on screen and a new
// row appears in each. In the drawer the object name gets a suffix: tillNavHome becomes
// tillNavHomeDrawer.
const TillMenuEntry kTillMenu[] = {
    {TillSection::home, "cash.frame.nav_home", "tillNavHome"},
    {TillSection::sales, "cash.frame.nav_sales", "tillNavSales"},
    {TillSection::report, "cash.frame.nav_report", "tillNavReport"},
    {TillSection::handover, "cash.frame.nav_handover", "tillNavHandover"},
    {TillSection::settings, "cash.frame.nav_settings", "tillNavSettings"},
};

QFrame* tillSeparator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    return line;
}

}  // namespace

// The labels, buttons and menus must exist before the three calls at the end, because refresh,
// showClock and layoutForWidth use most of them without a null check.
TillFrame::TillFrame(ScreenServices& services, RouterLocation& router, QWidget* parent)
    : QWidget(parent), _services(services), _router(router) {
    setObjectName(QStringLiteral("tillFrame"));
    // Set this early because retranslate shows the clock before tick has read the time for the
    // first time.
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
    // retranslate finds the button by this property. It renews only the accessible name here, as
    // the visible text is a symbol and not a translation.
    _menuButton->setProperty("tillKey", QStringLiteral("cash.frame.menu"));
    connect(_menuButton, &QPushButton::clicked, this, [this] {
        if (_drawer) _drawer->setVisible(!_drawer->isVisible());
    });
    top->addWidget(_menuButton);
    top->addWidget(new IconView(AppIcon::storefront, 28, [] { return AppColors::primary(); }));
    auto* names = new QVBoxLayout;
    // A company's name is as long as its owner made it: it gives way before the clock does,
    // so the header never makes the till wider than a phone.
    _company = new ElidedLabel;
    _company->setObjectName(QStringLiteral("tillCompany"));
    AppFonts::apply(_company, 16, QFont::Bold);
    names->addWidget(_company);
    // The label starts empty; retranslate, at the end of the constructor, gives the keyed labels
    // their first text.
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
    // Makes one header block, a separator and then a caption above a bold value, and hands the
    // value label back through the pointer. The returned box holds the separator too, so hiding
    // the box leaves no stray line behind.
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
    // This box is not kept, since refresh never hides it on its own: with nobody at the till it
    // shows a text saying so.
    block("cash.frame.cashier", &_cashier, "tillHeaderCashier");
    _sessionBlock = block("cash.frame.session", &_sessionValue, "tillHeaderSession");
    _registerBlock = block("cash.frame.register", &_registerValue, "tillHeaderRegister");
    top->addWidget(_blocks);
    column->addWidget(header);

    auto* main = new QHBoxLayout;
    main->setSpacing(0);
    // Both menus live as long as the frame and are only shown or hidden, so a resize rebuilds
    // nothing.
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
    _statusCompany = new ElidedLabel;
    _statusCompany->setObjectName(QStringLiteral("tillStatusCompany"));
    AppFonts::apply(_statusCompany, 12);
    _statusCompany->setColour([] { return AppColors::textSecondary(); });
    _statusCompany->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    bottom->addWidget(_statusCompany);
    bottom->addWidget(new IconView(AppIcon::storefront, 16, [] { return AppColors::textMuted(); }));
    column->addWidget(status);

    // retranslate comes first because it fills the texts, and tick comes last because it starts
    // the repeating clock.
    retranslate();
    layoutForWidth();
    tick();
}

// Remembers the label for retranslate and returns it, so the call can sit inside addWidget. The
// list holds guarded pointers: a label deleted later turns null and is skipped.
QLabel* TillFrame::keyed(QLabel* label, const char* key) {
    _keyed.append({label, QString::fromLatin1(key)});
    return label;
}

void TillFrame::retranslate() {
    for (const auto& [label, key] : _keyed)
        if (label) label->setText(translate(key));
    // The search goes through the whole tree, buttons inside the body included; those without a
    // tillKey are left alone.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        const QVariant key = button->property("tillKey");
        if (!key.isValid()) continue;
        const QString text = translate(key.toString());
        if (button != _menuButton) button->setText(text);
        button->setAccessibleName(text);
    }
    // The remaining texts are composed from state and not from a key alone, such as the session's
    // time or the date with its day name, so they are written again here.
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
        // Qt flips a checkable button at each click, before pick runs; refresh sets the mark again
        // from _section.
        button->setCheckable(true);
        button->setProperty("variant", "text");
        // refresh compares this number with the current section. A menu button without the
        // property is treated as the Lock button, so every new section entry needs it.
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
    // Locking only clears the person in the cash state. The header and this button follow at the
    // next refresh.
    connect(lock, &QPushButton::clicked, this, [this] { _services.cash.setTill(std::nullopt); });
    column->addWidget(lock);
    return menu;
}

// The limit itself counts as wide: 999 pixels use the drawer, 1000 the side menu. layoutForWidth
// draws the line at the same place.
bool TillFrame::menuInDrawer() const {
    return width() < kWideMenu;
}

// Settings leaves through the router and never reaches the callback. Handover does so only with
// someone at the till; otherwise it goes to the callback like the home entry.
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

// The layout makes the frame the parent of the new body, and null leaves the slot empty. The old
// body is deleted later and not at once, so a click handler inside it that led here can still
// finish. The body already shown must not be passed again, as it would be deleted.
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

// The frame does not listen for changes, so this has to be called after the company or the person
// at the till changes.
void TillFrame::refresh() {
    const QString company = tillCompanyName(_services);
    _company->setText(
        (company.isEmpty() ? translate(QStringLiteral("cash.app_name")) : company).toUpper());
    _statusCompany->setText(company);
    const std::optional<CashActor> actor = _services.cash.till();
    _cashier->setText(actor ? actor->name() : translate(QStringLiteral("cash.till.nobody")));
    // The opening time is shown in local time: 07:30 UTC reads 09:30 at UTC+2. Without a session
    // the old text stays, but its block is hidden below.
    if (_session)
        _sessionValue->setText(
            translate(QStringLiteral("cash.frame.since"),
                      {{QStringLiteral("time"),
                        _session->openedAt.toLocalTime().toString(QStringLiteral("HH:mm"))}}));
    if (_register) _registerValue->setText(_register->code);
    _sessionBlock->setVisible(_session.has_value());
    _registerBlock->setVisible(_register.has_value());
    // The hidden menu is updated as well, so opening the drawer or widening the window shows the
    // right mark without another refresh.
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

// Writes the time last read by tick and does not read it anew, so a change of language redraws the
// same moment.
void TillFrame::showClock() {
    _date->setText(display::namedDate(_clock.date(), QStringLiteral("dddd d MMMM yyyy"),
                                      Localization::instance().language()));
    _time->setText(_clock.toString(QStringLiteral("HH:mm")));
}

// Each call schedules the next one, so the chain is started once, by the constructor; a second
// start would run two side by side. At 15000 ms a new minute appears up to about 15 seconds late.
void TillFrame::tick() {
    _clock = _services.seams.clock.now().toLocalTime();
    showClock();
    // If the frame is destroyed during the wait, the guard is null and the chain ends.
    QPointer<TillFrame> guard = this;
    UIHelper::timer().after(std::chrono::milliseconds(kClockMs), this, [guard] {
        if (guard) guard->tick();
    });
}

// At 1050 pixels the side menu shows without the header's blocks, at 1100 both show, and at 999
// only the menu button is left. A minimum of 1 overrides the one Qt takes from the layout, and 0
// gives it back.
void TillFrame::layoutForWidth() {
    const bool wide = width() >= kWideMenu;
    _menu->setVisible(wide);
    // The drawer is only closed here; after narrowing it stays closed until the menu button is
    // pressed.
    if (wide && _drawer) _drawer->hide();
    _menuButton->setVisible(!wide);
    _blocks->setVisible(width() >= kWideHeader);
    // The side menu and the header's blocks show only at widths far above what they need, and
    // go only once a narrower width is given: their minimum must not hold the window wider.
    setMinimumWidth(wide ? 1 : 0);
}

// width() already holds the new size when this event arrives, so the layout can be decided from it
// directly.
void TillFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutForWidth();
}

}  // namespace kordavel
