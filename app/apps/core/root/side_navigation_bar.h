#pragma once

#include "apps/core/root/navigation.h"
#include "apps/core/root/shell_context.h"
#include "core/services/bus_service/bus_service.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace kordavel {

class ElidedLabel;
class UserAvatar;

// One link of the side bar: its icon, its label, the highlight of the page shown now and an
// optional count ("99+" from 100 on).
class NavItem : public QAbstractButton {
    Q_OBJECT
  public:
    NavItem(const NavEntry& entry, bool current, bool nested, QWidget* parent = nullptr);
    const NavEntry& entry() const { return _entry; }
    bool isCurrent() const { return _current; }
    void setCount(qint64 count);
    // The badge's text, empty without a badge.
    QString badgeText() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    NavEntry _entry;
    bool _current;
    bool _nested;
    qint64 _count = 0;
};

// The side navigation: brand, search entry, the tree the member may see for the company's regime
// and profile, and the footer (notifications, settings, users, the company card). It follows
// the location, the profile, the company, the permissions and the unread count.
class SideNavigationBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 240;

    struct Hooks {
        // Opens the global search over the window.
        std::function<void()> openSearch{};
        // Closes the drawer the bar sits in (none on the desktop).
        std::function<void()> closeDrawer{};
    };
    SideNavigationBar(ShellContext shell, Hooks hooks, QWidget* parent = nullptr);

    // The visible tree as shown now.
    const QList<NavEntry>& tree() const { return _tree; }
    // Whether the group of that label is open.
    bool groupExpanded(const QString& labelKey) const;

  protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void rebuild();
    void updateFooter();
    void go(const NavEntry& entry);
    void restoreScroll(int value);
    void revealGroup(QWidget* group);
    QWidget* groupWidget(const NavEntry& entry, const CurrentPage& current);

    ShellContext _shell;
    Hooks _hooks;
    BusSubscription _permissions;
    QList<NavEntry> _tree;
    QVBoxLayout* _treeLayout = nullptr;
    QPointer<QWidget> _treeBox;
    QScrollArea* _treeScroll = nullptr;
    ElidedLabel* _tagline = nullptr;
    QAbstractButton* _search = nullptr;
    QAbstractButton* _card = nullptr;
    NavItem* _notifications = nullptr;
    NavItem* _settings = nullptr;
    NavItem* _users = nullptr;
    ElidedLabel* _companyTitle = nullptr;
    ElidedLabel* _companySubtitle = nullptr;
    // The state the user chose for each group, with whether the page was inside it then.
    struct Remembered {
        bool inside;
        bool expanded;
    };
    QHash<QString, Remembered> _groups;
};

}  // namespace kordavel
