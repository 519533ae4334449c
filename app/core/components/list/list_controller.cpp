/*
 * Keeps the state of a list and asks the loader for the items that match it. Each change works on
 * a copy of _state and hands it to replace(), which emits changed when something differs; paging,
 * sorting and filtering then call the loader with query(). List view loads are marked by
 * isLoading, grid loads are not. The ticked rows live in the model, whose signals are passed on as
 * changed. start() makes the first load and prepares the sorting fields that onSort() works on.
 */
#include "core/components/list/list_controller.h"

#include "core/components/list/paged_table_model.h"
#include "core/errors/app_exception.h"
#include "core/services/localization/localization.h"
#include "norvane_shared/helpers/logger/console_logger.h"

#include <QRandomGenerator>

namespace kordavel {

namespace {

const ConsoleLogger& listLog() {
    static const ConsoleLogger logger(QStringLiteral("List"));
    return logger;
}

bool blank(const QString& text) {
    return text.trimmed().isEmpty();
}

}  // namespace

// The model is held by reference and must outlive the controller. Its selection and page signals
// lead to changed, so listeners need to watch the controller alone for both.
ListController::ListController(PagedTableModelBase& model, ListOptions options, Loader loader,
                               QObject* parent)
    : QObject(parent), _model(model), _options(std::move(options)), _loader(std::move(loader)) {
    _state.pageSize = _options.pageSize;
    _model.setMultiselect(_options.multiselect);
    connect(&_model, &PagedTableModelBase::selectionChanged, this, [this] {
        // The card selection bar goes with the last ticked row unless selection mode is on.
        emit changed();
    });
    connect(&_model, &PagedTableModelBase::pageChanged, this, &ListController::changed);
}

const QList<FieldDefinition>& ListController::fields() const {
    return _model.fields();
}

ListQuery ListController::query() const {
    return {_state.pageIndex, _state.pageSize, _state.filters, _state.currentSort};
}

// The way a new state comes into force. An equal state is dropped without a signal, which spares
// the listeners a needless render.
void ListController::replace(ListState state) {
    if (state == _state) return;
    _state = std::move(state);
    emit changed();
}

// Gives each sortable field one entry without a direction, dropping the directions set before.
void ListController::resetSortingFields(ListState& state) const {
    state.sortingFields.clear();
    for (const FieldDefinition& field : fields())
        if (field.sortable) state.sortingFields.append({field.field, SortingDirection::None});
}

// Works once; later calls do nothing. In list view the sorting fields are filled before the load,
// while grid mode goes straight to the loader.
void ListController::start() {
    if (_started) return;
    _started = true;
    if (gridMode()) {
        gridLoad();
        return;
    }
    ListState next = _state;
    resetSortingFields(next);
    replace(std::move(next));
    listViewLoad();
}

void ListController::callLoader() {
    // No exception leaves this method: a failed load is logged, and listViewLoad() still gets to
    // clear isLoading. Without a loader nothing happens.
    try {
        if (_loader) _loader(query());
    } catch (const std::exception& error) {
        listLog().error(QStringLiteral("Error loading items: ") + messageOf(error));
    } catch (...) {
        listLog().error(QStringLiteral("Error loading items: unknown failure"));
    }
}

void ListController::listViewLoad() {
    // Keeps loads from nesting: a call that arrives from a changed listener or from the loader
    // itself returns here.
    if (_state.isLoading) return;
    ListState loading = _state;
    loading.isLoading = true;
    replace(std::move(loading));
    callLoader();
    // Copied again after the loader, which may have changed the state; reusing the earlier copy
    // would undo that.
    ListState done = _state;
    done.isLoading = false;
    replace(std::move(done));
}

void ListController::gridLoad() {
    callLoader();
}

// Stores the text and decides on the suggestions, but loads nothing. The text becomes a filter
// only when addField() is called with a field.
void ListController::onSearch(const QString& text) {
    ListState next = _state;
    next.searchText = text;
    next.pageIndex = 0;
    next.showSuggestions = !searchableFields().isEmpty() && !blank(text);
    replace(std::move(next));
}

// The fields that can still take the search text: a field with a filter that is not blank is left
// out, and a key that occurs twice is listed once.
QStringList ListController::searchableFields() const {
    QStringList keys;
    for (const FieldDefinition& field : fields()) {
        if (!field.searchable || keys.contains(field.field)) continue;
        bool filtered = false;
        for (const FilteringField& f : _state.filters)
            if (f.field == field.field && !blank(f.value)) filtered = true;
        if (!filtered) keys.append(field.field);
    }
    return keys;
}

void ListController::addField(const QString& field) {
    if (blank(_state.searchText)) return;
    ListState next = _state;
    bool present = false;
    for (const FilteringField& f : next.filters)
        if (f.field == field) present = true;
    // A filter already set on the field keeps its value. The search text is copied into the filter
    // here, before it is cleared below.
    if (!present) next.filters.append({field, _state.searchText});
    resetSortingFields(next);
    replace(std::move(next));
    if (_options.displayMode == QLatin1String("listView"))
        listViewLoad();
    else
        gridLoad();
    // A fresh copy, since next was moved away and the load may have changed the state.
    ListState cleared = _state;
    cleared.searchText.clear();
    cleared.showSuggestions = false;
    replace(std::move(cleared));
}

void ListController::removeField(const QString& field) {
    ListState next = _state;
    // Removes all filters on the field, not just the first.
    next.filters.removeIf([&](const FilteringField& f) { return f.field == field; });
    resetSortingFields(next);
    const bool listView = _options.displayMode == QLatin1String("listView");
    if (!listView) next.pageIndex = 0;
    replace(std::move(next));
    if (listView)
        listViewLoad();
    else
        gridLoad();
}

void ListController::closeSuggestions() {
    if (!_state.showSuggestions) return;
    ListState next = _state;
    next.showSuggestions = false;
    replace(std::move(next));
}

// An unknown field or one without a label gives an empty string, and no empty key is looked up.
QString ListController::fieldDisplayName(const QString& field) const {
    for (const FieldDefinition& f : fields())
        if (f.field == field) return f.label.isEmpty() ? QString() : translate(f.label);
    return {};
}

QColor ListController::colorForField(const QString& field) {
    auto it = _fieldColors.constFind(field);
    if (it != _fieldColors.cend()) return *it;
    QRandomGenerator* random = QRandomGenerator::global();
    // Each channel is drawn from 0 to 255, with an alpha of 50 out of 255. The colour is stored,
    // so a field keeps it as long as the controller lives.
    const QColor colour(int(random->bounded(256)), int(random->bounded(256)),
                        int(random->bounded(256)), 50);
    _fieldColors.insert(field, colour);
    return colour;
}

// The first sort of all is ascending; after that the chosen field flips and a newly chosen one
// starts descending. Sorting by a, a, b gives a ascending, a descending, then b descending with a
// back to none. Fields that are not sortable are ignored.
void ListController::onSort(const QString& field) {
    bool sortable = false;
    for (const FieldDefinition& f : fields())
        if (f.field == field && f.sortable) sortable = true;
    if (!sortable) return;
    ListState next = _state;
    if (!next.currentSort) {
        for (SortingField& s : next.sortingFields)
            if (s.field == field) s.direction = SortingDirection::Ascending;
        next.currentSort = SortingField{field, SortingDirection::Ascending};
    } else {
        SortingDirection chosen = SortingDirection::Descending;
        for (SortingField& s : next.sortingFields) {
            if (s.field == field) {
                s.direction = s.direction == SortingDirection::Descending
                                  ? SortingDirection::Ascending
                                  : SortingDirection::Descending;
                chosen = s.direction;
            } else {
                s.direction = SortingDirection::None;
            }
        }
        next.currentSort = SortingField{field, chosen};
    }
    // Another order puts other items on each page, so the list starts from the first one again.
    next.pageIndex = 0;
    replace(std::move(next));
    listViewLoad();
}

SortingDirection ListController::direction(const QString& field) const {
    for (const SortingField& s : _state.sortingFields)
        if (s.field == field) return s.direction;
    return SortingDirection::None;
}

bool ListController::hasSortableColumn() const {
    for (const FieldDefinition& f : fields())
        if (f.sortable) return true;
    return false;
}

void ListController::changePageListView(int page) {
    ListState next = _state;
    // Pages are counted from 1 by the caller and from 0 in the state: page 3 becomes index 2, and
    // page 0 or less becomes 0.
    next.pageIndex = qMax(0, page - 1);
    replace(std::move(next));
    listViewLoad();
}

void ListController::changePageLimit(std::optional<int> size) {
    ListState next = _state;
    // An index means other items under another size: index 4 starts at item 41 with 10 a page, but
    // at item 201 with 50.
    next.pageIndex = 0;
    next.pageSize = size.value_or(kPageSizeWithoutChoice);
    replace(std::move(next));
    listViewLoad();
}

void ListController::changePageGridView(int page) {
    // Once the model has all items, neither the page nor the loader is touched.
    if (_model.allLoaded()) return;
    ListState next = _state;
    next.pageIndex = qMax(0, page - 1);
    replace(std::move(next));
    gridLoad();
}

int ListController::pageCount() const {
    // The namespace is needed because the method hides the free function of the same name.
    return kordavel::pageCount(_model.totalCount(), _state.pageSize);
}

bool ListController::pagesBeyondCount() const {
    return range().more;
}

ListRange ListController::range() const {
    return rangeOf(_state.pageIndex, _state.pageSize, _model.totalCount());
}

bool ListController::pagerShown() const {
    // With a page size of 20 the pager stays away for 20 items and appears for 21.
    return _state.pageSize < _model.totalCount();
}

bool ListController::isSelected(qint64 key) const {
    return _model.isSelected(key);
}

void ListController::toggle(qint64 key) {
    if (!_options.multiselect) return;
    if (_model.isSelected(key))
        _model.unselect({key});
    else
        _model.select({key});
}

bool ListController::selectAllChecked() const {
    const QList<qint64> keys = _model.loadedKeys();
    // With nothing loaded the answer is no, so an empty list does not count as fully ticked.
    if (keys.isEmpty()) return false;
    for (qint64 key : keys)
        if (!_model.isSelected(key)) return false;
    return true;
}

// Works on the loaded rows only, the same set that selectAllChecked() looks at.
void ListController::setSelectAll(bool selected) {
    if (!_options.multiselect) return;
    if (selected)
        _model.select(_model.loadedKeys());
    else
        _model.unselect(_model.loadedKeys());
}

int ListController::selectionCount() const {
    return int(_model.selectedKeys().size());
}

// Both steps are needed, since either the mode or a ticked row is enough to keep the selection bar
// due.
void ListController::clearSelection() {
    ListState next = _state;
    next.selectionMode = false;
    replace(std::move(next));
    _model.clearSelection();
}

void ListController::enterSelectionMode() {
    if (!_options.multiselect) return;
    ListState next = _state;
    next.selectionMode = true;
    replace(std::move(next));
}

// On a row that is already ticked this unticks it, and the bar stays because selection mode is now
// on.
void ListController::longPress(qint64 key) {
    if (!_options.multiselect) return;
    enterSelectionMode();
    toggle(key);
}

bool ListController::selectionBarDue() const {
    return _options.multiselect && (_state.selectionMode || selectionCount() >= 1);
}

}  // namespace kordavel
