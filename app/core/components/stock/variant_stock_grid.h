#pragma once

#include "core/models/business/product_model.h"
#include "core/models/decimal/decimal.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace kordavel {

// The variants of a catalogue laid out by their option values: one column per value of the last
// option, one row per combination of the others.
class VariantStockGrid {
  public:
    static VariantStockGrid of(const QList<ProductModel>& variants);

    const QStringList& optionNames() const { return _optionNames; }
    const QStringList& rows() const { return _rows; }
    const QStringList& columns() const { return _columns; }
    QString columnOption() const {
        return _optionNames.isEmpty() ? QString() : _optionNames.last();
    }
    QStringList rowOptions() const { return _optionNames.mid(0, _optionNames.size() - 1); }
    bool isEmpty() const { return _optionNames.isEmpty(); }
    int cellCount() const { return int(_cells.size()); }

    // The variant in a cell, or none.
    std::optional<ProductModel> at(const QString& row, const QString& column) const;
    // On-hand sums; an empty cell counts 0.
    Decimal rowTotal(const QString& row) const;
    Decimal columnTotal(const QString& column) const;
    Decimal total() const;
    // For each value of the option, in the order the cells' variants first show it, the on-hand
    // sum of the cells' variants that have it.
    QList<QPair<QString, Decimal>> totalsFor(const QString& option) const;

    // The value of a variant's first option value of that name that is not empty.
    static std::optional<QString> valueOf(const ProductModel& variant, const QString& option);
    // The separator of row keys and of the corner cell's row options.
    static QString separator() { return QStringLiteral(" · "); }

  private:
    static QString key(const QString& row, const QString& column);

    QStringList _optionNames;
    QStringList _rows;
    QStringList _columns;
    QHash<QString, ProductModel> _cells;
    // The cells' keys in the order they were first stored.
    QStringList _cellOrder;
};

}  // namespace kordavel
