#pragma once

#include "core/components/list/list_definitions.h"
#include "core/components/theme/tone.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>

namespace kordavel {

// What an actions cell offers: one button a row per action (painted by the table).
struct RowActionInfo {
    // Part of the card buttons' object names ("list_action_<id>_<row>").
    QString id;
    // Translation key of the button's text, tooltip and accessible name.
    QString label;
    // A theme icon name; the label's text is shown when the theme has none.
    QString icon;
};

// How one row shows an action: hidden, disabled (with the reason as its tooltip, already in the
// user's language) or with a label and an icon of its own (a state the row is in: published or
// not).
struct RowActionState {
    bool shown = true;
    bool enabled = true;
    QString reason{};
    // Translation key of the row's own label, none for the action's.
    QString label{};
    // The row's own icon name, none for the action's; and the tone its drawn icon is inked in,
    // the buttons' text colour for neutral.
    QString icon{};
    Tone tone = Tone::neutral;
};

// One page of a list as an item model, written once for every list: columns come from a table
// of definitions (header key, value per role, alignment), never from a switch per screen. The
// model holds the rows of the current page only (a grid appends the pages it has asked for), the
// total count over every page and the selection, kept by row key across pages. Headers and
// cells are texts in the current language: a change of language re-announces both.
//
// With `multiselect`, the first column carries each row's tick box (Qt::CheckStateRole);
// ticking and unticking change the selection.
class PagedTableModelBase : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Role {
        // The row's key (its record id), qint64.
        RowKeyRole = Qt::UserRole + 1,
        // On the horizontal header: the column's field key.
        FieldRole,
    };

    explicit PagedTableModelBase(QList<FieldDefinition> fields, QObject* parent = nullptr);

    const QList<FieldDefinition>& fields() const { return _fields; }
    int columnOf(const QString& field) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The number of items matching the current filters over every page (0: not known).
    int totalCount() const { return _total; }
    // The host has delivered every item (the grid stops asking for more).
    bool allLoaded() const { return _allLoaded; }
    void setAllLoaded(bool loaded);

    void setMultiselect(bool multiselect);
    bool multiselect() const { return _multiselect; }

    qint64 keyAt(int row) const { return rowKey(row); }
    QList<qint64> loadedKeys() const;
    // The selection: row keys, whatever page they were ticked on.
    const QSet<qint64>& selectedKeys() const { return _selected; }
    bool isSelected(qint64 key) const { return _selected.contains(key); }
    void select(const QList<qint64>& keys);
    void unselect(const QList<qint64>& keys);
    void clearSelection();

    // The actions of a column (the actions column's buttons) and their run on one row.
    virtual QList<RowActionInfo> actions(int column) const = 0;
    virtual void trigger(int row, int column, const QString& actionId) = 0;
    // How the row shows the action (shown and enabled unless its column says otherwise).
    virtual RowActionState actionState(int row, int column, const QString& actionId) const {
        Q_UNUSED(row);
        Q_UNUSED(column);
        Q_UNUSED(actionId);
        return {};
    }

  signals:
    void selectionChanged();
    void allLoadedChanged(bool loaded);
    // A new page (or, in a grid, more rows) replaced or joined the rows, with its total.
    void pageChanged();

  protected:
    virtual int rows() const = 0;
    virtual qint64 rowKey(int row) const = 0;
    // A cell's value for a role other than the tick box.
    virtual QVariant cell(int row, int column, int role) const = 0;
    void setTotal(int total) { _total = total; }

  private:
    void retranslate();
    void announceSelection();

    QList<FieldDefinition> _fields;
    int _total = 0;
    bool _allLoaded = false;
    bool _multiselect = false;
    QSet<qint64> _selected;
};

// One column of a model over items of type T.
template <typename T>
struct ListColumn {
    FieldDefinition definition;
    // The cell's value for a role (Qt::DisplayRole: its text, already translated); an invalid
    // value when the column has nothing for the role.
    std::function<QVariant(const T& item, int role)> value = [](const T&, int) {
        return QVariant();
    };
    Qt::Alignment alignment = Qt::AlignLeading | Qt::AlignVCenter;
    // For the actions column.
    struct Action {
        RowActionInfo info;
        std::function<void(const T& item)> run;
        // Per row: hidden, disabled or labelled otherwise; none shows it everywhere.
        std::function<RowActionState(const T& item)> state{};
    };
    QList<Action> actions{};

    // A column whose text is read from the item.
    static ListColumn text(FieldDefinition definition, std::function<QString(const T&)> read,
                           Qt::Alignment alignment = Qt::AlignLeading | Qt::AlignVCenter) {
        ListColumn column;
        column.definition = std::move(definition);
        column.value = [read = std::move(read)](const T& item, int role) -> QVariant {
            if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return read(item);
            return {};
        };
        column.alignment = alignment;
        return column;
    }
};

template <typename T>
class PagedTableModel : public PagedTableModelBase {
  public:
    using Column = ListColumn<T>;
    using KeyOf = std::function<qint64(const T&)>;

    PagedTableModel(QList<Column> columns, KeyOf keyOf, QObject* parent = nullptr)
        : PagedTableModelBase(definitionsOf(columns), parent),
          _columns(std::move(columns)),
          _keyOf(std::move(keyOf)) {}

    // The page the host loaded replaces the rows.
    void setPage(QList<T> items, int total) {
        beginResetModel();
        _items = std::move(items);
        setTotal(total);
        endResetModel();
        emit pageChanged();
    }
    // A grid's next page joins the rows.
    void appendPage(QList<T> items, int total) {
        if (!items.isEmpty()) {
            beginInsertRows({}, int(_items.size()), int(_items.size() + items.size() - 1));
            _items.append(std::move(items));
            setTotal(total);
            endInsertRows();
        } else {
            setTotal(total);
        }
        emit pageChanged();
    }

    const QList<T>& items() const { return _items; }
    const T& item(int row) const { return _items.at(row); }
    // The selected items among the rows loaded now.
    QList<T> selectedLoadedItems() const {
        QList<T> selected;
        for (const T& item : _items)
            if (isSelected(_keyOf(item))) selected.append(item);
        return selected;
    }

    QList<RowActionInfo> actions(int column) const override {
        QList<RowActionInfo> infos;
        if (column < 0 || column >= _columns.size()) return infos;
        for (const auto& action : _columns[column].actions) infos.append(action.info);
        return infos;
    }
    void trigger(int row, int column, const QString& actionId) override {
        if (row < 0 || row >= _items.size() || column < 0 || column >= _columns.size()) return;
        // A copy: the action may replace the page.
        const T item = _items.at(row);
        for (const auto& action : _columns[column].actions)
            if (action.info.id == actionId && action.run) {
                if (action.state) {
                    const RowActionState shown = action.state(item);
                    if (!shown.shown || !shown.enabled) return;
                }
                return action.run(item);
            }
    }
    RowActionState actionState(int row, int column, const QString& actionId) const override {
        if (row < 0 || row >= _items.size() || column < 0 || column >= _columns.size()) return {};
        for (const auto& action : _columns[column].actions)
            if (action.info.id == actionId && action.state) return action.state(_items.at(row));
        return {};
    }

  protected:
    int rows() const override { return int(_items.size()); }
    qint64 rowKey(int row) const override { return _keyOf(_items.at(row)); }
    QVariant cell(int row, int column, int role) const override {
        const Column& c = _columns.at(column);
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(c.alignment);
        return c.value(_items.at(row), role);
    }

  private:
    static QList<FieldDefinition> definitionsOf(const QList<Column>& columns) {
        QList<FieldDefinition> fields;
        for (const Column& c : columns) fields.append(c.definition);
        return fields;
    }

    QList<Column> _columns;
    KeyOf _keyOf;
    QList<T> _items;
};

}  // namespace kordavel
