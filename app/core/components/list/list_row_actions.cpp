/*
 * Gives row actions their icons, their buttons and their places within an actions column. An icon
 * is looked for in the system theme first and otherwise drawn here and cached. A button is built
 * once from the model's state for its row, and the part that applies that state can be called
 * again alone when the button is kept for another row. The placing is plain arithmetic on action
 * indexes and touches no widget.
 */
#include "core/components/list/list_row_actions.h"

#include "core/services/localization/localization.h"

#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSet>
#include <QToolButton>

namespace kordavel {

namespace {

// The line icons of the common row actions, by their theme names, for systems whose icon theme
// has none (an 18-unit square, as the list's own icons). A null icon for another name.
QIcon paintActionIcon(const QString& name, const QColor& colour, int size);

// Each drawing is made once per name, colour and size: a page of rows asks for the same few.
QIcon drawnActionIcon(const QString& name, const QColor& colour, int size) {
    // The cache lives as long as the program and has no lock, so it belongs to the GUI thread. The
    // key holds the colour with its alpha, as in "edit-delete/#ff202020/18", so a new text colour
    // adds new entries and leaves the old ones. The null icon of an unknown name is cached too.
    static QHash<QString, QIcon> drawn;
    const QString key =
        QStringLiteral("%1/%2/%3").arg(name, colour.name(QColor::HexArgb)).arg(size);
    const auto found = drawn.constFind(key);
    if (found != drawn.cend()) return *found;
    const QIcon icon = paintActionIcon(name, colour, size);
    drawn.insert(key, icon);
    return icon;
}

QIcon paintActionIcon(const QString& name, const QColor& colour, int size) {
    // The position in this list is the case number in the switch below, so the two must keep the
    // same order. A name put in the middle shifts the drawings after it, and one added at the end
    // falls into the default case and is drawn as the cart unless it gets a case of its own.
    static const QStringList known{
        QStringLiteral("edit-delete"),   QStringLiteral("document-edit"),
        QStringLiteral("document-open"), QStringLiteral("document-print"),
        QStringLiteral("dialog-ok"),     QStringLiteral("mail-send"),
        QStringLiteral("edit-undo"),     QStringLiteral("process-stop"),
        QStringLiteral("globe"),         QStringLiteral("cart")};
    const qsizetype which = known.indexOf(name);
    if (which < 0) return {};
    // The pixmap has twice the pixels and says so by its ratio: size 18 gives 36 by 36 pixels that
    // are still painted in 18 units, which keeps the lines sharp on dense screens.
    constexpr qreal kRatio = 2;
    QPixmap pixmap(QSize(size, size) * kRatio);
    pixmap.setDevicePixelRatio(kRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawings below use coordinates from 0 to 18 whatever the size: at size 36 the scale is
    // 2, and the pen's width grows with it.
    p.scale(size / 18.0, size / 18.0);
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (which) {
        case 0:  // a bin
            p.drawLine(QPointF(3, 4.5), QPointF(15, 4.5));
            p.drawPolyline(QPolygonF(
                {QPointF(7, 4.5), QPointF(7.5, 2.5), QPointF(10.5, 2.5), QPointF(11, 4.5)}));
            p.drawPolyline(QPolygonF(
                {QPointF(4.5, 4.5), QPointF(5.5, 15.5), QPointF(12.5, 15.5), QPointF(13.5, 4.5)}));
            p.drawLine(QPointF(7.5, 7.5), QPointF(7.8, 12.5));
            p.drawLine(QPointF(10.5, 7.5), QPointF(10.2, 12.5));
            break;
        case 1: {  // a pencil
            QPainterPath pencil;
            pencil.moveTo(3, 15);
            pencil.lineTo(3.8, 11.6);
            pencil.lineTo(12, 3.4);
            pencil.lineTo(14.6, 6);
            pencil.lineTo(6.4, 14.2);
            pencil.closeSubpath();
            p.drawPath(pencil);
            p.drawLine(QPointF(10.5, 5), QPointF(13, 7.5));
            break;
        }
        case 2:  // an eye
            // The control points are not on the outline: a quadratic curve reaches halfway to its
            // own, so the lids span y 5.25 to 12.75 around the centre at 9.
            p.drawPath([] {
                QPainterPath eye;
                eye.moveTo(1.5, 9);
                eye.quadTo(9, 1.5, 16.5, 9);
                eye.quadTo(9, 16.5, 1.5, 9);
                return eye;
            }());
            p.drawEllipse(QPointF(9, 9), 2.4, 2.4);
            break;
        case 3:  // a printer
            p.drawRect(QRectF(5, 2.5, 8, 4));
            p.drawRoundedRect(QRectF(2.5, 6.5, 13, 6.5), 1.5, 1.5);
            p.drawRect(QRectF(5, 10.5, 8, 5));
            break;
        case 4:  // a tick
            p.drawPolyline(QPolygonF({QPointF(3.5, 9.5), QPointF(7.5, 13.5), QPointF(14.5, 4.5)}));
            break;
        case 5:  // a truck
            p.drawRect(QRectF(1.5, 4.5, 9, 7.5));
            p.drawPolyline(QPolygonF({QPointF(10.5, 6.5), QPointF(13.5, 6.5), QPointF(16.5, 9.5),
                                      QPointF(16.5, 12), QPointF(10.5, 12)}));
            p.drawEllipse(QPointF(5, 13.5), 1.6, 1.6);
            p.drawEllipse(QPointF(13.5, 13.5), 1.6, 1.6);
            break;
        case 6:  // a way back
            p.drawPolyline(QPolygonF({QPointF(6, 3.5), QPointF(2.5, 7), QPointF(6, 10.5)}));
            p.drawPath([] {
                QPainterPath back;
                back.moveTo(2.5, 7);
                back.lineTo(11, 7);
                back.quadTo(15.5, 7, 15.5, 11);
                back.quadTo(15.5, 15, 11, 15);
                back.lineTo(7, 15);
                return back;
            }());
            break;
        case 7:  // a stop
            p.drawEllipse(QPointF(9, 9), 6.5, 6.5);
            p.drawLine(QPointF(4.4, 13.6), QPointF(13.6, 4.4));
            break;
        case 8:  // a globe
            p.drawEllipse(QPointF(9, 9), 6.5, 6.5);
            p.drawEllipse(QPointF(9, 9), 2.8, 6.5);
            p.drawLine(QPointF(2.5, 9), QPointF(15.5, 9));
            break;
        default:  // a cart
            p.drawPolyline(QPolygonF({QPointF(1.5, 3), QPointF(4, 3), QPointF(5.8, 11.5),
                                      QPointF(14, 11.5), QPointF(15.8, 5.5), QPointF(4.7, 5.5)}));
            p.drawEllipse(QPointF(7, 14.5), 1.3, 1.3);
            p.drawEllipse(QPointF(13, 14.5), 1.3, 1.3);
            break;
    }
    // The painter is closed before the icon copies the pixmap, which would otherwise still be in
    // use as a paint device.
    p.end();
    return QIcon(pixmap);
}

}  // namespace

// Notes first which actions meet in some row, then walks the actions in order and opens a new
// place whenever one meets an action of the newest place. With rows {0, 1} and {0, 2}, action 0
// takes place 0, action 1 meets it and opens place 1, and action 2 never meets action 1 and joins
// it: the result is 0, 1, 1. Only the newest place is tried, so places never run against the
// actions' order.
QList<int> rowActionPlaces(const QList<QList<int>>& shownByRow, int actionCount) {
    QList<bool> used(actionCount, false);
    QSet<std::pair<int, int>> together;
    for (const QList<int>& row : shownByRow)
        for (const int a : row) {
            // An index outside the actions would reach past the end of used.
            if (a < 0 || a >= actionCount) continue;
            used[a] = true;
            // The two loops meet a pair in both orders, so the lookup below can ask for it one way
            // round.
            for (const int b : row)
                if (a != b) together.insert({a, b});
        }
    // An action joins the last place when no row shows it beside one of that place's actions.
    QList<int> places(actionCount, -1);
    // The actions that share the newest place. A further one must meet none of them, not just the
    // one added last.
    QList<int> last;
    int count = 0;
    for (int a = 0; a < actionCount; ++a) {
        if (!used[a]) continue;
        bool joins = !last.isEmpty();
        for (const int other : last)
            if (together.contains({a, other})) joins = false;
        if (!joins) {
            last.clear();
            ++count;
        }
        last.append(a);
        places[a] = count - 1;
    }
    return places;
}

// Colour and size matter for the drawn icon alone; a theme icon is returned as the theme has it.
QIcon rowActionIcon(const QString& name, const QColor& colour, int size) {
    const QIcon themed = QIcon::fromTheme(name);
    return themed.isNull() ? drawnActionIcon(name, colour, size) : themed;
}

// The button belongs to the parent, or to the caller when there is none. Its click is not
// connected here, so the caller must do that.
QToolButton* rowActionButton(const PagedTableModelBase& model, int row, int column,
                             const RowActionInfo& action, QWidget* parent, bool withIcon) {
    const RowActionState state = model.actionState(row, column, action.id);
    if (!state.shown) return nullptr;
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("list_action_%1_%2").arg(action.id).arg(row));
    QIcon icon = withIcon ? QIcon::fromTheme(action.icon) : QIcon();
    if (withIcon && icon.isNull())
        icon = drawnActionIcon(
            action.icon, parent ? parent->palette().color(QPalette::ButtonText) : QColor(Qt::black),
            18);
    // The icon has to be set before the state is shown: showRowActionState() puts the label on the
    // button as text just when it finds no icon there.
    if (!icon.isNull()) button->setIcon(icon);
    showRowActionState(button, state, action);
    button->setAutoRaise(true);
    return button;
}

// A row's own label goes before the action's. The reason is added to the tooltip on a second line,
// and only for a disabled action, while the accessible name stays the label alone. state.shown is
// not looked at here, so a caller that keeps a button for another row must hide it itself.
void showRowActionState(QToolButton* button, const RowActionState& state,
                        const RowActionInfo& action) {
    const QString text = translate(state.label.isEmpty() ? action.label : state.label);
    const QString tip =
        state.enabled || state.reason.isEmpty() ? text : text + u'\n' + state.reason;
    // Unchanged texts are left alone: each setting tells the accessibility layer.
    if (button->toolTip() != tip) button->setToolTip(tip);
    if (button->accessibleName() != text) button->setAccessibleName(text);
    if (button->icon().isNull() && button->text() != text) button->setText(text);
    button->setEnabled(state.enabled);
}

}  // namespace kordavel
