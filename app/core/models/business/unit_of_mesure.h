#pragma once

#include "core/errors/app_exception.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// One row of the conversion table: how many `parent` units make one `unit`. A base unit is its
// own parent.
struct UnitOfMesureElement {
    UnitOfMesure unit;
    UnitOfMesure parent;
    Decimal factor;
};

// The eight units, in table order, built once.
const QList<UnitOfMesureElement>& unitConversions();

// The unit's label in the current language ("enum.unit.<name>").
QString label(UnitOfMesure value);

// A conversion between units of different kinds; its key is "unit.incompatible" with the two
// units' names.
class IncompatibleUnitsException : public AppException {
  public:
    IncompatibleUnitsException(UnitOfMesure from, UnitOfMesure to);
    UnitOfMesure from() const { return _from; }
    UnitOfMesure to() const { return _to; }

  private:
    UnitOfMesure _from;
    UnitOfMesure _to;
};

// Exact conversion; the same unit returns the very value given.
Decimal convertUnitOfMesure(const Decimal& quantity, UnitOfMesure from, UnitOfMesure to);
// The units a quantity of `unit` converts into, itself included, in table order.
QList<UnitOfMesure> compatibleUnitsFor(UnitOfMesure unit);
// Rounded to 3 places, plain text.
QString formatQuantity(const Decimal& quantity);
// Trimmed, every blank removed, "," read as "."; none when unreadable.
std::optional<Decimal> parseQuantity(const QString& text);

}  // namespace kordavel
