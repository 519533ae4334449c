/*
 * Builds the settings area: a fixed catalogue of tabs filtered by permission, and three layouts,
 * for phone, tablet and desktop, that show one tab's page. Pages are made on first use and then
 * kept; a layout borrows one through a content slot and gives it back to the catalogue's hidden
 * shelf before its own widgets go. Choosing a tab only changes the router's location, and
 * setSection is the way a new section enters a layout and rebuilds it. A change of rights or theme
 * schedules a rebuild, while a change of language only sets the texts again.
 */
#include "apps/core/settings/settings_area.h"

#include "apps/core/cash/kordavel/cash_setting_page.h"
#include "apps/core/screen_services/screen_services.h"
#include "apps/core/settings/account_sync_page.h"
#include "apps/core/settings/accountant_setting_page.h"
#include "apps/core/settings/company_information_page.h"
#include "apps/core/settings/delivery_platform_setting_page.h"
#include "apps/core/settings/preference_pages.h"
#include "apps/core/settings/profile_information_page.h"
#include "apps/core/settings/seller_payments_page.h"
#include "apps/core/settings/settings_widgets.h"
#include "apps/core/settings/stamp_duty_setting_page.h"
#include "apps/core/settings/tamsira_delivery_setting_page.h"
#include "core/components/basics/button_text.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/routing/router_location.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/permissions_changed_event.h"
#include "core/services/localization/localization.h"
#include "core/services/permissions/permission_service.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kordavel {

namespace {

// The one right that guards every tab not open to everyone. It has to match the name the
// permission service uses.
const QString kManage = QStringLiteral("manage_company_settings");

QLabel* boldLabel(double size) {
    auto* label = new PlainLabel;
    AppFonts::apply(label, size, QFont::Bold);
    return label;
}

// The layout makes the frame the owner of the content, so deleting the card deletes everything
// inside it. A borrowed page must therefore be taken out first.
QWidget* card(QWidget* content) {
    QFrame* frame = settingsCard();
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(content);
    return frame;
}

}  // namespace

// ---- the catalogue ----

QString SettingsTab::section() const {
    // The last part of the label key is the section's name: settings.tab.cash gives cash and
    // common.language gives language. The name serves as the address, as part of object names and
    // as the key of the page cache. Two tabs whose keys end alike would share one page, and
    // renaming a key changes the tab's address.
    return labelKey.split(QLatin1Char('.')).last();
}

// Made on the first call and kept until the program ends. The order here is the order of the
// menus, and the first tab the user may see is the default on tablet and desktop. The page
// functions run only when the catalogue needs a page, so listing a tab creates no widget.
const QList<SettingsTab>& settingsTabs() {
    static const QList<SettingsTab> tabs = [] {
        using S = ScreenServices;
        using R = RouterLocation;
        // No permission named, which visibleTabs lets through without asking the service.
        const auto everyone = std::nullopt;
        return QList<SettingsTab>{
            {QStringLiteral("settings.tab.profile"), ShellIcon::people,
             [](S& s, R& r) -> QWidget* { return new ProfileInformationPage(s, r); }, everyone},
            {QStringLiteral("settings.tab.activity"), ShellIcon::tune,
             [](S& s, R& r) -> QWidget* { return new BusinessProfileSettingPage(s, r); }, kManage},
            {QStringLiteral("settings.tab.company"), ShellIcon::admin,
             [](S& s, R& r) -> QWidget* { return new CompanyInformationPage(s, r); }, kManage},
            {QStringLiteral("settings.tab.stamp_duty"), ShellIcon::longReceipt,
             [](S& s, R& r) -> QWidget* { return new StampDutySettingPage(s, r); }, kManage},
            {QStringLiteral("settings.tab.tamsira_delivery"), ShellIcon::truck,
             [](S& s, R& r) -> QWidget* { return new TamsiraDeliverySettingPage(s, r); }, kManage},
            {QStringLiteral("settings.tab.delivery_platform"), ShellIcon::bag,
             [](S& s, R& r) -> QWidget* { return new DeliveryPlatformSettingPage(s, r); }, kManage},
            {QStringLiteral("settings.tab.accountant"), ShellIcon::accounts,
             [](S& s, R& r) -> QWidget* { return new AccountantSettingPage(s, r); }, kManage},
            {QStringLiteral("settings.tab.cash"), ShellIcon::pointOfSale,
             [](S& s, R& r) -> QWidget* { return new CashSettingPage(s, r); }, kManage},
            {QStringLiteral("settings.tab.payments"), ShellIcon::card,
             [](S& s, R& r) -> QWidget* { return new SellerPaymentsPage(s, r); }, kManage},
            {QStringLiteral("settings.tab.account_sync"), ShellIcon::refresh,
             [](S& s, R& r) -> QWidget* { return new AccountSyncPage(s, r); }, everyone},
            {QStringLiteral("common.language"), ShellIcon::info,
             [](S& s, R& r) -> QWidget* { return new LanguageSettingPage(s, r); }, everyone},
            {QStringLiteral("settings.tab.appearance"), ShellIcon::gear,
             [](S& s, R& r) -> QWidget* { return new AppearanceSettingPage(s, r); }, everyone},
        };
    }();
    return tabs;
}

// Keeps the catalogue's order but leaves gaps out, so a tab's index depends on the current rights
// and must not be carried over from one rebuild to the next.
QList<SettingsTab> visibleTabs(const PermissionService& permissions) {
    QList<SettingsTab> out;
    for (const SettingsTab& tab : settingsTabs())
        if (!tab.permission || permissions.hasPermission(*tab.permission)) out.append(tab);
    return out;
}

// Encoding keeps a name with a slash or a space within one path segment; names such as stamp_duty
// pass unchanged. The encoded bytes are plain ASCII, so reading them as Latin-1 loses nothing.
QUrl settingLocation(const QString& section) {
    return QUrl(QStringLiteral("/setting/") +
                QString::fromLatin1(QUrl::toPercentEncoding(section)));
}

// The result -1 covers three cases alike: no section asked for, an unknown one, and one hidden by
// the user's rights.
int sectionIn(const QList<SettingsTab>& tabs, const std::optional<QString>& section) {
    if (!section) return -1;
    for (int i = 0; i < tabs.size(); ++i)
        if (tabs.at(i).section() == *section) return i;
    return -1;
}

// Turns the -1 of a missing section into 0, the first tab. An empty list gives 0 as well, so the
// caller has to test for that before using the result as an index.
int selectedIn(const QList<SettingsTab>& tabs, const std::optional<QString>& section) {
    return std::max(0, sectionIn(tabs, section));
}

SettingsCatalogue::SettingsCatalogue(ScreenServices& services, RouterLocation& router,
                                     QObject* parent)
    : QObject(parent), _services(services), _router(router), _shelf(new QWidget) {
    _shelf->setObjectName(QStringLiteral("settingsShelf"));
    // The shelf has no parent and would be a window of its own if it were ever shown; the
    // attribute keeps it off the screen.
    _shelf->setAttribute(Qt::WA_DontShowOnScreen);
}

SettingsCatalogue::~SettingsCatalogue() {
    // No widget owns the shelf, so it is deleted here together with the pages parked on it. Slots
    // return their pages through the catalogue, which must therefore outlive them.
    delete _shelf;
}

QWidget* SettingsCatalogue::page(const SettingsTab& tab) {
    const QString section = tab.section();
    // The same widget comes back each time, so what a page has loaded or the user has typed
    // survives a change of tab or layout.
    if (QWidget* made = _pages.value(section)) return made;
    QWidget* page = tab.page(_services, _router);
    // Gives the new page an owner at once; a slot takes it from the shelf when it shows it.
    page->setParent(_shelf);
    _pages.insert(section, page);
    return page;
}

// Unlike page(), this does not create anything: it gives null for a section that has not been
// opened yet.
QWidget* SettingsCatalogue::madePage(const QString& section) const {
    return _pages.value(section);
}

void SettingsCatalogue::shelve(QWidget* page) {
    if (!page) return;
    page->hide();
    // Moving the page to the shelf takes it out of the slot's widget tree, so deleting the slot no
    // longer deletes the page.
    page->setParent(_shelf);
}

SettingsContentSlot::SettingsContentSlot(SettingsCatalogue& catalogue, QWidget* parent)
    : QWidget(parent), _catalogue(catalogue), _layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("settingsContent"));
    _layout->setContentsMargins(0, 0, 0, 0);
}

SettingsContentSlot::~SettingsContentSlot() {
    // Before the children go: the page is the catalogue's.
    release();
}

void SettingsContentSlot::release() {
    // Another slot may have taken the page meanwhile, since show() moves it without asking the
    // former holder. The parent tells whether it is still here; shelving it regardless would pull
    // it out of the slot that now shows it. In both cases this slot forgets it, so a second call
    // does nothing.
    if (_page && _page->parentWidget() == this) _catalogue.shelve(_page);
    _page = nullptr;
}

void SettingsContentSlot::show(const SettingsTab& tab) {
    QWidget* page = _catalogue.page(tab);
    if (page == _page) return;
    // The former page goes back before the next one comes in, so the slot holds one page at a
    // time.
    release();
    _page = page;
    page->setParent(this);
    _layout->addWidget(page, 1);
    // Qt hides a widget when its parent changes, so the page has to be shown explicitly.
    page->show();
}

// ---- the layouts ----

SettingsPageBase::SettingsPageBase(ScreenServices& services, RouterLocation& router,
                                   SettingsCatalogue& catalogue, std::optional<QString> section,
                                   QWidget* parent)
    : QWidget(parent),
      _services(services),
      _router(router),
      _catalogue(catalogue),
      _section(std::move(section)) {
    // The body stays empty for now. rebuild() relies on build(), which the derived layouts supply
    // and which cannot be reached from this constructor, so whoever creates a layout must call
    // rebuild() once afterwards.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // A change of rights shows at the next build, which it asks for.
    _permissionChanges = services.bus.on<PermissionsChangedEvent>(
        [self = QPointer<SettingsPageBase>(this)](const PermissionsChangedEvent&) {
            // The pointer turns null when this layout is destroyed, so a late event finds nothing
            // to rebuild.
            if (self) self->scheduleRebuild();
        });
    // The menu's colours are the mode's.
    followThemeMode(this, [this] { scheduleRebuild(); });
}

// Merges requests that arrive close together: when rights and theme change in the same turn of the
// event loop, the second call finds the flag set and one rebuild serves both. The flag is cleared
// before the rebuild, so a request made during it is not lost. The timer is bound to this object
// and does not fire once it is gone.
void SettingsPageBase::scheduleRebuild() {
    if (_rebuildPending) return;
    _rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        _rebuildPending = false;
        rebuild();
    });
}

// Null before the first build, when no tab is visible, and while the phone layout shows its list.
QWidget* SettingsPageBase::shownPage() const {
    return _slot ? _slot->shown() : nullptr;
}

void SettingsPageBase::setSection(std::optional<QString> section) {
    // Being sent to the section already shown must not tear the layout down and build it again.
    if (section == _section) return;
    _section = std::move(section);
    rebuild();
}

void SettingsPageBase::rebuild() {
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The page is given back before the new body asks for it. The old body, with the slot in it,
    // lives on until the event loop deletes it.
    if (_slot) _slot->release();
    _slot = nullptr;
    if (_body) {
        // Later: the press of one of its buttons may be what asked for this.
        column->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
    }
    // The entries belong to widgets of the old body; the build below fills both lists anew.
    _texts.clear();
    _tips.clear();
    // Must come before build(), which looks up the section and draws the menu from this list.
    _tabs = visibleTabs(_services.permissions);
    _body = new QWidget;
    auto* inner = new QVBoxLayout(_body);
    inner->setContentsMargins(0, 0, 0, 0);
    build(inner);
    column->addWidget(_body, 1);
    // The widgets were built without their texts and only registered with a key; this call fills
    // them in.
    retranslate();
}

void SettingsPageBase::open(const SettingsTab& tab) {
    _router.replaceLocation(settingLocation(tab.section()));
}

// Stores the key and not the text, so one list serves both the first build and every later change
// of language.
void SettingsPageBase::translated(QWidget* widget, const QString& key) {
    _texts.append({widget, key});
}

void SettingsPageBase::translatedTip(QWidget* widget, const QString& key) {
    _tips.append({widget, key});
}

void SettingsPageBase::retranslate() {
    for (const auto& [widget, key] : _tips) {
        if (!widget) continue;
        // The buttons registered here show an arrow and no words, so the tip also becomes their
        // name for a screen reader.
        widget->setToolTip(translate(key));
        widget->setAccessibleName(translate(key));
    }
    for (const auto& [widget, key] : _texts) {
        if (!widget) continue;
        if (qobject_cast<QToolButton*>(widget)) {
            // Setting the property by name avoids a cast for each label class. A tool button's
            // text passes through buttonText, while its accessible name gets the translation as it
            // stands.
            widget->setProperty("text", buttonText(translate(key)));
            widget->setAccessibleName(translate(key));
        } else {
            widget->setProperty("text", translate(key));
        }
    }
}

void SettingsPageBase::changeEvent(QEvent* event) {
    // The texts change in place and nothing is rebuilt, so the shown page and the menu's scroll
    // position stay.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// Puts a menu of fixed width beside the content, which takes the rest. The caller must pass an
// index that is valid in _tabs unless the list is empty; selectedIn provides that.
QWidget* SettingsPageBase::twoPanes(int selected, int menuWidth) {
    auto* row = new QWidget;
    auto* panes = new QHBoxLayout(row);
    panes->setContentsMargins(8, 8, 8, 8);
    panes->setSpacing(8);

    auto* menu = new QWidget;
    menu->setObjectName(QStringLiteral("settingsMenu"));
    auto* menuColumn = new QVBoxLayout(menu);
    menuColumn->setContentsMargins(4, 4, 4, 4);
    QLabel* heading = boldLabel(18);
    heading->setObjectName(QStringLiteral("settingsOptions"));
    translated(heading, QStringLiteral("settings.options"));
    menuColumn->addWidget(heading);
    auto* list = new QWidget;
    auto* entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(2);
    for (int i = 0; i < _tabs.size(); ++i) {
        const SettingsTab& tab = _tabs.at(i);
        const bool current = i == selected;
        auto* entry = new QToolButton;
        entry->setObjectName(QStringLiteral("settingsTab_") + tab.section());
        entry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        entry->setCheckable(true);
        entry->setChecked(current);
        entry->setAutoRaise(true);
        // The icon is drawn in the colour of the moment and does not follow the theme by itself,
        // which is one reason why a theme change rebuilds the menu.
        const QColor ink = current ? AppColors::primary() : AppColors::textSecondary();
        entry->setIcon(shellIcon(tab.icon, ink, 20));
        AppFonts::apply(entry, 14, current ? QFont::Bold : QFont::Normal);
        // The application sheet's side entries: the current one on the theme's light primary.
        entry->setProperty("variant",
                           current ? QStringLiteral("nav-current") : QStringLiteral("nav"));
        translated(entry, tab.labelKey);
        // The handler keeps a copy because tab refers into _tabs, which the next rebuild replaces
        // while this button may still be waiting for its deletion.
        const SettingsTab chosen = tab;
        connect(entry, &QToolButton::clicked, this, [this, chosen] { open(chosen); });
        entries->addWidget(entry);
    }
    entries->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    menuColumn->addWidget(scroll, 1);
    QWidget* menuCard = card(menu);
    menuCard->setFixedWidth(menuWidth);
    panes->addWidget(menuCard);

    QWidget* content;
    // With no visible tab the index 0 would point at nothing, so it is not used, and _slot stays
    // null as rebuild() left it.
    if (_tabs.isEmpty()) {
        auto* nothing = new PlainLabel;
        nothing->setObjectName(QStringLiteral("settingsNothing"));
        nothing->setAlignment(Qt::AlignCenter);
        translated(nothing, QStringLiteral("common.nothing"));
        content = nothing;
    } else {
        _slot = new SettingsContentSlot(_catalogue);
        _slot->show(_tabs.at(selected));
        content = _slot;
    }
    panes->addWidget(card(content), 1);
    return row;
}

void SettingDesktopPage::build(QVBoxLayout* into) {
    // Without a matching section the first visible tab is shown, and the address is left as it is.
    const int selected = selectedIn(_tabs, _section);
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("settingsAppBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 4, 8, 0);
    auto* back = new QToolButton;
    back->setObjectName(QStringLiteral("settingsBackToMenu"));
    back->setAutoRaise(true);
    back->setArrowType(layoutDirection() == Qt::RightToLeft ? Qt::RightArrow : Qt::LeftArrow);
    // Leaves the settings altogether, whereas the phone layout's back button leads to the list of
    // sections.
    connect(back, &QToolButton::clicked, this,
            [this] { _router.goNamed(QStringLiteral("dashboard")); });
    barRow->addWidget(back);
    QLabel* title = boldLabel(20);
    title->setObjectName(QStringLiteral("settingsTitle"));
    translated(title, QStringLiteral("settings.title"));
    barRow->addWidget(title, 1);
    into->addWidget(bar);
    into->addWidget(twoPanes(selected, 250), 1);
    translatedTip(back, QStringLiteral("settings.back_to_menu"));
}

void SettingTabletPage::build(QVBoxLayout* into) {
    // The same two panes as on the desktop with a narrower menu, 230 against 250, and without the
    // bar that holds the title and the back button.
    into->addWidget(twoPanes(selectedIn(_tabs, _section), 230), 1);
}

void SettingMobilePage::build(QVBoxLayout* into) {
    // Uses sectionIn because -1 is a state of its own here: a phone has room for either the list
    // or one section, so an unknown or hidden section leads to the list and not to the first tab.
    const int matched = sectionIn(_tabs, _section);
    if (matched < 0) {
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("settingsSectionList"));
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(12, 12, 12, 12);
        QLabel* title = boldLabel(22);
        title->setObjectName(QStringLiteral("settingsTitle"));
        translated(title, QStringLiteral("settings.title"));
        rows->addWidget(title);
        if (_tabs.isEmpty()) {
            auto* nothing = new PlainLabel;
            nothing->setObjectName(QStringLiteral("settingsNothing"));
            translated(nothing, QStringLiteral("common.nothing"));
            rows->addWidget(nothing);
        }
        for (const SettingsTab& tab : _tabs) {
            auto* row = new QToolButton;
            row->setObjectName(QStringLiteral("settingsRow_") + tab.section());
            row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            row->setAutoRaise(true);
            row->setIcon(shellIcon(tab.icon, AppColors::textSecondary(), 22));
            row->setMinimumHeight(48);
            row->setLayoutDirection(layoutDirection());
            auto* chevron = new ShellIconView(
                ShellIcon::chevron, 18, [] { return AppColors::textMuted(); }, row);
            chevron->setObjectName(QStringLiteral("settingsChevron"));
            // A layout inside the button places the chevron at the far end, and the stretch before
            // it leaves room for the button's own icon and text.
            auto* inRow = new QHBoxLayout(row);
            inRow->setContentsMargins(0, 0, 8, 0);
            inRow->addStretch(1);
            inRow->addWidget(chevron);
            translated(row, tab.labelKey);
            // Copied for the same reason as in twoPanes: the button can outlast the list it was
            // made from.
            const SettingsTab chosen = tab;
            connect(row, &QToolButton::clicked, this, [this, chosen] { open(chosen); });
            rows->addWidget(row);
        }
        rows->addStretch(1);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(list);
        into->addWidget(scroll, 1);
        // No slot is made for the list, so a page opened earlier waits on the shelf.
        return;
    }
    const SettingsTab& tab = _tabs.at(matched);
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("settingsSectionHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(4, 4, 8, 4);
    auto* back = new QToolButton;
    back->setObjectName(QStringLiteral("settingsBackToList"));
    back->setAutoRaise(true);
    back->setArrowType(layoutDirection() == Qt::RightToLeft ? Qt::RightArrow : Qt::LeftArrow);
    // Goes to the route without naming a section; with none set, the next build shows the list
    // again.
    connect(back, &QToolButton::clicked, this,
            [this] { _router.goNamed(QStringLiteral("setting")); });
    headerRow->addWidget(back);
    // One line, cut with an ellipsis when the label is too long.
    auto* title = new ElidedLabel;
    title->setObjectName(QStringLiteral("settingsSectionTitle"));
    AppFonts::apply(title, 18, QFont::Bold);
    translated(title, tab.labelKey);
    headerRow->addWidget(title, 1);
    into->addWidget(header);
    _slot = new SettingsContentSlot(_catalogue);
    _slot->show(tab);
    into->addWidget(_slot, 1);
    translatedTip(back, QStringLiteral("settings.title"));
}

// ---- the routed page ----

SettingPage::SettingPage(ScreenServices& services, RouterLocation& router,
                         SettingsCatalogue& catalogue, std::optional<QString> section,
                         QWidget* parent)
    : QWidget(parent), _section(std::move(section)) {
    setObjectName(QStringLiteral("settingPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Turns a constructor call into the function the responsive builder expects for one width.
    // _section is read when that function runs and not now, so a layout made after a resize starts
    // on the current section. The services, router and catalogue are held by reference and must
    // outlive this page.
    auto variant = [this, &services, &router, &catalogue](auto make) {
        return [this, &services, &router, &catalogue, make](DeviceSize) -> QWidget* {
            SettingsPageBase* page = make(services, router, catalogue, _section);
            // The first build, which the base constructor leaves to whoever creates the layout.
            page->rebuild();
            return page;
        };
    };
    // The pack stands for services, router, catalogue and section, so the three layouts must keep
    // the same constructor arguments. The section is copied into the layout, which leaves _section
    // intact for the next one.
    _layouts = new ResponsiveLayoutBuilder(
        variant([](auto&... a) -> SettingsPageBase* { return new SettingMobilePage(a...); }),
        variant([](auto&... a) -> SettingsPageBase* { return new SettingTabletPage(a...); }),
        variant([](auto&... a) -> SettingsPageBase* { return new SettingDesktopPage(a...); }),
        this);
    column->addWidget(_layouts);
}

void SettingPage::setSection(std::optional<QString> section) {
    // Stored even when no layout is shown, because the next layout to be made reads it from here.
    // The one on screen gets its own copy and rebuilds if the section differs.
    _section = std::move(section);
    if (SettingsPageBase* shown = layoutShown()) shown->setSection(_section);
}

// Gives null while the builder has no current layout, which is why setSection tests the result.
SettingsPageBase* SettingPage::layoutShown() const {
    return qobject_cast<SettingsPageBase*>(_layouts->currentLayout());
}

}  // namespace kordavel
