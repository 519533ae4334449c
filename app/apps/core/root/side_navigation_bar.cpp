/*
 * Shows the navigation tree, the footer entries and the company card, and sends each choice to the
 * router through go. The router's signals then come back into rebuild, which makes the tree anew
 * from the tax regime, the business profile, the permissions and the current page, and ends in
 * updateFooter. A change in the notifications refreshes the footer alone. Since the tree's widgets
 * do not survive a rebuild, the groups opened or closed by hand are remembered in _groups and the
 * scroll position is carried over.
 */
#include "apps/core/root/side_navigation_bar.h"

#include "apps/core/notifications/notifications_notifier.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/route_permissions.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/text_views.h"
#include "core/components/images/avatar_widgets.h"
#include "core/components/images/current_company_holder.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/bus_service/events/permissions_changed_event.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/business_profile_provider.h"
#include "core/services/management/current_context/current_context_service.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Without a current entry the page stays as default-made, and an entry without a named route gives
// an empty name.
CurrentPage currentPageOf(const AppRouter& router) {
    CurrentPage page;
    if (PageEntry* entry = router.currentEntry()) {
        page.name = entry->state().deepestName().value_or(QString());
        page.params = entry->state().params;
    }
    return page;
}

// Counts below 1 give an empty text, which the painting takes as no badge; 99 reads "99", and 100
// or more reads "99+".
QString badgeFor(qint64 count) {
    if (count < 1) return {};
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

}  // namespace

// The current state is fixed at construction for the painting, so a tree item is replaced, not
// updated, when the page changes.
NavItem::NavItem(const NavEntry& entry, bool current, bool nested, QWidget* parent)
    : QAbstractButton(parent), _entry(entry), _current(current), _nested(nested) {
    setObjectName(QStringLiteral("nav_item_") + entry.labelKey);
    setCursor(Qt::PointingHandCursor);
    setText(translate(entry.labelKey));
    setAccessibleName(text());
    setFocusPolicy(Qt::StrongFocus);
    setProperty("current", current);
    // Its height stays: a long tree scrolls rather than squeezing its rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The early return spares a repaint when a refresh brings the same count, as most footer updates
// are caused by something else.
void NavItem::setCount(qint64 count) {
    if (count == _count) return;
    _count = count;
    update();
}

QString NavItem::badgeText() const {
    return badgeFor(_count);
}

// The 16 are the column's side margins, 8 on each side. The height is binding, because the
// vertical size policy is fixed.
QSize NavItem::sizeHint() const {
    return QSize(SideNavigationBar::kWidth - 16, _nested ? 34 : 40);
}

// The label key is kept in the entry, so the text can be translated again in place without
// rebuilding the tree.
void NavItem::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        setText(translate(_entry.labelKey));
        setAccessibleName(text());
    }
}

// Positions are computed for left-to-right first, then the icon, the badge and the text are each
// moved to the opposite side for right-to-left.
void NavItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -1);
    // The current item is tested first, so hovering or focusing it does not replace its tint.
    if (_current) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(AppColors::brand(), 0.12));
        p.drawRoundedRect(box, 8, 8);
    } else if (underMouse() || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::surfaceMuted());
        p.drawRoundedRect(box, 8, 8);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int iconSize = _nested ? 18 : 20;
    // Nested items start further in, at 28 instead of 12, which is what shows them as children of
    // the tile above.
    const int start = _nested ? 28 : 12;
    const QColor ink = _current ? AppColors::brand() : AppColors::textPrimary();
    const QColor iconInk = _current ? AppColors::brand() : AppColors::textSecondary();
    QRect iconRect(start, (height() - iconSize) / 2, iconSize, iconSize);
    if (rtl) iconRect.moveRight(width() - start);
    p.drawPixmap(iconRect, shellIcon(_entry.icon, iconInk, iconSize).pixmap(iconSize, iconSize));
    QFont f = font();
    f.setWeight(_current ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    const QString badge = badgeText();
    int badgeWidth = 0;
    if (!badge.isEmpty()) {
        QFont small = f;
        small.setPointSizeF(f.pointSizeF() * 0.8);
        small.setWeight(QFont::Bold);
        // The pill is the text's width plus 12, and badgeWidth adds 8 more to keep the label away
        // from it: a text 14 wide makes a pill of 26 and reserves 34.
        const int w = QFontMetrics(small).horizontalAdvance(badge) + 12;
        badgeWidth = w + 8;
        QRect pill(width() - 10 - w, (height() - 18) / 2, w, 18);
        if (rtl) pill.moveLeft(10);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::danger());
        p.drawRoundedRect(pill, 9, 9);
        p.setPen(AppColors::white());
        p.setFont(small);
        p.drawText(pill, Qt::AlignCenter, badge);
        // The label below is drawn with the item's own font again, not the badge's small one.
        p.setFont(f);
    }
    const int textStart = start + iconSize + 10;
    // Without nesting the text starts at 12 + 20 + 10 = 42. In a row 264 wide with a pill of 26,
    // it gets 264 - 42 - 8 - 34 = 180 and ends at 222, before the pill at 228. Longer labels are
    // elided.
    QRect textRect(textStart, 0, width() - textStart - 8 - badgeWidth, height());
    if (rtl) textRect.moveRight(width() - textStart);
    p.setPen(ink);
    p.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               QFontMetrics(f).elidedText(text(), Qt::ElideRight, textRect.width()));
}

// Builds the parts that stay for the bar's whole life, connects the sources of change, and fills
// in the rest through rebuild. That call comes last because it uses the scroll area, the footer
// items and the card's labels.
SideNavigationBar::SideNavigationBar(ShellContext shell, Hooks hooks, QWidget* parent)
    : QWidget(parent), _shell(shell), _hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("side_navigation_bar"));
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 16, 8, 12);
    column->setSpacing(6);

    auto* brand = new ElidedLabel(QStringLiteral("kordavel"), this);
    brand->setObjectName(QStringLiteral("nav_brand"));
    brand->setColour([] { return AppColors::brand(); });
    AppFonts::apply(brand, 24, QFont::Bold);
    _tagline = new ElidedLabel(translate("nav.tagline"), this);
    _tagline->setObjectName(QStringLiteral("nav_tagline"));
    _tagline->setColour([] { return AppColors::textSecondary(); });
    AppFonts::apply(_tagline, 12);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(8, 0, 8, 6);
    header->setSpacing(0);
    header->addWidget(brand);
    header->addWidget(_tagline);
    column->addLayout(header);

    auto* search = new QPushButton(this);
    search->setObjectName(QStringLiteral("nav_search"));
    search->setProperty("variant", QStringLiteral("outlined"));
    search->setIcon(shellIcon(ShellIcon::search, AppColors::textSecondary(), 18));
    search->setText(translate("search.open") + QStringLiteral("   Ctrl K"));
    search->setAccessibleName(translate("search.open"));
    search->setCursor(Qt::PointingHandCursor);
    connect(search, &QPushButton::clicked, this, [this] {
        // Both hooks are optional, and calling an empty std::function would throw. The drawer
        // closes before the search opens.
        if (_hooks.closeDrawer) _hooks.closeDrawer();
        if (_hooks.openSearch) _hooks.openSearch();
    });
    _search = search;
    column->addWidget(search);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("nav_tree_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("nav_tree"));
    _treeLayout = new QVBoxLayout(holder);
    _treeLayout->setContentsMargins(0, 0, 0, 0);
    _treeLayout->setSpacing(2);
    // The stretch keeps a tree shorter than the view at the top instead of spreading its rows.
    _treeLayout->addStretch(1);
    scroll->setWidget(holder);
    // The tree is the only part with a stretch factor, so it takes the spare height and the footer
    // stays at the bottom.
    column->addWidget(scroll, 1);
    _treeScroll = scroll;
    _treeBox = holder;

    // Footer items are made once and kept, so the click handler can hold the item itself and read
    // its entry when clicked.
    auto footerItem = [this](const char* key, ShellIcon icon, const char* route) {
        auto* item = new NavItem(NavEntry{.labelKey = QString::fromLatin1(key),
                                          .icon = icon,
                                          .routeName = QString::fromLatin1(route)},
                                 false, false, this);
        connect(item, &QAbstractButton::clicked, this, [this, item] { go(item->entry()); });
        return item;
    };
    _notifications = footerItem("nav.notifications", ShellIcon::bell, "notifications");
    _settings = footerItem("nav.settings", ShellIcon::gear, "setting");
    _users = footerItem("nav.users", ShellIcon::admin, "users_permissions");
    column->addWidget(_notifications);
    column->addWidget(_settings);
    column->addWidget(_users);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setObjectName(QStringLiteral("nav_divider"));
    column->addWidget(divider);

    auto* card = new QPushButton(this);
    card->setObjectName(QStringLiteral("nav_company_card"));
    card->setProperty("variant", QStringLiteral("text"));
    card->setMinimumHeight(52);
    card->setCursor(Qt::PointingHandCursor);
    card->setAccessibleName(translate("nav.settings"));
    _card = card;
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(8, 4, 8, 4);
    auto* avatar = new UserAvatar(18, &_shell.services.context, std::nullopt, card);
    // The avatar lies on top of the button; letting the mouse through makes a click on it count as
    // a click on the card. The two labels below need the same.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    cardRow->addWidget(avatar);
    auto* cardTexts = new QVBoxLayout;
    cardTexts->setSpacing(0);
    _companyTitle = new ElidedLabel(QString(), card);
    _companyTitle->setObjectName(QStringLiteral("nav_company_title"));
    _companyTitle->setMaxLines(1);
    AppFonts::apply(_companyTitle, 13, QFont::DemiBold);
    _companySubtitle = new ElidedLabel(QString(), card);
    _companySubtitle->setObjectName(QStringLiteral("nav_company_subtitle"));
    _companySubtitle->setMaxLines(1);
    _companySubtitle->setColour([] { return AppColors::textSecondary(); });
    AppFonts::apply(_companySubtitle, 11);
    for (QWidget* w :
         {static_cast<QWidget*>(_companyTitle), static_cast<QWidget*>(_companySubtitle)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        cardTexts->addWidget(w);
    }
    cardRow->addLayout(cardTexts, 1);
    connect(card, &QPushButton::clicked, this, [this] {
        go(NavEntry{.labelKey = QStringLiteral("nav.settings"),
                    .routeName = QStringLiteral("setting")});
    });
    column->addWidget(card);

    connect(&_shell.router, &RouterLocation::locationChanged, this, &SideNavigationBar::rebuild);
    connect(&_shell.router, &AppRouter::pageShown, this, &SideNavigationBar::rebuild);
    connect(&_shell.services.businessProfile, &BusinessProfileProvider::changed, this,
            &SideNavigationBar::rebuild);
    connect(&_shell.company, &CurrentCompanyHolder::changed, this, &SideNavigationBar::rebuild);
    // A new unread count does not touch the tree, so it is not remade for it.
    connect(&_shell.notifications, &NotificationsNotifier::changed, this,
            &SideNavigationBar::updateFooter);
    _permissions = _shell.services.bus.on<PermissionsChangedEvent>(
        [this](const PermissionsChangedEvent&) { rebuild(); });
    rebuild();
}

// isHidden tells whether the children were hidden themselves, so an open group counts as expanded
// even while the whole bar is out of sight. An unknown key gives false.
bool SideNavigationBar::groupExpanded(const QString& labelKey) const {
    auto* group = findChild<QWidget*>(QStringLiteral("nav_group_children_") + labelKey);
    return group && !group->isHidden();
}

// The drawer is closed before the route changes, so the new page is not left covered by it.
void SideNavigationBar::go(const NavEntry& entry) {
    if (_hooks.closeDrawer) _hooks.closeDrawer();
    _shell.router.goNamed(entry.routeName, entry.routeParams);
}

// A group is open by default when the current page is inside it. A choice made by hand wins only
// while inside is the same as when it was stored: a group closed around the current page is kept
// as {true, false} and stays closed there; once the page is elsewhere the default applies, and on
// coming back the stored choice counts again.
QWidget* SideNavigationBar::groupWidget(const NavEntry& entry, const CurrentPage& current) {
    const bool inside = current.inside(entry);
    bool expanded = inside;
    const auto remembered = _groups.constFind(entry.labelKey);
    if (remembered != _groups.constEnd() && remembered->inside == inside)
        expanded = remembered->expanded;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("nav_group_") + entry.labelKey);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    NavEntry header = entry;
    // The tile gets a copy without the children, as it only stands for the group's header; the
    // children get rows of their own below.
    header.children.clear();
    auto* tile = new NavItem(header, false, false, box);
    tile->setObjectName(QStringLiteral("nav_group_tile_") + entry.labelKey);
    tile->setProperty("inside", inside);
    column->addWidget(tile);
    auto* children = new QWidget(box);
    children->setObjectName(QStringLiteral("nav_group_children_") + entry.labelKey);
    auto* childColumn = new QVBoxLayout(children);
    childColumn->setContentsMargins(0, 0, 0, 0);
    childColumn->setSpacing(1);
    for (const NavEntry& child : entry.children) {
        auto* item = new NavItem(child, current.shownBy(child), true, children);
        // The child is captured by copy, because the entries belong to _tree, which the next
        // rebuild replaces.
        connect(item, &QAbstractButton::clicked, this, [this, child] { go(child); });
        childColumn->addWidget(item);
    }
    // Kept on the widget so that another group's click handler can read it when it closes this
    // one.
    children->setProperty("inside", inside);
    children->setVisible(expanded);
    column->addWidget(children);
    const QString key = entry.labelKey;
    connect(tile, &QAbstractButton::clicked, this, [this, box, children, key, inside] {
        const bool open = children->isHidden();
        // One group open at a time, so that an opened group does not push the others away.
        if (open) {
            for (QWidget* other : _treeBox->findChildren<QWidget*>(
                     QRegularExpression(QStringLiteral("^nav_group_children_")))) {
                if (other == children || other->isHidden()) continue;
                other->hide();
                const QString otherKey =
                    other->objectName().mid(QStringLiteral("nav_group_children_").size());
                // The closing is stored with that group's own inside value. Otherwise the group
                // around the current page would open again by default at the next rebuild, next to
                // the one just opened.
                _groups.insert(otherKey, Remembered{other->property("inside").toBool(), false});
            }
        }
        children->setVisible(open);
        _groups.insert(key, Remembered{inside, open});
        // Runs after the children are shown, so that the group's measured height includes them.
        // Closing a group does not scroll.
        if (open) revealGroup(box);
    });
    return box;
}

void SideNavigationBar::rebuild() {
    const PermissionService& permissions = _shell.services.permissions;
    const CurrentCompanyHolder::State& company = _shell.company.state();
    // Until a company is loaded, the tree is built as for one outside this tax regime.
    const bool ifu = company.company && company.company->taxRegime() == TaxRegime::ifu;
    _tree = visibleNav(kordavelNav(ifu, _shell.services.businessProfile.value()), permissions);
    const CurrentPage current = currentPageOf(_shell.router);
    // The tree is made anew at the same place: a navigation does not move what is under the
    // pointer.
    const int scrolled = _treeScroll->verticalScrollBar()->value();
    // The old items go at once: a click being handled is on one of them, so later.
    while (QLayoutItem* item = _treeLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop, so the old widgets are hidden now to keep them
            // from showing among the new ones.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands the layout item over to the caller. The stretch is such an item too,
        // without a widget, which is why it is added again after the loop.
        delete item;
    }
    for (const NavEntry& entry : _tree) {
        QWidget* made = nullptr;
        if (entry.isGroup()) {
            made = groupWidget(entry, current);
        } else {
            auto* item = new NavItem(entry, current.shownBy(entry), false);
            // The entry is copied into the handler for the same reason as in groupWidget: it has
            // to outlive the list it came from.
            connect(item, &QAbstractButton::clicked, this, [this, entry] { go(entry); });
            made = item;
        }
        _treeLayout->addWidget(made);
        // Shown now rather than by the layout later, so that the tree's height counts it at once.
        if (_treeBox->isVisible()) made->show();
    }
    _treeLayout->addStretch(1);
    restoreScroll(scrolled);
    updateFooter();
}

void SideNavigationBar::restoreScroll(int value) {
    // The scroll range follows the new items only once the layouts have taken them.
    _treeLayout->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(_treeScroll, &request);
    // The scroll bar limits the value to its new range: a tree that was at 300 and can now scroll
    // only to 180 ends at 180.
    _treeScroll->verticalScrollBar()->setValue(value);
}

// Brings a group just opened into view with the least scrolling. The layouts are brought up to
// date first, as the group's height and the scroll range would otherwise still be those of the
// closed group.
void SideNavigationBar::revealGroup(QWidget* group) {
    _treeLayout->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(_treeScroll, &request);
    // Its children come into view below it, as many as fit; the tile itself stays in view.
    const int top = group->mapTo(_treeBox, QPoint(0, 0)).y();
    const int bottom = top + group->height();
    QScrollBar* bar = _treeScroll->verticalScrollBar();
    const int height = _treeScroll->viewport()->height();
    // With a view 400 high at 0, a group from 350 to 550 scrolls to min(350, 150) = 150 and shows
    // whole. One from 350 to 850 does not fit, so min(350, 450) = 350 puts its tile at the top. A
    // group already in view is left where it is.
    if (bottom > bar->value() + height)
        bar->setValue(qMin(top, bottom - height));
    else if (top < bar->value())
        bar->setValue(top);
}

void SideNavigationBar::updateFooter() {
    const CurrentPage current = currentPageOf(_shell.router);
    for (NavItem* item : {_notifications, _settings, _users}) {
        const bool shown = current.shownBy(item->entry());
        item->setProperty("current", shown);
        item->update();
    }
    // The unread count goes to the notifications item, which turns it into its badge.
    _notifications->setCount(_shell.notifications.state().unread);
    const CompanyContext* context = _shell.services.context.context();
    // A missing name and one of spaces only both end up empty, and the card then invites the user
    // to set up the profile.
    const QString fullName =
        context && context->fullName ? context->fullName->trimmed() : QString();
    _companyTitle->setText(fullName.isEmpty() ? translate("nav.set_up_profile") : fullName);
    // The company's name is tested after trimming, so a blank one shows the dash as well.
    const QString companyName =
        context && context->companyName && !context->companyName->trimmed().isEmpty()
            ? context->companyName->trimmed()
            : QStringLiteral("—");
    _companySubtitle->setText(translate("nav.company", {{"name", companyName}}));
}

// Only the texts set once in the constructor are translated again here. The navigation items do it
// in their own changeEvent, and updateFooter renews the card's two lines.
void SideNavigationBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) return;
    _tagline->setText(translate("nav.tagline"));
    _search->setText(translate("search.open") + QStringLiteral("   Ctrl K"));
    _search->setAccessibleName(translate("search.open"));
    _card->setAccessibleName(translate("nav.settings"));
    updateFooter();
}

void SideNavigationBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::surface());
    p.setPen(AppColors::border());
    // The border line runs along the edge facing the page: the last pixel column in left-to-right,
    // the first in right-to-left.
    const int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - 1;
    p.drawLine(x, 0, x, height());
}

}  // namespace kordavel
