/*
 * Shows the list as a table with its own header and a pager row, and paints the row actions into
 * their cells instead of making a widget for each. placeActions() reads the actions' states from
 * the model into slots, one list per row, and works out where they stand; painting, hit testing,
 * tooltips and triggering then all take their rectangles from paintedActions(), so what is drawn
 * is what can be clicked. Event filters on the table and its viewport turn mouse and keys into a
 * hovered, a pressed and a focused slot. Column widths are shared out after the places are known,
 * because an actions column must hold them.
 */
#include "core/components/list/list_table_view.h"

#include "core/components/list/list_controller.h"
#include "core/components/list/list_pager.h"
#include "core/components/list/list_palette.h"
#include "core/components/list/list_row_actions.h"
#include "core/components/list/paged_table_model.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <functional>

namespace kordavel {

namespace {

// The width kept at the leading edge of the first section for the select-all box. placeSelectAll()
// centres the box in it and paintSection() keeps the title out of it, so both must use this one
// value.
constexpr int kTickSlot = 50;

// Room around a cell's actions and between two of them.
constexpr int kActionMargin = 4;
constexpr int kActionSpacing = 4;
// sizeHint() adds this gap and paint() takes it from right-aligned text, so a column fitted to its
// cells still has room for the whole figure.
constexpr int kTrailingGap = 16;

// The rows' cells, with the rule under each row in the border colour (a style sheet on the
// items would also restyle their tick boxes); an actions cell has its actions painted over it.
class RowRuleDelegate : public QStyledItemDelegate {
  public:
    using PaintActions = std::function<void(QPainter*, const QModelIndex&)>;
    // The parent must be the view's widget: paint() reads the colour of the rule from it, and any
    // other object would give a null pointer there.
    RowRuleDelegate(std::function<bool(const QModelIndex&)> hasActions, PaintActions actions,
                    QObject* parent)
        : QStyledItemDelegate(parent),
          _hasActions(std::move(hasActions)),
          _actions(std::move(actions)) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(kTrailingGap, 0);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool actions = _hasActions(index);
        QStyleOptionViewItem opt = option;
        // opt is filled here to learn the cell's text and alignment and to draw its ground at full
        // width. The base class is handed an unfilled option and fills its own copy from the
        // index.
        initStyleOption(&opt, index);
        if (!actions && !opt.text.isEmpty() && (opt.displayAlignment & Qt::AlignRight)) {
            // A figure set against the cell's end keeps a gap before the next cell's text
            // (a total ran into the date after it): the ground fills the cell, the text stops
            // short of its end.
            QStyle* style = opt.widget ? opt.widget->style() : nullptr;
            if (style)
                style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
            QStyleOptionViewItem inset = option;
            if (opt.direction == Qt::RightToLeft)
                inset.rect.adjust(kTrailingGap, 0, 0, 0);
            else
                inset.rect.adjust(0, 0, -kTrailingGap, 0);
            QStyledItemDelegate::paint(painter, inset, index);
        } else if (actions) {
            // Without the item's focus frame: the focus ring goes on the action.
            QStyleOptionViewItem plain = option;
            plain.state &= ~QStyle::State_HasFocus;
            QStyledItemDelegate::paint(painter, plain, index);
        } else {
            QStyledItemDelegate::paint(painter, option, index);
        }
        const auto* view = qobject_cast<const QWidget*>(parent());
        painter->save();
        painter->setPen(list_palette::border(view));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
        // Painted last, so that the actions lie over the item and its rule, and after restore(),
        // so that the rule's pen does not reach them.
        if (actions) _actions(painter, index);
    }

  private:
    std::function<bool(const QModelIndex&)> _hasActions;
    PaintActions _actions;
};

// The hidden tool button every painted action is drawn as: its look, size and style sheet.
class ActionLookButton : public QToolButton {
  public:
    using QToolButton::QToolButton;
    // initStyleOption() is protected in QToolButton; this hands out the option it fills, for
    // painting without the widget.
    QStyleOptionToolButton look() const {
        QStyleOptionToolButton option;
        initStyleOption(&option);
        return option;
    }
};

}  // namespace

ListHeaderView::ListHeaderView(ListController& controller, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), _controller(controller) {
    setObjectName(QStringLiteral("list_header"));
    setMouseTracking(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    // The user cannot drag the sections: the table's shareWidth() sets their widths, and
    // resizeSection() still works in this mode.
    setSectionResizeMode(QHeaderView::Fixed);
    setMinimumHeight(44);
    if (controller.options().multiselect) {
        _selectAll = new QCheckBox(this);
        _selectAll->setObjectName(QStringLiteral("list_select_all"));
        // clicked comes from the user and not from setChecked(), so render() can set the box
        // without selecting or clearing the page.
        connect(_selectAll, &QCheckBox::clicked, this,
                [this](bool checked) { _controller.setSelectAll(checked); });
    }
    connect(this, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (!sortable(logical)) return;
        _controller.onSort(_controller.fields().at(logical).field);
    });
    // The box is a child widget, not part of the painted section, so it has to be moved when the
    // widths change.
    connect(this, &QHeaderView::sectionResized, this, [this] { placeSelectAll(); });
}

QSize ListHeaderView::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(44);
    return size;
}

// A section's logical index is used directly as an index into the controller's fields, so the
// model's columns and the fields must be in the same order. An index outside them, such as -1 for
// no section, counts as not sortable.
bool ListHeaderView::sortable(int logical) const {
    const auto& fields = _controller.fields();
    return logical >= 0 && logical < fields.size() && fields[logical].sortable;
}

QRect ListHeaderView::sectionRect(int logical) const {
    return QRect(sectionViewportPosition(logical), 0, sectionSize(logical), height());
}

void ListHeaderView::render() {
    if (_selectAll) {
        _selectAll->setChecked(_controller.selectAllChecked());
        _selectAll->setAccessibleName(translate(QStringLiteral("list.select_all_page")));
        _selectAll->setToolTip(_selectAll->accessibleName());
    }
    // The arrow and the titles are read from the controller and the model while painting, so a
    // repaint is enough to bring them up to date.
    viewport()->update();
}

void ListHeaderView::placeSelectAll() {
    if (!_selectAll || count() == 0) return;
    // Section positions are visual already: the slot is at the section's leading edge.
    const QRect first = sectionRect(logicalIndex(0));
    // right() is the last pixel inside the rectangle, hence the + 1. A first section covering 400
    // to 599 in right-to-left has right() 599, and the slot starts at 600 - 50 = 550.
    const int x = layoutDirection() == Qt::RightToLeft ? first.right() + 1 - kTickSlot : first.x();
    const QRect slot(x, 0, kTickSlot, height());
    QRect placed(QPoint(0, 0), _selectAll->sizeHint());
    placed.moveCenter(slot.center());
    _selectAll->setGeometry(placed);
    _selectAll->show();
}

void ListHeaderView::resizeEvent(QResizeEvent* event) {
    QHeaderView::resizeEvent(event);
    placeSelectAll();
}

// Paints the whole section itself, without the base class: ground, rule, elided title and sort
// arrow. A section beyond the fields is drawn as unsorted.
void ListHeaderView::paintSection(QPainter* painter, const QRect& rect, int logical) const {
    painter->save();
    const bool tinted = logical == _hovered && sortable(logical);
    painter->fillRect(rect, tinted ? list_palette::tint(this, 40) : list_palette::surface(this));
    painter->setPen(list_palette::border(this));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    QRect area = rect.adjusted(6, 0, -6, 0);
    // visualRect() mirrors the inset in right-to-left. In a section 200 wide the title gets 144
    // pixels, starting at 50 in left-to-right and at 6 in right-to-left.
    if (_selectAll && logical == logicalIndex(0))
        area = QStyle::visualRect(layoutDirection(), rect, rect.adjusted(kTickSlot, 0, -6, 0));
    const auto& fields = _controller.fields();
    const SortingDirection direction = logical < fields.size()
                                           ? _controller.direction(fields[logical].field)
                                           : SortingDirection::None;
    const bool arrow = sortable(logical) && direction != SortingDirection::None;
    const int arrowSize = 16;
    QFont font = AppFonts::font(12, QFont::Bold);
    painter->setFont(font);
    painter->setPen(list_palette::textSecondary(this));
    const QString title =
        model() ? model()->headerData(logical, Qt::Horizontal).toString() : QString();
    // The arrow's 16 pixels and a gap of 4 come off the title's room before eliding, so a long
    // title is cut short and does not run under the arrow: 144 pixels become 124.
    const QRect textArea = arrow ? area.adjusted(0, 0, -(arrowSize + 4), 0) : area;
    const QString shown = QFontMetrics(font).elidedText(title, Qt::ElideRight, textArea.width());
    painter->drawText(textArea, Qt::AlignCenter, shown);
    if (arrow) {
        QStyleOption option;
        option.initFrom(this);
        option.rect = QRect(area.right() - arrowSize, area.center().y() - arrowSize / 2, arrowSize,
                            arrowSize);
        style()->drawPrimitive(direction == SortingDirection::Ascending
                                   ? QStyle::PE_IndicatorArrowUp
                                   : QStyle::PE_IndicatorArrowDown,
                               &option, painter, this);
    }
    painter->restore();
}

void ListHeaderView::mouseMoveEvent(QMouseEvent* event) {
    const int hovered = logicalIndexAt(event->position().toPoint());
    // The repaint and the cursor change are needed just when the pointer enters another section.
    // Past the last section the index is -1, which sortable() refuses, and the plain arrow comes
    // back.
    if (hovered != _hovered) {
        _hovered = hovered;
        setCursor(sortable(hovered) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport()->update();
    }
    QHeaderView::mouseMoveEvent(event);
}

void ListHeaderView::leaveEvent(QEvent* event) {
    _hovered = -1;
    viewport()->update();
    QHeaderView::leaveEvent(event);
}

ListTableView::ListTableView(ListController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("list_table"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 8, 16, 8);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("list_table_panel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _table = new QTableView(panel);
    _table->setObjectName(QStringLiteral("list_table_view"));
    _header = new ListHeaderView(controller, _table);
    _table->setHorizontalHeader(_header);
    // The model is set before the selection model is used below: setModel() gives the view a new
    // selection model, so a connection made earlier would be to the old one.
    _table->setModel(&controller.model());
    _table->setItemDelegate(new RowRuleDelegate(
        [this](const QModelIndex& index) { return _actions.contains(index.column()); },
        [this](QPainter* painter, const QModelIndex& index) { paintActions(painter, index); },
        _table));
    _table->verticalHeader()->hide();
    _table->verticalHeader()->setDefaultSectionSize(44);
    _table->setShowGrid(false);
    _table->setFrameShape(QFrame::NoFrame);
    // Rows are not selected through the view, but its current cell still moves with the arrow
    // keys, and the focus on actions follows that cell.
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setWordWrap(false);
    _table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _table->setTextElideMode(Qt::ElideRight);
    // Arrows move within the rows and the actions; Tab goes on to the pager, in reading order.
    _table->setTabKeyNavigation(false);
    _table->setAccessibleName(translate(QStringLiteral("list.items")));
    _table->viewport()->setMouseTracking(true);
    column->addWidget(_table, 1);
    _pager = new ListPagerRow(controller, panel);
    column->addWidget(_pager);
    outer->addWidget(panel);
    // A child of the viewport, so that the palette and style sheets that reach the cells reach it
    // too. It stays hidden and serves to measure and draw the actions.
    _look = new ActionLookButton(_table->viewport());
    _look->setObjectName(QStringLiteral("list_action_look"));
    _look->setAutoRaise(true);
    _look->setFocusPolicy(Qt::NoFocus);
    _look->hide();

    auto& model = controller.model();
    // Slots are kept by row number, so after a reset or an insertion they no longer fit the rows
    // and are built again.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        placeActions();
        render();
    });
    connect(&model, &QAbstractItemModel::rowsInserted, this, [this] {
        placeActions();
        render();
    });
    connect(&controller, &ListController::changed, this, &ListTableView::render);
    connect(_table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) {
                if (!_actions.contains(now.column())) return;
                // Arriving from the cell before it, the first action; from after it, the last.
                const int count = int(_slots.value(now.column()).value(now.row()).size());
                if (before.isValid() && before.column() != now.column())
                    _focusedSlot = before.column() < now.column() ? 0 : count - 1;
                // Moving up or down keeps the slot's number, cut to what the new row shows: from
                // slot 2 to a row with two actions gives 1, and a row with none gives 0.
                _focusedSlot = qBound(0, _focusedSlot, qMax(0, count - 1));
            });
    _table->viewport()->installEventFilter(this);
    _table->installEventFilter(this);
    placeActions();
    // Watched only after the first placeActions(), which may set this button's font; the filter
    // would take that for a change of font and queue a second rebuild.
    _look->installEventFilter(this);
    render();
}

ListTableView::~ListTableView() {
    // The table's parts go after this part of the object: they must not call back into it.
    _table->viewport()->removeEventFilter(this);
    _table->removeEventFilter(this);
    _look->removeEventFilter(this);
    _table->selectionModel()->disconnect(this);
}

// Brings the panel, header and pager up to date with the colours and the controller. The actions
// are not rebuilt here; a change in their states needs placeActions().
void ListTableView::render() {
    const QString border = list_palette::css(list_palette::border(this));
    list_palette::restyle(findChild<QFrame*>(QStringLiteral("list_table_panel")),
                          QStringLiteral("#list_table_panel { background: %1; border: 1px solid %2;"
                                         " border-radius: 12px; }")
                              .arg(list_palette::css(list_palette::surface(this)), border));
    _header->render();
    _pager->render();
}

void ListTableView::placeActions() {
    auto& model = _controller.model();
    _actions.clear();
    _slots.clear();
    _places.clear();
    // Both name a row, a column and a slot of the old page, and the same numbers could now mean
    // another action.
    _hovered = {};
    _pressed = {};
    const QColor ink = _table->viewport()->palette().color(QPalette::ButtonText);
    // The cells' font: a viewport under a style sheet keeps the one it was polished with.
    if (_look->font() != _table->font()) _look->setFont(_table->font());
    // Rows whose actions have the same icon name and text share one look, made at first need. The
    // key does not hold the colour, font or style, so _looks has to be emptied when one of these
    // changes.
    const auto lookOf = [this, &ink](const RowActionInfo& action, const QString& text) {
        const QString key = action.icon + u'\n' + text;
        std::shared_ptr<const ActionLook>& look = _looks[key];
        if (!look) {
            // As the button of the action would be: its icon, or its text when it has none.
            const QIcon icon = rowActionIcon(action.icon, ink, 18);
            _look->setIcon(icon);
            _look->setText(icon.isNull() ? text : QString());
            // A widget that was never shown may not have met its style yet. Polishing it first
            // makes the option and the size hint below include the style sheet's font and padding.
            _look->ensurePolished();
            look = std::make_shared<const ActionLook>(
                ActionLook{static_cast<ActionLookButton*>(_look)->look(), _look->sizeHint(), {}});
        }
        return look;
    };
    for (int column = 0; column < model.columnCount(); ++column) {
        const QList<RowActionInfo> actions = model.actions(column);
        if (actions.isEmpty()) continue;
        _actions.insert(column, actions);
        QList<QList<ActionSlot>>& rows = _slots[column];
        rows.reserve(model.rowCount());
        for (int row = 0; row < model.rowCount(); ++row) {
            QList<ActionSlot> shown;
            // Hidden actions get no slot, so a slot's number in its row can differ from the
            // action's index: with the first of three hidden, slot 0 is action 1. The index is
            // therefore kept in the slot.
            for (int a = 0; a < actions.size(); ++a) {
                const RowActionState state = model.actionState(row, column, actions[a].id);
                if (!state.shown) continue;
                const QString text =
                    translate(state.label.isEmpty() ? actions[a].label : state.label);
                const QString tip =
                    state.enabled || state.reason.isEmpty() ? text : text + u'\n' + state.reason;
                shown.append({a, state, text, tip, lookOf(actions[a], text)});
            }
            // A row without actions still adds an empty list, so that the position in rows stays
            // the row's number.
            rows.append(shown);
        }
        // Needs the finished rows, since an action's place depends on what the other rows show,
        // and writes each slot's place back into them.
        _places.insert(column, placesOf(rows, int(actions.size())));
    }
    // Comes after the places are stored, as the least width of an actions column is read from
    // them.
    shareWidth();
    _table->viewport()->update();
}

ListTableView::ActionPlaces ListTableView::placesOf(QList<QList<ActionSlot>>& rows,
                                                    int actionCount) {
    QList<QList<int>> shownByRow;
    shownByRow.reserve(rows.size());
    for (const QList<ActionSlot>& row : rows) {
        QList<int> shown;
        for (const ActionSlot& slot : row) shown.append(slot.action);
        shownByRow.append(shown);
    }
    const QList<int> placeOf = rowActionPlaces(shownByRow, actionCount);
    ActionPlaces places;
    for (const int place : placeOf)
        if (place >= 0 && place + 1 > places.widths.size()) places.widths.resize(place + 1, 0);
    for (QList<ActionSlot>& row : rows)
        for (ActionSlot& slot : row) {
            // Never -1: this row shows the action, so rowActionPlaces() gave it a place.
            slot.place = placeOf[slot.action];
            places.widths[slot.place] = qMax(places.widths[slot.place], slot.look->size.width());
        }
    // Lays the places side by side, each as wide as the widest look that stands in it. Widths 28
    // and 40 give offsets 0 and 32 and a total of 28 + 4 + 40 = 72.
    for (int place = 0; place < places.widths.size(); ++place) {
        if (place > 0) places.width += kActionSpacing;
        places.offsets.append(places.width);
        places.width += places.widths[place];
    }
    return places;
}

// The result runs parallel to the row's slots, so a position in one is a position in the other;
// spotAt(), paintActions() and run() rely on that. The rectangles are worked out at the call from
// the cell's place in the viewport and so follow scrolling; they should not be kept. It is empty
// for a cell without actions or without a rectangle.
QList<PaintedRowAction> ListTableView::paintedActions(int row, int column) const {
    QList<PaintedRowAction> painted;
    const QList<ActionSlot> shown = _slots.value(column).value(row);
    if (shown.isEmpty()) return painted;
    const QRect cell = _table->visualRect(_controller.model().index(row, column));
    if (!cell.isValid()) return painted;
    // As a row of buttons centred in the cell, each action in its place whatever the row shows
    // beside it: the first action leads, on the right in Arabic.
    const ActionPlaces places = _places.value(column);
    const QRect room = cell.adjusted(kActionMargin, 0, -kActionMargin, 0);
    // For a cell at x 100, 120 wide, the room is 112 from 104, and places 72 wide start at 104 +
    // 20 = 124. A look 28 wide in a place 40 wide at offset 32 is centred there at 124 + 32 + 6 =
    // 162. In right-to-left that rectangle is then mirrored within the room, to 130.
    const int start = room.x() + (room.width() - places.width) / 2;
    const bool mirrored = _table->layoutDirection() == Qt::RightToLeft;
    for (const ActionSlot& slot : shown) {
        const QSize size = slot.look->size;
        const int x = start + places.offsets.value(slot.place) +
                      (places.widths.value(slot.place) - size.width()) / 2;
        QRect rect(x, cell.y() + (cell.height() - size.height()) / 2, size.width(), size.height());
        if (mirrored) rect = QStyle::visualRect(Qt::RightToLeft, room, rect);
        painted.append({_actions.value(column).at(slot.action).id, row, column, rect,
                        slot.state.enabled, slot.text, slot.toolTip});
    }
    return painted;
}

// Finds the action by its id in whichever actions column shows it for this row. Nothing comes back
// when the row hides it or its cell has no rectangle.
std::optional<PaintedRowAction> ListTableView::rowAction(int row, const QString& id) const {
    for (auto column = _actions.cbegin(); column != _actions.cend(); ++column)
        for (const PaintedRowAction& action : paintedActions(row, column.key()))
            if (action.id == id) return action;
    return std::nullopt;
}

// Takes a point in the viewport's coordinates. The gaps between actions and the rest of the cell
// give an empty spot, as does a cell outside the actions columns.
ListTableView::Spot ListTableView::spotAt(const QPoint& at) const {
    const QModelIndex index = _table->indexAt(at);
    if (!index.isValid() || !_actions.contains(index.column())) return {};
    const QList<PaintedRowAction> painted = paintedActions(index.row(), index.column());
    for (int slot = 0; slot < painted.size(); ++slot)
        if (painted[slot].rect.contains(at)) return {index.row(), index.column(), slot};
    return {};
}

// The hover code passes spots that may be empty; their negative row means there is no cell to
// repaint.
void ListTableView::updateCell(int row, int column) {
    if (row >= 0)
        _table->viewport()->update(_table->visualRect(_controller.model().index(row, column)));
}

void ListTableView::paintActions(QPainter* painter, const QModelIndex& index) const {
    const QList<ActionSlot> shown = _slots.value(index.column()).value(index.row());
    const QList<PaintedRowAction> painted = paintedActions(index.row(), index.column());
    const bool current = _table->hasFocus() && _table->currentIndex() == index;
    QStyle* style = _look->style();
    for (int slot = 0; slot < painted.size() && slot < shown.size(); ++slot) {
        QStyleOptionToolButton button = shown[slot].look->option;
        button.rect = painted[slot].rect;
        button.state = QStyle::State_AutoRaise;
        const Spot here{index.row(), index.column(), slot};
        if (painted[slot].enabled) {
            button.state |= QStyle::State_Enabled;
            if (_hovered == here) button.state |= QStyle::State_MouseOver | QStyle::State_Raised;
            // Drawn sunken only while the pointer is still over the pressed action. Dragged off
            // it, the action looks released, which agrees with the mouse release running nothing
            // there.
            if (_pressed == here && _hovered == here) {
                button.state |= QStyle::State_Sunken;
                button.activeSubControls = QStyle::SC_ToolButton;
            }
        } else {
            button.palette.setCurrentColorGroup(QPalette::Disabled);
        }
        if (current && slot == _focusedSlot) button.state |= QStyle::State_HasFocus;
        // An action at rest is drawn once into a pixmap kept in its look and shared by the rows
        // that have that look. Hovered, pressed and focused ones are few and are drawn directly.
        const bool resting = !(button.state & (QStyle::State_MouseOver | QStyle::State_Sunken |
                                               QStyle::State_HasFocus));
        if (!resting) {
            style->drawComplexControl(QStyle::CC_ToolButton, &button, painter, _look);
            continue;
        }
        // One pixmap for disabled and one for enabled. It is made again when the paint device has
        // another pixel ratio, as when the window moves to another screen.
        QPixmap& still = shown[slot].look->still[painted[slot].enabled ? 1 : 0];
        const qreal ratio = painter->device()->devicePixelRatioF();
        if (still.isNull() || still.devicePixelRatio() != ratio) {
            still = QPixmap(button.rect.size() * ratio);
            still.setDevicePixelRatio(ratio);
            still.fill(Qt::transparent);
            QPainter drawn(&still);
            // The pixmap has its own origin, so the button is drawn at 0, 0 in it;
            // painted[slot].rect still holds its place in the cell for the copy below.
            button.rect.moveTopLeft(QPoint(0, 0));
            style->drawComplexControl(QStyle::CC_ToolButton, &button, &drawn, _look);
        }
        painter->drawPixmap(painted[slot].rect.topLeft(), still);
    }
}

void ListTableView::run(int row, int column, int slot) {
    const QList<PaintedRowAction> painted = paintedActions(row, column);
    // Mouse and keyboard both come through here, so this check covers both. The focused slot is 0
    // even in a row that shows no action, and a disabled action can still be clicked or focused.
    if (slot < 0 || slot >= painted.size() || !painted[slot].enabled) return;
    // The action may replace the page: nothing of this one is used after.
    _controller.model().trigger(row, column, painted[slot].id);
}

// Returning true keeps the event from the table. Moves and leaving return false, as the table may
// still need them; presses on an action are taken so that they do not also act on the cell.
bool ListTableView::actionMouseEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseMove: {
            const Spot spot = spotAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (spot != _hovered) {
                const Spot before = _hovered;
                _hovered = spot;
                updateCell(before.row, before.column);
                updateCell(spot.row, spot.column);
            }
            return false;
        }
        case QEvent::Leave:
            if (_hovered.valid()) {
                const Spot before = _hovered;
                _hovered = {};
                updateCell(before.row, before.column);
            }
            return false;
        case QEvent::MouseButtonPress:
        // Qt sends a double click in place of the second press, so treating it as a press lets two
        // quick clicks run the action twice, as on a real button. Other mouse buttons over an
        // action are taken too, but press nothing.
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const Spot spot = spotAt(mouse->position().toPoint());
            if (!spot.valid()) return false;
            if (mouse->button() == Qt::LeftButton) {
                _pressed = spot;
                // A press can come without a move before it, and the sunken look needs the hovered
                // spot to be the pressed one.
                _hovered = spot;
                updateCell(spot.row, spot.column);
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!_pressed.valid() || mouse->button() != Qt::LeftButton) return false;
            const Spot pressed = _pressed;
            // Cleared before the action runs, because running it may replace the rows that the
            // spot refers to.
            _pressed = {};
            updateCell(pressed.row, pressed.column);
            // As a button: it runs when the mouse is let go over it.
            if (spotAt(mouse->position().toPoint()) == pressed)
                run(pressed.row, pressed.column, pressed.slot);
            return true;
        }
        case QEvent::ToolTip: {
            auto* help = static_cast<QHelpEvent*>(event);
            const Spot spot = spotAt(help->pos());
            if (!spot.valid()) return false;
            const PaintedRowAction action = paintedActions(spot.row, spot.column).at(spot.slot);
            // The rectangle ties the tip to this action: it goes away when the pointer leaves it,
            // so the next action can show its own.
            QToolTip::showText(help->globalPos(), action.toolTip, _table->viewport(), action.rect);
            return true;
        }
        default:
            return false;
    }
}

bool ListTableView::actionKeyEvent(QKeyEvent* event) {
    const QModelIndex current = _table->currentIndex();
    if (!current.isValid() || !_actions.contains(current.column())) return false;
    const int count = int(_slots.value(current.column()).value(current.row()).size());
    const bool mirrored = _table->layoutDirection() == Qt::RightToLeft;
    int step = 0;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Enter on the number pad carries the keypad modifier and still counts as plain Enter.
            // With Ctrl, Shift or another modifier the key is left to the table.
            if (event->modifiers() & ~Qt::KeypadModifier) return false;
            run(current.row(), current.column(), _focusedSlot);
            return true;
        case Qt::Key_Right:
            // The keys follow what is seen: in right-to-left the first action is on the right, so
            // Right goes back to a lower slot.
            step = mirrored ? -1 : 1;
            break;
        case Qt::Key_Left:
            step = mirrored ? 1 : -1;
            break;
        default:
            return false;
    }
    // Between the cell's actions; past its first or last, on to the next cell.
    const int next = _focusedSlot + step;
    // False leaves the key to the table, which moves its current cell, and the currentChanged
    // handler then chooses the slot there. With two actions and slot 1 focused, a step forward
    // gives 2 and leaves the cell.
    if (next < 0 || next >= count) return false;
    _focusedSlot = next;
    updateCell(current.row(), current.column());
    return true;
}

void ListTableView::shareWidth() {
    const auto& fields = _controller.fields();
    if (fields.isEmpty()) return;
    const int width = _table->viewport()->width();
    // A flex of 0 or less counts as 1, so a column that is not held still takes part in the
    // sharing.
    const auto flex = [&fields](int i) { return qMax(1, fields[i].flex); };
    // A column is never narrower than its least width, nor a column of row actions than its
    // actions; the others share the rest by their flex. Held at its least, a column leaves the
    // others less: look again until no share falls under its least.
    QList<int> least(fields.size(), 0);
    for (int i = 0; i < fields.size(); ++i) {
        least[i] = qMax(0, fields[i].minWidth);
        if (fields[i].fitsCells) {
            // The widest of the rows on show, as the table's delegate measures them.
            const QAbstractItemView* view = _table;
            least[i] = qMax(least[i], view->sizeHintForColumn(i));
        }
        if (const ActionPlaces places = _places.value(i); places.width > 0)
            least[i] = qMax(least[i], 2 * kActionMargin + places.width);
    }
    QList<bool> held(fields.size(), false);
    int rest = width;
    int flexes = 0;
    // With 600 pixels, flexes 1, 1, 2 and leasts 200, 50, 50, the first round offers 150, 150, 300
    // and holds the first column at 200. The second shares 400 by 3, giving 133 and 266, and
    // nothing more is held. A further round needs a newly held column, so the loop ends; once all
    // are held, flexes is 0 and qMax guards the division.
    for (bool again = true; again;) {
        again = false;
        rest = width;
        flexes = 0;
        for (int i = 0; i < fields.size(); ++i) {
            if (held[i])
                rest -= least[i];
            else
                flexes += flex(i);
        }
        for (int i = 0; i < fields.size(); ++i)
            if (!held[i] && least[i] > qMax(0, rest) * flex(i) / qMax(1, flexes)) {
                held[i] = true;
                again = true;
            }
    }
    int used = 0;
    for (int i = 0; i < fields.size(); ++i) {
        int share = held[i] ? least[i] : qMax(0, rest) * flex(i) / qMax(1, flexes);
        // The last column takes what is left, so pixels lost in whole division leave no gap at the
        // end: 600 - 200 - 133 gives it 267, not 266. It still keeps its least width when the
        // others have used up the room.
        if (i + 1 == fields.size()) share = qMax(least[i], width - used);
        _header->resizeSection(i, share);
        used += share;
    }
}

void ListTableView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    shareWidth();
}

void ListTableView::restyleActions() {
    // The drawn icons take the new text colour; the looks the new style, font (it follows the
    // window's width) and direction. Later: the change reaches the table's own widgets after
    // this one, and comes to the look button from several sides.
    if (_restylePending) return;
    _restylePending = true;
    // Queued with this object as context, so the call is dropped if the table is destroyed first.
    // Many changes arriving together end in one rebuild, as the flag stops the later ones.
    QMetaObject::invokeMethod(
        this,
        [this] {
            _looks.clear();
            placeActions();
            // Lowered only after placeActions(), which may change the look button's font; the
            // filter calls restyleActions() for that, and the raised flag keeps it from queueing
            // another rebuild.
            _restylePending = false;
        },
        Qt::QueuedConnection);
}

bool ListTableView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _look) {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
            event->type() == QEvent::StyleChange)
            restyleActions();
    } else if (watched == _table->viewport()) {
        // The viewport can change width while this widget does not, for instance when the vertical
        // scroll bar appears, so resizeEvent() alone would miss it.
        if (event->type() == QEvent::Resize) shareWidth();
        if (actionMouseEvent(event)) return true;
    } else if (watched == _table) {
        // The actions are measured in the table's font, which placeActions() copies to the look
        // button, so a new font needs new looks.
        if (event->type() == QEvent::FontChange) restyleActions();
        if (event->type() == QEvent::KeyPress && actionKeyEvent(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ListTableView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        _table->setAccessibleName(translate(QStringLiteral("list.items")));
        // The translated texts are part of the slots and of the looks' keys, so both are rebuilt
        // at once here. For the style changes below, the actions wait for the queued rebuild,
        // while the panel, header and pager are rendered straight away.
        _looks.clear();
        placeActions();
        render();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
               event->type() == QEvent::FontChange ||
               event->type() == QEvent::LayoutDirectionChange) {
        restyleActions();
        render();
    }
    QWidget::changeEvent(event);
}

}  // namespace kordavel
