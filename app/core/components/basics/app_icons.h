#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <functional>

namespace kordavel {

// The line icons of the components, drawn in code so that they take any colour of the palette
// and stay sharp at any size.
enum class AppIcon {
    info,
    infoOutline,
    error,
    errorOutline,
    checkCircle,
    check,
    radioEmpty,
    close,
    add,
    addPhoto,
    remove,
    person,
    storefront,
    moreVert,
    syncProblem,
    receipt,
    handyman,
    manufacturing,
    notification,
    lock,
    shield,
    package,
    truck,
    calendar,
    search,
    print,
    download,
    pause,
    play,
};

// The icon in `colour`, `size` logical pixels square, for the given device pixel ratio.
QPixmap appIconPixmap(AppIcon icon, const QColor& colour, int size, qreal devicePixelRatio = 1.0);
QIcon appIcon(AppIcon icon, const QColor& colour, int size);

// A widget that shows one icon; its colour is asked for at every paint, so that it follows the
// palette's mode.
class IconView : public QWidget {
    Q_OBJECT
  public:
    IconView(AppIcon icon, int size, std::function<QColor()> colour, QWidget* parent = nullptr);

    AppIcon icon() const { return _icon; }
    void setIcon(AppIcon icon);
    void setColour(std::function<QColor()> colour);
    QColor colour() const { return _colour(); }
    int iconSize() const { return _size; }
    QSize sizeHint() const override { return QSize(_size, _size); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    AppIcon _icon;
    int _size;
    std::function<QColor()> _colour;
};

}  // namespace kordavel
