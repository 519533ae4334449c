#pragma once

#include "apps/core/root/navigation.h"
#include "apps/core/root/shell_context.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QPushButton;

namespace kordavel {

class ElidedLabel;
class FeedbackDock;
class SideNavigationBar;

// A tab of the phone's bottom bar; a tab without route opens the menu drawer.
struct BottomTab {
    QString labelKey;
    ShellIcon icon;
    QString routeName{};
};

// The visible tabs for the goods flag: home, sales, stock or products, more.
QList<BottomTab> bottomTabs(bool goods, const PermissionService& permissions);

// The bar of the bottom bar: the tabs with the quick-add button in the middle (before the tab
// at half the count, rounded down), and the slot marked for the page shown now.
struct BottomBarSlots {
    QList<BottomTab> tabs;
    // The button's slot, -1 without it.
    int quickAdd = -1;
    int current = 0;

    int count() const { return static_cast<int>(tabs.size()) + (quickAdd >= 0 ? 1 : 0); }
    // The tab a slot stands for; none for the button's slot.
    std::optional<BottomTab> tabAt(int slot) const;
};
BottomBarSlots bottomBarSlots(QList<BottomTab> tabs, bool quickAdd, const QString& currentName);

// What the frames ask of the root page.
struct FrameHooks {
    std::function<void()> openSearch;
    std::function<void()> openQuickActions;
};

// The desktop frame: the side bar (not on the onboarding), the page, under it the strip of the
// messages with the version tag at its end, Ctrl+K and Meta+K for the search.
class RootDesktop : public QWidget {
    Q_OBJECT
  public:
    RootDesktop(ShellContext shell, QWidget* content, FrameHooks hooks, QWidget* parent = nullptr);
    SideNavigationBar* sideBar() const { return _side; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void follow();
    void takeFocusBack();

    ShellContext _shell;
    SideNavigationBar* _side;
    FeedbackDock* _dock;
    QWidget* _tag;
};

// The tablet and phone frame: a top bar (menu, brand, search, notifications with their count,
// the user's avatar), the menu drawer with the side bar, the page, and on phones the bottom bar
// with the quick-add button.
class RootCompact : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDrawerWidth = 280;
    static constexpr int kBottomBarHeight = 68;

    RootCompact(ShellContext shell, QWidget* content, bool phone, FrameHooks hooks,
                QWidget* parent = nullptr);

    void openDrawer();
    void closeDrawer();
    bool isDrawerOpen() const;
    bool isPhone() const { return _phone; }
    const BottomBarSlots& bottomSlots() const { return _bar; }
    // Selects a slot of the bottom bar as a tap on it would.
    void selectSlot(int slot);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void follow();
    void rebuildBottomBar();
    void updateBadge();
    void placeDrawer();
    void retranslate();

    ShellContext _shell;
    bool _phone;
    FrameHooks _hooks;
    QWidget* _topBar;
    QAbstractButton* _menu;
    QAbstractButton* _search;
    QPushButton* _notifications;
    QAbstractButton* _avatar;
    QWidget* _bottomBar = nullptr;
    QHBoxLayout* _bottomRow = nullptr;
    QWidget* _backdrop;
    QWidget* _drawer;
    BottomBarSlots _bar;
};

}  // namespace kordavel
