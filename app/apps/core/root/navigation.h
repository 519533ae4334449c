#pragma once

#include "core/components/shell_icons/shell_icons.h"
#include "core/models/enums/enums.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace kordavel {

class PermissionService;

// One entry of the side navigation: a link to a route (with path parameters) or a group of
// links.
struct NavEntry {
    QString labelKey;
    ShellIcon icon = ShellIcon::dashboard;
    QString routeName{};
    QMap<QString, QString> routeParams{};
    QList<NavEntry> children{};

    bool isGroup() const { return !children.isEmpty(); }
    // The entry as the member may see it: a refused link is none, a group keeps its visible
    // children and is none without any.
    std::optional<NavEntry> visible(const PermissionService& permissions) const;
};

// The page shown now: the deepest matched route's name and the path parameters.
struct CurrentPage {
    QString name;
    QMap<QString, QString> params;

    // A link shows the page when its route and each of its parameters match.
    bool shownBy(const NavEntry& entry) const;
    // A group holds the page when one of its children shows it.
    bool inside(const NavEntry& entry) const;
};

// Every business but a service one deals in goods (no profile: goods).
bool dealsInGoods(const std::optional<BusinessProfile>& profile);
// A transformation business, or one without profile, makes goods.
bool makesGoods(const std::optional<BusinessProfile>& profile);

// The navigation tree for the regime and the profile, before permissions.
QList<NavEntry> kordavelNav(bool ifu, const std::optional<BusinessProfile>& profile);
// The tree as the member may see it.
QList<NavEntry> visibleNav(const QList<NavEntry>& tree, const PermissionService& permissions);

// A frequent creation offered by the quick-add button.
struct QuickAction {
    enum class Handler { none, customerForm, productSheet };
    QString labelKey;
    QString hintKey;
    ShellIcon icon;
    QString routeName;
    QMap<QString, QString> query{};
    Handler handler = Handler::none;

    bool allowed(const PermissionService& permissions) const;
};

// The allowed quick actions, in order.
QList<QuickAction> quickActions(bool goods, const PermissionService& permissions);

}  // namespace kordavel
