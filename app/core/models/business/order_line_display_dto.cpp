/*
 * Keeps an editor row's values and its text cells in step. A new row creates its cells from its
 * values; copyWith builds a row with changed values over the same cells, then re-texts those that
 * no longer match. The cells are therefore shared state: syncing a copy also changes what the row
 * it came from shows.
 */
#include "core/models/business/order_line_display_dto.h"

#include "core/models/business/unit_of_mesure.h"

namespace kordavel {

namespace {

void syncNumberCell(TextCell& cell, const Decimal& value, const QString& text) {
    const QString current = cell.text().trimmed();
    // A blank cell reads as 0, so it stays blank while the value is 0. Text that does not parse
    // yields none and is replaced.
    const std::optional<Decimal> shown = current.isEmpty() ? Decimal() : parseQuantity(current);
    if (!shown || *shown != value) cell.setText(text);
}

}  // namespace

OrderLineDisplayDto::OrderLineDisplayDto(Fields fields)
    : _f(std::move(fields)), _cells(std::make_shared<Cells>()) {
    _cells->unit = std::make_shared<TextCell>(unitText());
    _cells->quantity = std::make_shared<TextCell>(formatQuantity(_f.quantity));
    _cells->unitPrice = std::make_shared<TextCell>(_f.unitPrice.toString());
    _cells->amount = std::make_shared<TextCell>(_f.amount.toString());
    _cells->discountPer = std::make_shared<TextCell>(_f.discountPer.toString());
}

OrderLineDisplayDto::OrderLineDisplayDto(Fields fields, std::shared_ptr<Cells> cells)
    : _f(std::move(fields)), _cells(std::move(cells)) {}

OrderLineDisplayDto OrderLineDisplayDto::empty() {
    return OrderLineDisplayDto(Fields{});
}

std::optional<UnitOfMesure> OrderLineDisplayDto::unitOfMesure() const {
    return enumFromName<UnitOfMesure>(_f.unit);
}

QString OrderLineDisplayDto::unitText() const {
    if (const auto unit = unitOfMesure()) return label(*unit);
    return _f.unit;
}

OrderLineDisplayDto OrderLineDisplayDto::copyWith(const Changes& changes) const {
    Fields f = _f;
    if (changes.amount) f.amount = *changes.amount;
    if (changes.discountPer) f.discountPer = *changes.discountPer;
    if (changes.product) f.product = changes.product;
    if (changes.productCatalog) f.productCatalog = changes.productCatalog;
    if (changes.quantity) f.quantity = *changes.quantity;
    if (changes.taxOptions) f.taxOptions = *changes.taxOptions;
    if (changes.taxSelected) f.taxSelected = *changes.taxSelected;
    if (changes.unit) f.unit = *changes.unit;
    if (changes.unitPrice) f.unitPrice = *changes.unitPrice;
    // Uses the private constructor, as the public one would create new cells and detach the row
    // from those already in use.
    OrderLineDisplayDto copy(std::move(f), _cells);
    copy.syncCells();
    return copy;
}

void OrderLineDisplayDto::syncCells() const {
    const QString unit = unitText();
    // Set only on a difference, to leave a cell that already matches untouched.
    if (_cells->unit->text() != unit) _cells->unit->setText(unit);
    syncNumberCell(*_cells->quantity, _f.quantity, formatQuantity(_f.quantity));
    syncNumberCell(*_cells->unitPrice, _f.unitPrice, _f.unitPrice.toString());
    syncNumberCell(*_cells->amount, _f.amount, _f.amount.toString());
    syncNumberCell(*_cells->discountPer, _f.discountPer, _f.discountPer.toString());
}

// Clears the texts but not the row's values: a later copyWith refills each number cell whose value
// is not 0, and the unit if it has a text.
void OrderLineDisplayDto::clearControllers() const {
    _cells->unit->clear();
    _cells->quantity->clear();
    _cells->unitPrice->clear();
    _cells->amount->clear();
    _cells->discountPer->clear();
}

}  // namespace kordavel
