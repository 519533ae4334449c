/*
 * Answers Qt's item-model queries for a table whose rows come from a subclass through rows(),
 * rowKey(), cell() and actions(), adding the tick boxes, header texts and accessible names itself.
 * Ticks are held as a set of row keys, not row numbers, so they outlast a change of page. An edit
 * of a tick box goes through setData to select or unselect, and a real change of the set ends in
 * announceSelection, which refreshes the first column before telling listeners.
 */
#include "core/components/list/paged_table_model.h"

#include "core/services/localization/localization.h"

namespace kordavel {

PagedTableModelBase::PagedTableModelBase(QList<FieldDefinition> fields, QObject* parent)
    : QAbstractTableModel(parent), _fields(std::move(fields)) {
    connect(&Localization::instance(), &Localization::localeChanged, this,
            &PagedTableModelBase::retranslate);
}

// The first match wins if two columns share a field key; -1 means no such column.
int PagedTableModelBase::columnOf(const QString& field) const {
    for (int i = 0; i < _fields.size(); ++i)
        if (_fields[i].field == field) return i;
    return -1;
}

// A valid parent is a cell, and cells of a flat table have no children, hence 0.
int PagedTableModelBase::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows();
}

int PagedTableModelBase::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_fields.size());
}

QVariant PagedTableModelBase::data(const QModelIndex& index, int role) const {
    // Stops indexes out of range or of another model here, so the row and column can go on to
    // rowKey() and cell() without further checks.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == RowKeyRole) return rowKey(index.row());
    if (role == Qt::CheckStateRole) {
        // An invalid value, unlike Qt::Unchecked, means the cell has no tick box at all.
        if (!_multiselect || index.column() != 0) return {};
        return isSelected(rowKey(index.row())) ? Qt::Checked : Qt::Unchecked;
    }
    if (role == Qt::AccessibleTextRole) {
        // The table paints the row's actions in the cell: the cell names them.
        const QList<RowActionInfo> offered = actions(index.column());
        // A column with actions answers here even when the row hides them all (an empty text); one
        // without falls through to cell().
        if (!offered.isEmpty()) {
            QStringList names;
            for (const RowActionInfo& action : offered) {
                const RowActionState state = actionState(index.row(), index.column(), action.id);
                if (state.shown)
                    names.append(translate(state.label.isEmpty() ? action.label : state.label));
            }
            return names.join(QStringLiteral(", "));
        }
    }
    return cell(index.row(), index.column(), role);
}

bool PagedTableModelBase::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !_multiselect || index.column() != 0 ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const qint64 key = rowKey(index.row());
    // A value other than Checked, partially checked included, unticks the row. The answer is true
    // even when the key was already in that state.
    if (value.value<Qt::CheckState>() == Qt::Checked)
        select({key});
    else
        unselect({key});
    return true;
}

Qt::ItemFlags PagedTableModelBase::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (_multiselect && index.column() == 0) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant PagedTableModelBase::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= _fields.size()) return {};
    const FieldDefinition& field = _fields[section];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return field.label.isEmpty() ? QString() : translate(field.label);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        case FieldRole:
            return field.field;
        default:
            return {};
    }
}

void PagedTableModelBase::setAllLoaded(bool loaded) {
    if (loaded == _allLoaded) return;
    _allLoaded = loaded;
    emit allLoadedChanged(loaded);
}

void PagedTableModelBase::setMultiselect(bool multiselect) {
    if (multiselect == _multiselect) return;
    _multiselect = multiselect;
    // The selection itself is kept when ticking is switched off. Without rows there is no last
    // index to announce.
    if (rows() > 0) emit dataChanged(index(0, 0), index(rows() - 1, 0), {Qt::CheckStateRole});
}

QList<qint64> PagedTableModelBase::loadedKeys() const {
    QList<qint64> keys;
    for (int row = 0; row < rows(); ++row) keys.append(rowKey(row));
    return keys;
}

void PagedTableModelBase::select(const QList<qint64>& keys) {
    const qsizetype before = _selected.size();
    for (qint64 key : keys) _selected.insert(key);
    // Inserting can only grow the set, so equal sizes mean nothing new: with {1, 2} selected,
    // adding {2} stays silent and adding {2, 3} announces.
    if (_selected.size() != before) announceSelection();
}

void PagedTableModelBase::unselect(const QList<qint64>& keys) {
    bool changed = false;
    // remove() must stand left of ||: the other way round, the first hit would short-circuit the
    // removal of the remaining keys.
    for (qint64 key : keys) changed = _selected.remove(key) || changed;
    if (changed) announceSelection();
}

void PagedTableModelBase::clearSelection() {
    if (_selected.isEmpty()) return;
    _selected.clear();
    announceSelection();
}

void PagedTableModelBase::announceSelection() {
    // The changed keys may be on any row or on none loaded, so the whole first column is
    // refreshed, while selectionChanged goes out regardless.
    if (_multiselect && rows() > 0)
        emit dataChanged(index(0, 0), index(rows() - 1, 0), {Qt::CheckStateRole});
    emit selectionChanged();
}

void PagedTableModelBase::retranslate() {
    if (_fields.isEmpty()) return;
    emit headerDataChanged(Qt::Horizontal, 0, int(_fields.size() - 1));
    // No role list means every role: display, tooltip and accessible texts may all depend on the
    // language.
    if (rows() > 0) emit dataChanged(index(0, 0), index(rows() - 1, int(_fields.size() - 1)));
}

}  // namespace kordavel
