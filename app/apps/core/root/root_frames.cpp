/*
 * Lays out the frame around the current page: RootDesktop with a fixed side bar, RootCompact with
 * a top bar, a drawer and, on phones, a bottom bar. Both listen to the router and run follow(),
 * which reads the shown route's name again and hides the navigation during onboarding. The bottom
 * bar is computed first as plain data, by bottomTabs and bottomBarSlots, and then turned into
 * buttons; the same slot numbers lead a click back to its tab. Search and the quick actions are
 * reached through hooks, which may be empty.
 */
#include "apps/core/root/root_frames.h"

#include "apps/core/notifications/notifications_notifier.h"
#include "apps/core/root/quick_actions.h"
#include "apps/core/root/side_navigation_bar.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/route_permissions.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/feedback_dock/feedback_dock.h"
#include "core/components/images/avatar_widgets.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/config/app_info.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/business_profile_provider.h"
#include "norvane_shared/components/double_back_to_close_app.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Gives an empty name when there is no page entry or its route has no name. Callers rely on that
// matching neither "onboarding" nor a tab.
QString shownRouteName(const AppRouter& router) {
    PageEntry* entry = router.currentEntry();
    return entry ? entry->state().deepestName().value_or(QString()) : QString();
}

// RootDesktop reads this once while it is built, so AppInfo has to be initialised earlier for the
// tag to show a version.
QString versionText() {
    return AppInfo::isInitialized() ? AppInfo::version() : QString();
}

// Sets no tool tip or accessible name: RootCompact::retranslate() gives its buttons both, and
// renews them when the language changes.
QToolButton* iconButton(const QString& name, ShellIcon icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(shellIcon(icon, AppColors::textPrimary(), 22));
    button->setIconSize(QSize(22, 22));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// The "nav.more" tab has no route and passes the filter every time, so the result is never empty
// and that tab stays last.
QList<BottomTab> bottomTabs(bool goods, const PermissionService& permissions) {
    // The third tab depends on the business: the stock status with goods, the products without.
    QList<BottomTab> all{
        {QStringLiteral("nav.home_short"), ShellIcon::dashboard, QStringLiteral("dashboard")},
        {QStringLiteral("nav.sales_short"), ShellIcon::receipt, QStringLiteral("ventes")},
        goods ? BottomTab{QStringLiteral("nav.stock"), ShellIcon::inventory,
                          QStringLiteral("stock_status")}
              : BottomTab{QStringLiteral("nav.products_short"), ShellIcon::inventory,
                          QStringLiteral("products")},
        {QStringLiteral("nav.more"), ShellIcon::menu}};
    QList<BottomTab> visible;
    for (const BottomTab& tab : all)
        if (tab.routeName.isEmpty() || canOpenRoute(permissions, tab.routeName))
            visible.append(tab);
    return visible;
}

// Turns a slot on the bar into a tab, given that the quick-add button takes a slot of its own.
// With four tabs and the button in slot 2, slot 1 is tab 1, slot 2 is none and slot 3 is tab 2.
std::optional<BottomTab> BottomBarSlots::tabAt(int slot) const {
    if (quickAdd >= 0) {
        if (slot == quickAdd) return std::nullopt;
        if (slot > quickAdd) --slot;
    }
    // Checked after the shift, so that the last slot of a bar with the button still finds its tab.
    if (slot < 0 || slot >= tabs.size()) return std::nullopt;
    return tabs.at(slot);
}

// Puts the quick-add button in the middle, before the second half of the tabs: slot 2 with four
// tabs, slot 1 with three.
BottomBarSlots bottomBarSlots(QList<BottomTab> tabs, bool quickAdd, const QString& currentName) {
    BottomBarSlots bar;
    bar.tabs = std::move(tabs);
    const int count = static_cast<int>(bar.tabs.size());
    if (quickAdd) bar.quickAdd = count / 2;
    // The first tab with the page's route wins. Tabs without a route are skipped, or an empty
    // current name would select the menu tab.
    int index = -1;
    for (int i = 0; i < count && index < 0; ++i)
        if (!bar.tabs[i].routeName.isEmpty() && bar.tabs[i].routeName == currentName) index = i;
    // Tabs from the button's place onwards move one slot right: with the button in slot 2, tab 1
    // stays in slot 1 and tab 2 becomes slot 3. A page that no tab shows selects the button, or
    // the last tab when there is no button.
    if (index >= 0)
        bar.current = quickAdd && index >= bar.quickAdd ? index + 1 : index;
    else
        bar.current = quickAdd ? bar.quickAdd : count - 1;
    return bar;
}

RootDesktop::RootDesktop(ShellContext shell, QWidget* content, FrameHooks hooks, QWidget* parent)
    : QWidget(parent), _shell(shell) {
    setObjectName(QStringLiteral("root_desktop"));
    // It takes the focus for Ctrl+K; the brand word names it.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("kordavel"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _side = new SideNavigationBar(shell, {.openSearch = hooks.openSearch}, this);
    row->addWidget(_side);
    // The page, and under it the strip of the messages and the version tag: neither covers it.
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(content, 1);
    content->show();
    _dock = new FeedbackDock(this);
    column->addWidget(_dock);
    row->addLayout(column, 1);
    // The tag lives in the dock's footer, so it shares the strip with the messages and takes no
    // room over the page.
    _tag = new QWidget(_dock);
    _tag->setObjectName(QStringLiteral("version_tag"));
    _tag->setAttribute(Qt::WA_StyledBackground);
    _tag->setProperty("variant", QStringLiteral("tag"));
    auto* tagRow = new QHBoxLayout(_tag);
    tagRow->setContentsMargins(6, 2, 8, 2);
    tagRow->setSpacing(4);
    tagRow->addWidget(new ShellIconView(
        ShellIcon::info, 12, [] { return AppColors::textSecondary(); }, _tag));
    auto* version = new PlainLabel(versionText(), _tag);
    version->setObjectName(QStringLiteral("version_text"));
    AppFonts::apply(version, 10);
    tagRow->addWidget(version);
    // The tag only informs; clicks on it go to what lies beneath.
    _tag->setAttribute(Qt::WA_TransparentForMouseEvents);
    _dock->footer()->addWidget(_tag);
    // On macOS Qt reads CTRL as the Command key and META as Control, so the two sequences cover
    // both keys there.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::META | Qt::Key_K)}) {
        auto* shortcut = new QShortcut(keys, this);
        // Anywhere in the window, wherever a closed dialog or page left the focus (or none).
        shortcut->setContext(Qt::WindowShortcut);
        // The hook is copied into the connection, so it doesn't depend on the constructor's
        // parameter, and an empty one is skipped.
        connect(shortcut, &QShortcut::activated, this, [open = hooks.openSearch] {
            if (open) open();
        });
    }
    connect(&shell.router, &RouterLocation::locationChanged, this, &RootDesktop::follow);
    connect(&shell.router, &AppRouter::pageShown, this, &RootDesktop::follow);
    // A dialog of this window that closes hands the window its activation back (see below).
    qApp->installEventFilter(this);
    // The signals only report later changes, so the page already shown is applied by hand.
    follow();
}

// Sees the events of the whole application, so the cheap type test comes first. It reacts only to
// a top-level widget, such as a dialog or a popup, whose parent sits in this window; ordinary
// children that hide are left out by isWindow(). The event is passed on and not consumed.
bool RootDesktop::eventFilter(QObject* watched, QEvent* event) {
    // isWidgetType() has to hold before the static_cast below, as the watched object may be any
    // QObject.
    if (event->type() == QEvent::Hide && watched != window() && watched->isWidgetType()) {
        auto* closed = static_cast<QWidget*>(watched);
        if (closed->isWindow() && closed->parentWidget() &&
            closed->parentWidget()->window() == window())
            QTimer::singleShot(0, this, &RootDesktop::takeFocusBack);
    }
    return QWidget::eventFilter(watched, event);
}

// Runs from a zero timer, after the hide has been handled, so the tests see the state the closed
// dialog left behind. If a window has gained the focus or another modal dialog is open by then,
// nothing is done.
void RootDesktop::takeFocusBack() {
    // Without a window manager nothing gives the window its activation back when a dialog over
    // it closes, and Ctrl+K would go nowhere: the window takes it, the frame the focus when
    // nothing in the window holds it. Another application's window keeps what it has.
    if (!isVisible() || QGuiApplication::focusWindow() || QApplication::activeModalWidget()) return;
    window()->activateWindow();
    // focusWidget() remembers the window's last focused child even while the window is inactive.
    // If that child is still visible it keeps its place, for instance a field being typed in.
    QWidget* focused = window()->focusWidget();
    if (!focused || !focused->isVisible()) setFocus(Qt::ActiveWindowFocusReason);
}

// Only onboarding hides the side bar. An empty name, when no page is shown yet, leaves it visible.
void RootDesktop::follow() {
    const QString name = shownRouteName(_shell.router);
    // The settings show in the frame whether opened from the side bar or on one of their tabs.
    _side->setVisible(name != QLatin1String("onboarding"));
}

void RootDesktop::showEvent(QShowEvent* event) {
    // focusWidget() is also set when a child of the frame has asked for the focus, so a page that
    // chose its own field keeps it.
    QWidget::showEvent(event);
    // The frame holds the focus when it appears, so Ctrl+K works at once.
    if (!focusWidget()) setFocus(Qt::OtherFocusReason);
}

// Serves phones and tablets with the same widgets; only a phone gets the bottom bar. hooks has
// been moved into _hooks before the body runs, so the body must read the member and not the
// parameter.
RootCompact::RootCompact(ShellContext shell, QWidget* content, bool phone, FrameHooks hooks,
                         QWidget* parent)
    : QWidget(parent), _shell(shell), _phone(phone), _hooks(std::move(hooks)) {
    setObjectName(phone ? QStringLiteral("root_mobile") : QStringLiteral("root_tablet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _topBar = new QWidget(this);
    _topBar->setObjectName(QStringLiteral("root_top_bar"));
    _topBar->setAttribute(Qt::WA_StyledBackground);
    auto* top = new QHBoxLayout(_topBar);
    top->setContentsMargins(8, 6, 8, 6);
    _menu = iconButton(QStringLiteral("root_menu_button"), ShellIcon::menu, _topBar);
    connect(_menu, &QAbstractButton::clicked, this, &RootCompact::openDrawer);
    top->addWidget(_menu);
    auto* brand = new ElidedLabel(QStringLiteral("kordavel"), _topBar);
    brand->setObjectName(QStringLiteral("root_brand"));
    brand->setColour([] { return AppColors::brand(); });
    AppFonts::apply(brand, 20, QFont::Bold);
    top->addWidget(brand, 1);
    _search = iconButton(QStringLiteral("root_search_button"), ShellIcon::search, _topBar);
    connect(_search, &QAbstractButton::clicked, this, [this] {
        if (_hooks.openSearch) _hooks.openSearch();
    });
    top->addWidget(_search);
    // This button shows text beside its icon: updateBadge() writes the unread count there.
    _notifications = new QPushButton(_topBar);
    _notifications->setObjectName(QStringLiteral("root_notifications_button"));
    _notifications->setProperty("variant", QStringLiteral("text"));
    _notifications->setIcon(shellIcon(ShellIcon::bell, AppColors::textPrimary(), 22));
    _notifications->setIconSize(QSize(22, 22));
    _notifications->setCursor(Qt::PointingHandCursor);
    connect(_notifications, &QPushButton::clicked, this,
            [this] { _shell.router.goNamed(QStringLiteral("notifications")); });
    top->addWidget(_notifications);
    auto* avatarButton = new QToolButton(_topBar);
    avatarButton->setObjectName(QStringLiteral("root_avatar_button"));
    avatarButton->setAutoRaise(true);
    avatarButton->setFixedSize(40, 40);
    auto* avatar = new UserAvatar(16, &shell.services.context, std::nullopt, avatarButton);
    // The avatar covers part of the button, so it must let clicks through to it.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatar->move(4, 4);
    connect(avatarButton, &QAbstractButton::clicked, this,
            [this] { _shell.router.goNamed(QStringLiteral("setting")); });
    _avatar = avatarButton;
    top->addWidget(avatarButton);
    column->addWidget(_topBar);

    column->addWidget(DoubleBackToCloseApp::wrap(content, translate("nav.back_again")), 1);
    content->show();
    // The messages stand under the page here too, above the bottom bar.
    column->addWidget(new FeedbackDock(this));

    // Only the empty bar is made here; rebuildBottomBar() fills the row and returns at once on a
    // tablet, which has no bar.
    if (phone) {
        _bottomBar = new QWidget(this);
        _bottomBar->setObjectName(QStringLiteral("root_bottom_bar"));
        _bottomBar->setAttribute(Qt::WA_StyledBackground);
        _bottomBar->setFixedHeight(kBottomBarHeight);
        _bottomRow = new QHBoxLayout(_bottomBar);
        _bottomRow->setContentsMargins(4, 4, 4, 4);
        _bottomRow->setSpacing(2);
        column->addWidget(_bottomBar);
    }

    // The backdrop and the drawer are not added to the column, so they lie over the page without
    // moving it. placeDrawer() gives them their geometry.
    _backdrop = new QWidget(this);
    _backdrop->setObjectName(QStringLiteral("root_drawer_backdrop"));
    _backdrop->setAttribute(Qt::WA_StyledBackground);
    _backdrop->setStyleSheet(
        QStringLiteral("#root_drawer_backdrop { background: rgba(0, 0, 0, 90); }"));
    // A plain QWidget has no clicked signal, so eventFilter() watches for a tap beside the drawer.
    _backdrop->installEventFilter(this);
    _backdrop->hide();
    _drawer = new QWidget(this);
    _drawer->setObjectName(QStringLiteral("root_drawer"));
    _drawer->setAttribute(Qt::WA_StyledBackground);
    auto* drawerColumn = new QVBoxLayout(_drawer);
    drawerColumn->setContentsMargins(0, 0, 0, 0);
    // The drawer holds the same side bar as the desktop, with a hook added so that the bar can
    // close the drawer around it.
    auto* side = new SideNavigationBar(
        shell, {.openSearch = _hooks.openSearch, .closeDrawer = [this] { closeDrawer(); }},
        _drawer);
    side->setFixedWidth(kDrawerWidth);
    drawerColumn->addWidget(side);
    _drawer->hide();

    connect(&shell.router, &RouterLocation::locationChanged, this, &RootCompact::follow);
    connect(&shell.router, &AppRouter::pageShown, this, &RootCompact::follow);
    // The unread count and the profile can change without a move to another page, so each has its
    // own signal. The profile matters because it decides between the stock and products tabs.
    connect(&shell.notifications, &NotificationsNotifier::changed, this, &RootCompact::updateBadge);
    connect(&shell.services.businessProfile, &BusinessProfileProvider::changed, this,
            &RootCompact::rebuildBottomBar);
    // Both calls come last as they use the buttons, the drawer and the backdrop made above.
    retranslate();
    follow();
}

// Onboarding hides the top bar and closes the drawer, so no way around it stays on screen. On
// other pages an open drawer is left as it is.
void RootCompact::follow() {
    const bool onboarding = shownRouteName(_shell.router) == QLatin1String("onboarding");
    _topBar->setVisible(!onboarding);
    if (onboarding) closeDrawer();
    rebuildBottomBar();
    updateBadge();
}

// Builds the row again from nothing, because the tabs, the quick-add button, the highlight and the
// texts can each change. It runs on a page change, a profile change, a language change and after
// the menu tab.
void RootCompact::rebuildBottomBar() {
    if (!_bottomBar) return;
    const bool goods = dealsInGoods(_shell.services.businessProfile.value());
    const PermissionService& permissions = _shell.services.permissions;
    // The button is offered only when at least one action is allowed, the same list its sheet
    // would show.
    const bool quickAdd = !quickActions(goods, permissions).isEmpty();
    _bar = bottomBarSlots(bottomTabs(goods, permissions), quickAdd, shownRouteName(_shell.router));
    // takeAt() hands over the item but not its widget, so both are disposed of. The widget goes
    // through deleteLater() because this can run inside that button's own clicked signal, and it
    // is hidden first so that the old row doesn't show until then.
    while (QLayoutItem* item = _bottomRow->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const bool onboarding = shownRouteName(_shell.router) == QLatin1String("onboarding");
    // One tab is no choice: a member left with only the menu tab gets no bar, and the top bar's
    // menu button still opens the drawer.
    _bottomBar->setVisible(!onboarding && _bar.tabs.size() >= 2);
    _bottomBar->setProperty("currentSlot", _bar.current);
    for (int slot = 0; slot < _bar.count(); ++slot) {
        if (slot == _bar.quickAdd) {
            auto* add = new QuickAddButton([this, slot] { selectSlot(slot); }, _bottomBar);
            _bottomRow->addWidget(add, 1, Qt::AlignCenter);
            continue;
        }
        // The quick-add slot, the one inside the bar without a tab, has been skipped above, so the
        // optional is read directly.
        const BottomTab tab = *_bar.tabAt(slot);
        const bool current = slot == _bar.current;
        auto* button = new QToolButton(_bottomBar);
        button->setObjectName(QStringLiteral("bottom_tab_") + tab.labelKey);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setChecked(current);
        button->setText(translate(tab.labelKey));
        button->setAccessibleName(button->text());
        // The icon is drawn in a fixed colour, so a changed highlight needs a new icon, which the
        // rebuild provides.
        const QColor ink = current ? AppColors::brand() : AppColors::textSecondary();
        button->setIcon(shellIcon(tab.icon, ink, 22));
        button->setIconSize(QSize(22, 22));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The slot number stays right because the buttons and _bar are replaced together.
        connect(button, &QToolButton::clicked, this, [this, slot] { selectSlot(slot); });
        _bottomRow->addWidget(button, 1);
    }
}

// Three outcomes: the quick-add slot calls its hook, a tab without a route opens the drawer, and
// any other tab goes to its route. A slot outside the bar is ignored.
void RootCompact::selectSlot(int slot) {
    if (slot == _bar.quickAdd) {
        if (_hooks.openQuickActions) _hooks.openQuickActions();
        return;
    }
    const std::optional<BottomTab> tab = _bar.tabAt(slot);
    if (!tab) return;
    if (tab->routeName.isEmpty()) {
        openDrawer();
        // The click has toggled the check mark of the menu tab while the page stayed the same; the
        // rebuild puts the highlight back on the slot of the shown page.
        rebuildBottomBar();
        return;
    }
    _shell.router.goNamed(tab->routeName);
}

// Nothing is shown below 1, the number itself from 1 to 99, and "99+" from 100 on, which keeps the
// button narrow.
void RootCompact::updateBadge() {
    const qint64 unread = _shell.notifications.state().unread;
    const QString badge = unread < 1      ? QString()
                          : unread >= 100 ? QStringLiteral("99+")
                                          : QString::number(unread);
    _notifications->setText(badge);
    _notifications->setProperty("badge", badge);
}

void RootCompact::openDrawer() {
    _backdrop->show();
    _drawer->show();
    // The frame may be of any size by now, so the geometry is set at each opening.
    placeDrawer();
    // The order matters: the backdrop rises over the page first, then the drawer over the
    // backdrop, or the drawer would be covered and its taps would close it.
    _backdrop->raise();
    _drawer->raise();
}

void RootCompact::closeDrawer() {
    _drawer->hide();
    _backdrop->hide();
}

// isHidden() tells whether the drawer itself was hidden, whereas isVisible() would also be false
// while the whole frame is off screen.
bool RootCompact::isDrawerOpen() const {
    return !_drawer->isHidden();
}

// The drawer is never wider than the frame and stands on the side where reading starts. In a
// right-to-left layout, a 300 wide drawer in a 400 wide frame begins at x = 100.
void RootCompact::placeDrawer() {
    _backdrop->setGeometry(rect());
    const int width = qMin(kDrawerWidth, this->width());
    const int x = layoutDirection() == Qt::RightToLeft ? this->width() - width : 0;
    _drawer->setGeometry(x, 0, width, height());
}

void RootCompact::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Neither widget is in a layout, so they must be moved by hand to keep covering the frame
    // after a resize or rotation.
    placeDrawer();
}

// Closes on the release and not on the press, so the backdrop stays in place for the whole click
// and the page under it gets no part of it.
bool RootCompact::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _backdrop && event->type() == QEvent::MouseButtonRelease) {
        closeDrawer();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// These buttons show icons without words, so the tool tip and the accessible name are where their
// meaning is written. The constructor calls this once, and changeEvent() again for a new language.
void RootCompact::retranslate() {
    _menu->setToolTip(translate("nav.menu"));
    _menu->setAccessibleName(translate("nav.menu"));
    _search->setToolTip(translate("search.open"));
    _search->setAccessibleName(translate("search.open"));
    _notifications->setToolTip(translate("nav.notifications"));
    _notifications->setAccessibleName(translate("nav.notifications"));
    _avatar->setToolTip(translate("nav.settings"));
    _avatar->setAccessibleName(translate("nav.settings"));
}

void RootCompact::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The tabs' labels are translated while they are built, so a new language needs new
        // buttons.
        rebuildBottomBar();
    }
}

}  // namespace kordavel
