#pragma once

#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QTableView;

namespace kordavel {

class ListController;
class ListPagerRow;
struct RowActionInfo;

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
// Columns share the width by their flex; the actions column holds one button an action.
class ListTableView : public QWidget {
    Q_OBJECT
  public:
    explicit ListTableView(ListController& controller, QWidget* parent = nullptr);
    ~ListTableView() override;
    QTableView* table() const { return _table; }
    ListHeaderView* header() const { return _header; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void render();
    void placeActions();
    void placeCells();
    void shareWidth();
    QWidget* actionCell(int row, int column, const QList<RowActionInfo>& actions);

    ListController& _controller;
    QTableView* _table = nullptr;
    ListHeaderView* _header = nullptr;
    ListPagerRow* _pager = nullptr;
    // The rows' action buttons by column, a cell a row, over the table's viewport. A new page
    // keeps a row's cell and gives its buttons the new row's state: making and styling the
    // buttons again for every page was most of the time a page took to show.
    QHash<int, QList<QWidget*>> _cells;
};

}  // namespace kordavel
