#pragma once

#include "core/components/basics/app_icons.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QMenu;
class QPushButton;
class QToolButton;

namespace kordavel {

// One action of a list page: the translation key of its label, its icon and what it does. A
// destructive action deletes or cancels.
struct ListAction {
    QString labelKey;
    AppIcon icon = AppIcon::add;
    std::function<void()> onPressed;
    bool destructive = false;
    // Whether it can be pressed now (an action on the selection, with nothing selected, cannot);
    // none for one that always can. Asked again by `refreshAvailable`.
    std::function<bool()> available{};
};

// The room a list page keeps between its edges and its title, header and list, on both sides.
inline constexpr int kListPageMargin = 16;

// A list page's title, above or before its actions, in the language shown.
QWidget* listPageTitle(const QString& key, QWidget* parent = nullptr);

// The action bar of a list page on desktops and tablets: the leading component and one raised
// button per action, the primary first, spread against the trailing components; it wraps when
// narrow. Buttons are named "list-action-" followed by the label's key.
class ListPageHeader : public QWidget {
    Q_OBJECT
  public:
    ListPageHeader(QWidget* leading, ListAction primary, QList<ListAction> more = {},
                   QList<QWidget*> trailing = {}, QWidget* parent = nullptr);
    QList<QPushButton*> buttons() const { return _buttons; }
    // Enables each button by its action's `available`.
    void refreshAvailable();

  private:
    QList<QPushButton*> _buttons;
    QList<ListAction> _actions;
};

// The phone version: the leading component above the primary action as a wide button, with the
// further actions behind a three-dot button ("list-more-actions").
class ListPageHeaderMobile : public QWidget {
    Q_OBJECT
  public:
    ListPageHeaderMobile(QWidget* leading, ListAction primary, QList<ListAction> more = {},
                         QWidget* parent = nullptr);
    QPushButton* primaryButton() const { return _primary; }
    // None without further actions.
    QToolButton* moreButton() const { return _more; }
    // The menu open now, if any.
    QMenu* menu() const;

  private:
    void openMenu();
    QList<ListAction> _actions;
    QPushButton* _primary = nullptr;
    QToolButton* _more = nullptr;
    QPointer<QMenu> _menu;  // cleared when the menu goes, even while this header goes
};

}  // namespace kordavel
