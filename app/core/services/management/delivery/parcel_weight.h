#pragma once

#include "core/models/business/delivery_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class DatabaseService;
class SqlRunner;

// The weight of a parcel in kilograms, worked out from the quantities of its lines and the
// weight of one unit of each line's product, with the number of order lines of stocked
// products that have no usable weight (the editor then asks for the weight by hand).
class ParcelWeight {
  public:
    ParcelWeight(Decimal weight, int linesWithoutWeight)
        : _weight(std::move(weight)), _linesWithoutWeight(linesWithoutWeight) {}

    // At most 3 decimals; 0 when nothing could be weighed.
    const Decimal& weight() const { return _weight; }
    int linesWithoutWeight() const { return _linesWithoutWeight; }

    // Lines of one order line are weighed once, on their summed quantity; lines without an
    // order line or a positive quantity are left out, and without any the database is not read.
    static QCoro::Task<ParcelWeight> of(QList<DeliveryLineModel> lines, SqlRunner& in);
    // The same on the application's database (for the screens).
    static QCoro::Task<ParcelWeight> of(QList<DeliveryLineModel> lines, DatabaseService& database);
    // Kilograms in one unit of a catalogue: the unit itself when it weighs, otherwise the
    // catalogue's weight when it is above 0; none otherwise.
    static std::optional<Decimal> unitWeight(std::optional<UnitOfMesure> unit,
                                             const std::optional<Decimal>& catalogueWeight);

    // A weight stored by hand wins; otherwise the computed one when it is above 0.
    std::optional<Decimal> proposed(const std::optional<Decimal>& stored) const;

    // "{count} product(s) without a weight: enter the parcel weight." in the interface language.
    QString missingWeightText() const;

    bool operator==(const ParcelWeight& other) const {
        return _weight == other._weight && _linesWithoutWeight == other._linesWithoutWeight;
    }

  private:
    Decimal _weight;
    int _linesWithoutWeight;
};

}  // namespace kordavel
