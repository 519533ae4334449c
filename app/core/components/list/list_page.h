#pragma once

#include "core/components/list/list_definitions.h"

#include <QPointer>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace kordavel {

class EmptyListView;
class ListController;

// The body of every paged list page: the search bar with its filter chips above the current
// page, drawn as a table, as cards one or two a row, or as the catalogue grid, with sorting,
// paging and selection. It draws what the controller and the host's model hold and hands every
// gesture to the controller; a page built again (another layout, say) over the same controller
// shows the same search, chips, sort, page and selection.
class ListPage : public QWidget {
    Q_OBJECT
  public:
    ListPage(ListController& controller, ListLayout layout, QWidget* parent = nullptr);
    ~ListPage() override;

    ListController& controller() const { return _controller; }
    ListLayout layout() const { return _layout; }
    QLineEdit* searchField() const { return _search; }

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void render();
    void renderChips();
    void renderSuggestions();
    void placeSuggestions();
    void renderBody();

    ListController& _controller;
    ListLayout _layout;
    QFrame* _searchBar = nullptr;
    QHBoxLayout* _chipRow = nullptr;
    QScrollArea* _chipScroll = nullptr;
    QLineEdit* _search = nullptr;
    QLabel* _searchIcon = nullptr;
    QFrame* _suggestions = nullptr;
    QVBoxLayout* _suggestionList = nullptr;
    QStackedWidget* _body = nullptr;
    EmptyListView* _empty = nullptr;
    QWidget* _items = nullptr;
    QStringList _shownChips;
    QStringList _shownTargets;
    bool _watchingTaps = false;
};

}  // namespace kordavel
