#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

#include <functional>

namespace kordavel {

// The line icons of the shell (navigation, search, notifications, quick actions), drawn in code
// on a 24-unit grid so that they take the palette's colours.
enum class ShellIcon {
    dashboard,
    sell,
    addBox,
    quote,
    receipt,
    longReceipt,
    document,
    people,
    personAdd,
    coupon,
    cart,
    box,
    inventory,
    truck,
    transform,
    tune,
    accounts,
    payments,
    card,
    register_,
    insights,
    search,
    searchOff,
    menu,
    bell,
    bellEmpty,
    gear,
    admin,
    add,
    chevron,
    phone,
    mail,
    check,
    doubleCheck,
    refresh,
    bag,
    verified,
    cloudOff,
    pointOfSale,
    info,
};

QIcon shellIcon(ShellIcon icon, const QColor& colour, int size);

// A widget showing one shell icon, its colour asked for at each paint.
class ShellIconView : public QWidget {
    Q_OBJECT
  public:
    ShellIconView(ShellIcon icon, int size, std::function<QColor()> colour,
                  QWidget* parent = nullptr);
    ShellIcon icon() const { return _icon; }
    void setColour(std::function<QColor()> colour);
    QSize sizeHint() const override { return QSize(_size, _size); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ShellIcon _icon;
    int _size;
    std::function<QColor()> _colour;
};

}  // namespace kordavel
