#pragma once

#include "core/components/list/paged_table_model.h"

#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QStyleOptionToolButton>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QKeyEvent;
class QTableView;
class QToolButton;

namespace kordavel {

class ListController;
class ListPagerRow;

// One row action as the table paints it in the row's actions cell.
struct PaintedRowAction {
    QString id;
    int row = -1;
    int column = -1;
    // Where it is drawn and takes clicks, in the table's viewport.
    QRect rect;
    bool enabled = true;
    // Its accessible name, and its tooltip (which tells why when it is disabled).
    QString text;
    QString toolTip;
};

// The table's header: translated titles, centred and cut with an ellipsis; an arrow on the sorted
// column; a sortable header tinted under the mouse, its click handed to the controller; with
// multiselect, the select-all tick box at the start of the first section.
class ListHeaderView : public QHeaderView {
    Q_OBJECT
  public:
    ListHeaderView(ListController& controller, QWidget* parent = nullptr);
    QCheckBox* selectAllBox() const { return _selectAll; }
    // Where section `logical` is drawn, in the header's coordinates.
    QRect sectionRect(int logical) const;
    void render();

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QSize sizeHint() const override;

  private:
    bool sortable(int logical) const;
    void placeSelectAll();

    ListController& _controller;
    QCheckBox* _selectAll = nullptr;
    int _hovered = -1;
};

// The desktop layout: one raised panel holding the header, a row an item and the pager row.
// Columns share the width by their flex. The actions column paints each row's actions as tool
// buttons and answers their clicks, hover and tooltips itself; from the keyboard, the arrows
// reach the actions cell and move between its actions, Enter or Space runs the one shown with
// the focus ring. (A page of buttons made as widgets was most of the time a page took to show.)
class ListTableView : public QWidget {
    Q_OBJECT
  public:
    explicit ListTableView(ListController& controller, QWidget* parent = nullptr);
    ~ListTableView() override;
    QTableView* table() const { return _table; }
    ListHeaderView* header() const { return _header; }
    // The action `id` of `row` as painted; none when the row hides it.
    std::optional<PaintedRowAction> rowAction(int row, const QString& id) const;

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // How one action of one row is drawn: the tool button's look, without place or state.
    struct ActionLook {
        QStyleOptionToolButton option;
        QSize size;
        // At rest, enabled and disabled, drawn once by the style: most of a page's actions.
        mutable QPixmap still[2];
    };
    struct ActionSlot {
        int action = 0;
        RowActionState state;
        QString text;
        QString toolTip;
        std::shared_ptr<const ActionLook> look;
        // The place of the column it is drawn in (ActionPlaces).
        int place = 0;
    };
    // The places of an actions column, the same in every row so that an action stands where it
    // stands in the rows above: one per action some row shows, shared by actions no row shows
    // together. Offsets from the start of the group, and the group's width.
    struct ActionPlaces {
        QList<int> offsets;
        QList<int> widths;
        int width = 0;
    };
    struct Spot {
        int row = -1;
        int column = -1;
        int slot = -1;
        bool operator==(const Spot&) const = default;
        bool valid() const { return slot >= 0; }
    };

    void render();
    void placeActions();
    void shareWidth();
    static ActionPlaces placesOf(QList<QList<ActionSlot>>& rows, int actionCount);
    QList<PaintedRowAction> paintedActions(int row, int column) const;
    Spot spotAt(const QPoint& at) const;
    void updateCell(int row, int column);
    void paintActions(QPainter* painter, const QModelIndex& index) const;
    bool actionMouseEvent(QEvent* event);
    bool actionKeyEvent(QKeyEvent* event);
    void run(int row, int column, int slot);
    void restyleActions();

    ListController& _controller;
    QTableView* _table = nullptr;
    ListHeaderView* _header = nullptr;
    ListPagerRow* _pager = nullptr;
    // A hidden tool button whose style draws every painted action.
    QToolButton* _look = nullptr;
    // By actions column: its actions, and each row's shown ones.
    QHash<int, QList<RowActionInfo>> _actions;
    QHash<int, QList<QList<ActionSlot>>> _slots;
    QHash<int, ActionPlaces> _places;
    // The looks by action and text, kept until the palette or the language changes.
    QHash<QString, std::shared_ptr<const ActionLook>> _looks;
    Spot _hovered;
    Spot _pressed;
    // The action of the current actions cell that has the keyboard's focus.
    int _focusedSlot = 0;
    bool _restylePending = false;
};

}  // namespace kordavel
