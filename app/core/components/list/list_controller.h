#pragma once

#include "core/components/list/list_definitions.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kordavel {

class PagedTableModelBase;

// How a host sets up its list.
struct ListOptions {
    int pageSize = 10;
    QList<int> pageSizeOptions{10, 25, 50};
    bool multiselect = false;
    // "gridView" shows the grid; "listView" or none the layout. It also picks the load path of
    // filter changes.
    std::optional<QString> displayMode{};
};

// The interaction state of a list page, one value replaced whole on every change.
struct ListState {
    QList<FilteringField> filters;
    QString searchText;
    bool showSuggestions = false;
    QList<SortingField> sortingFields;
    std::optional<SortingField> currentSort;
    int pageIndex = 0;
    int pageSize = 10;
    bool isLoading = false;
    bool selectionMode = false;
    bool operator==(const ListState&) const = default;
};

// The list page's behaviour, apart from its drawing: searching by field with one filter chip a
// field, sorting by column, paging and selection. It owns no data: the host's model holds the
// rows, the total and the selection, and the host's loader fetches the page asked for. The
// controller lives with the host's state holder, so that the three layouts and a rebuilt page
// share it.
//
// Sorting: the first sort of the list's life is ascending; a click on the sorted column flips
// it; a click on another column sorts that one descending first; no click returns to unsorted.
// Selection: what is ticked is what the host's bulk actions get: select-all ticks the rows of the
// page on screen and unticking it unticks them.
class ListController : public QObject {
    Q_OBJECT
  public:
    // Called without being awaited: the host starts its load and answers through its model.
    using Loader = std::function<void(const ListQuery& query)>;
    static constexpr int kPageSizeWithoutChoice = 15;

    ListController(PagedTableModelBase& model, ListOptions options, Loader loader,
                   QObject* parent = nullptr);

    PagedTableModelBase& model() const { return _model; }
    const QList<FieldDefinition>& fields() const;
    const ListOptions& options() const { return _options; }
    const ListState& state() const { return _state; }
    bool gridMode() const { return _options.displayMode == QLatin1String("gridView"); }
    // The query the next load hands the loader.
    ListQuery query() const;

    // The first load (the grid's, or the list's with the sortable columns unsorted).
    void start();
    bool started() const { return _started; }

    // Searching.
    void onSearch(const QString& text);
    QStringList searchableFields() const;
    void addField(const QString& field);
    void removeField(const QString& field);
    void closeSuggestions();
    QString fieldDisplayName(const QString& field) const;
    QColor colorForField(const QString& field);

    // Sorting.
    void onSort(const QString& field);
    SortingDirection direction(const QString& field) const;
    bool hasSortableColumn() const;

    // Paging; the pager counts pages from 1.
    void changePageListView(int page);
    void changePageLimit(std::optional<int> size);
    void changePageGridView(int page);
    // The pages counted (with one page past the bound when the total passed it).
    int pageCount() const;
    // Whether the total passed the count's bound: there are more pages than counted.
    bool pagesBeyondCount() const;
    ListRange range() const;
    bool pagerShown() const;
    // Pull to refresh: the list-view load again.
    void refresh() { listViewLoad(); }

    // Selection.
    bool isSelected(qint64 key) const;
    void toggle(qint64 key);
    // Select-all: checked when every row on screen is ticked.
    bool selectAllChecked() const;
    void setSelectAll(bool selected);
    int selectionCount() const;
    void clearSelection();
    void enterSelectionMode();
    void longPress(qint64 key);
    bool selectionBarDue() const;

  signals:
    void changed();

  private:
    void replace(ListState state);
    void resetSortingFields(ListState& state) const;
    void listViewLoad();
    void gridLoad();
    void callLoader();

    PagedTableModelBase& _model;
    ListOptions _options;
    Loader _loader;
    ListState _state;
    QHash<QString, QColor> _fieldColors;
    bool _started = false;
};

}  // namespace kordavel
