/*
 * Converts quantities between units by walking a table in which each unit points to a parent,
 * until it reaches a base unit, which is its own parent. Conversion and the list of compatible
 * units both rest on that walk: two units go together when it ends on the same base. Reading and
 * writing quantities as text is separate and does not use the table.
 */
#include "core/models/business/unit_of_mesure.h"

#include "core/models/errors/model_errors.h"
#include "core/models/labels/label_translator.h"

#include <utility>

namespace kordavel {

const QList<UnitOfMesureElement>& unitConversions() {
    using U = UnitOfMesure;
    // Each chain of parents must end in a row that is its own parent: a missing row makes
    // resolveToLeaf throw, and a cycle would keep it looping. Rows may be chained, as qx to kg to
    // g.
    static const QList<UnitOfMesureElement> table{
        {U::unit, U::unit, Decimal(1)},   {U::kg, U::g, Decimal(1000)}, {U::g, U::g, Decimal(1)},
        {U::qx, U::kg, Decimal(100)},     {U::m, U::cm, Decimal(100)},  {U::cm, U::cm, Decimal(1)},
        {U::litre, U::ml, Decimal(1000)}, {U::ml, U::ml, Decimal(1)},
    };
    return table;
}

IncompatibleUnitsException::IncompatibleUnitsException(UnitOfMesure from, UnitOfMesure to)
    : AppException(QStringLiteral("unit.incompatible"),
                   {{QStringLiteral("from"), enumName(from)}, {QStringLiteral("to"), enumName(to)}},
                   QStringLiteral("A quantity in %1 cannot be converted into %2")
                       .arg(enumName(from), enumName(to))),
      _from(from),
      _to(to) {}

QString label(UnitOfMesure value) {
    return translateLabel(QStringLiteral("enum.unit.") + enumName(value));
}

namespace {

// The base unit of `unit` and how many base units make one `unit`.
std::pair<UnitOfMesure, Decimal> resolveToLeaf(UnitOfMesure unit) {
    Decimal factor(1);
    UnitOfMesure current = unit;
    while (true) {
        const UnitOfMesureElement* element = nullptr;
        for (const auto& candidate : unitConversions()) {
            if (candidate.unit == current) {
                element = &candidate;
                break;
            }
        }
        if (element == nullptr)
            throw ArgumentError(QStringLiteral("No conversion entry for ") + enumName(current));
        // The walk ends before the factor of the base row is applied. For qx the factor is 100 on
        // reaching kg and 100000 on reaching g, where it stops.
        if (element->parent == current) return {current, factor};
        factor *= element->factor;
        current = element->parent;
    }
}

}  // namespace

Decimal convertUnitOfMesure(const Decimal& quantity, UnitOfMesure from, UnitOfMesure to) {
    // Returns ahead of the table lookup and the division, so the value stays untouched.
    if (from == to) return quantity;
    const auto [fromBase, fromFactor] = resolveToLeaf(from);
    const auto [toBase, toFactor] = resolveToLeaf(to);
    if (fromBase != toBase) throw IncompatibleUnitsException(from, to);
    // Multiplying first leaves the division as the last step and the only one that could lose
    // digits. For 2 qx into kg, 2 times 100000 is 200000, and divided by 1000 that is 200.
    return (quantity * fromFactor).divide(toFactor, 6);
}

QList<UnitOfMesure> compatibleUnitsFor(UnitOfMesure unit) {
    const UnitOfMesure base = resolveToLeaf(unit).first;
    QList<UnitOfMesure> units;
    for (const auto& element : unitConversions()) {
        // Matching on the base finds units above and below alike: kg gives kg, g and qx.
        if (resolveToLeaf(element.unit).first == base) units.append(element.unit);
    }
    return units;
}

QString formatQuantity(const Decimal& quantity) {
    return quantity.round(3).toString();
}

std::optional<Decimal> parseQuantity(const QString& text) {
    QString cleaned;
    const QString trimmed = text.trimmed();
    cleaned.reserve(trimmed.size());
    for (QChar c : trimmed) {
        if (c.isSpace()) continue;
        // Each comma becomes a point, so "1 250,5" is read as 1250.5, while "1,250.5" reaches
        // tryParse with two points.
        cleaned.append(c == u',' ? u'.' : c);
    }
    return Decimal::tryParse(cleaned);
}

}  // namespace kordavel
