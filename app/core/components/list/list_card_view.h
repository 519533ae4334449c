#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QCheckBox;
class QGridLayout;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace kordavel {

class ListController;
class ListPagerLine;
class PullToRefreshWrapper;

// One item as a card: the columns placed by their card roles, tinted and outlined when selected.
// With multiselect a long press turns selection mode on and ticks the card; while the selection
// bar is shown a tap ticks or unticks it; otherwise a tap on the card does nothing.
class ListCard : public QFrame {
    Q_OBJECT
  public:
    // `actionPlaces`: the place of each action on the page (rowActionPlaces), so that a card
    // keeps the room of an action it hides and its others stand under those of the card above.
    ListCard(ListController& controller, int row, QWidget* parent = nullptr,
             QList<int> actionPlaces = {});
    int row() const { return _row; }
    qint64 key() const;
    QCheckBox* tick() const { return _tick; }
    void render();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    ListController& _controller;
    int _row;
    QCheckBox* _tick = nullptr;
    QWidget* _actions = nullptr;
    QWidget* _footerGap = nullptr;
    QTimer _hold;
    bool _held = false;
};

// The phone and tablet layouts: the top line (the range with the select and sort buttons, or
// the selection bar), the cards one or two a row in a list pulled down to refresh, the pager.
class ListCardView : public QWidget {
    Q_OBJECT
  public:
    ListCardView(ListController& controller, int columns, QWidget* parent = nullptr);
    int columns() const { return _columns; }
    // The cards' rows (an odd last item leaves the second half of its row empty).
    int rowCount() const;
    QList<ListCard*> cards() const { return _cards; }
    QMenu* sortMenu() const { return _sortMenu; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void rebuild();
    void render();
    void renderSortMenu();

    ListController& _controller;
    int _columns;
    QFrame* _selectionBar = nullptr;
    QToolButton* _close = nullptr;
    QLabel* _count = nullptr;
    QPushButton* _selectAll = nullptr;
    QWidget* _rangeLine = nullptr;
    QLabel* _range = nullptr;
    QToolButton* _select = nullptr;
    QToolButton* _sort = nullptr;
    QMenu* _sortMenu = nullptr;
    QScrollArea* _scroll = nullptr;
    PullToRefreshWrapper* _refresh = nullptr;
    QGridLayout* _grid = nullptr;
    QList<ListCard*> _cards;
    ListPagerLine* _pager = nullptr;
};

}  // namespace kordavel
