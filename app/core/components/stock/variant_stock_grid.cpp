/*
 * Lays variants out as a table in two passes: the first collects the option names and their
 * distinct values, the second files each variant under a row text and a column value. Lookups and
 * the row and column sums rebuild the same cell key, while the other totals walk the stored cells.
 * A sum therefore counts one variant per cell.
 */
#include "core/components/stock/variant_stock_grid.h"

#include <QSet>

namespace kordavel {

// The null character keeps the parts apart: row "A" with column "BC" and row "AB" with column "C"
// give different keys.
QString VariantStockGrid::key(const QString& row, const QString& column) {
    return row + QChar(u'\0') + column;
}

std::optional<QString> VariantStockGrid::valueOf(const ProductModel& variant,
                                                 const QString& option) {
    if (!variant.optionsValues()) return std::nullopt;
    for (const ProductOptionValue& value : *variant.optionsValues())
        if (value.name() == option && !value.value().isEmpty()) return value.value();
    return std::nullopt;
}

VariantStockGrid VariantStockGrid::of(const QList<ProductModel>& variants) {
    VariantStockGrid grid;
    QHash<QString, QStringList> values;
    for (const ProductModel& variant : variants) {
        if (!variant.optionsValues()) continue;
        for (const ProductOptionValue& value : *variant.optionsValues()) {
            if (value.value().isEmpty()) continue;
            // Names keep the order in which the variants first show them, and the last one becomes
            // the column option: Size then Colour puts the colours in columns.
            if (!grid._optionNames.contains(value.name())) grid._optionNames << value.name();
            QStringList& known = values[value.name()];
            if (!known.contains(value.value())) known << value.value();
        }
    }
    if (grid._optionNames.isEmpty()) return grid;
    const QString column = grid.columnOption();
    const QStringList rowOptions = grid.rowOptions();
    for (const ProductModel& variant : variants) {
        const std::optional<QString> columnValue = valueOf(variant, column);
        // A variant with no value for the column option gets no cell, so the totals leave it out
        // too.
        if (!columnValue) continue;
        QStringList parts;
        // A missing value still adds an empty part, so each option keeps its position in the row
        // text. With a single option there are no parts, and all cells share one row whose text is
        // empty.
        for (const QString& option : rowOptions)
            parts << valueOf(variant, option).value_or(QString());
        const QString row = parts.join(separator());
        if (!grid._rows.contains(row)) grid._rows << row;
        const QString cell = key(row, *columnValue);
        // The order is noted only at the first store, so a replacing variant keeps the place of
        // the one it replaces.
        if (!grid._cells.contains(cell)) grid._cellOrder << cell;
        // A later variant with the same values replaces the earlier one.
        grid._cells.insert(cell, variant);
    }
    grid._columns = values.value(column);
    return grid;
}

std::optional<ProductModel> VariantStockGrid::at(const QString& row, const QString& column) const {
    const auto it = _cells.constFind(key(row, column));
    if (it == _cells.cend()) return std::nullopt;
    return *it;
}

Decimal VariantStockGrid::rowTotal(const QString& row) const {
    Decimal sum;
    for (const QString& column : _columns)
        if (const auto variant = at(row, column)) sum += variant->quantity();
    return sum;
}

Decimal VariantStockGrid::columnTotal(const QString& column) const {
    Decimal sum;
    for (const QString& row : _rows)
        if (const auto variant = at(row, column)) sum += variant->quantity();
    return sum;
}

Decimal VariantStockGrid::total() const {
    Decimal sum;
    for (const ProductModel& variant : _cells) sum += variant.quantity();
    return sum;
}

QList<QPair<QString, Decimal>> VariantStockGrid::totalsFor(const QString& option) const {
    QList<QPair<QString, Decimal>> totals;
    for (const QString& cell : _cellOrder) {
        // Every key in the order list was also stored as a cell, so the lookup needs no check for
        // a miss.
        const ProductModel& variant = *_cells.constFind(cell);
        const std::optional<QString> value = valueOf(variant, option);
        if (!value) continue;
        auto it = std::find_if(totals.begin(), totals.end(),
                               [&](const QPair<QString, Decimal>& t) { return t.first == *value; });
        if (it == totals.end())
            totals.append({*value, variant.quantity()});
        else
            it->second += variant.quantity();
    }
    return totals;
}

}  // namespace kordavel
