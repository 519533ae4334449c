/*
 * Describes a recipe as a list of lines, some taken in and some given out, told apart only by the
 * role of each line. Most members are optional and the constructors check nothing, so a
 * half-filled recipe can be held as it stands. The role tests come from the transformation header,
 * which makes recipes and transformations read a role the same way.
 */
#pragma once

#include "core/models/business/stock_transformation_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// An input consumed or an output produced by a recipe (isConsumed, isProduced); a line without a
// product or a quantity is not stored.
class StockRecipeLineModel {
  public:
    struct Fields {
        std::optional<qint64> id{};
        std::optional<qint64> productId{};
        std::optional<Decimal> quantity{};
        // Has no default, unlike the role of a transformation line, which starts as directionOut.
        // While it is empty, isConsumed and isProduced are both false.
        std::optional<StockMoveDirection> role{};
        std::optional<UnitOfMesure> unitOfMesure{};
    };

    explicit StockRecipeLineModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    const std::optional<qint64>& productId() const { return _f.productId; }
    const std::optional<Decimal>& quantity() const { return _f.quantity; }
    const std::optional<StockMoveDirection>& role() const { return _f.role; }
    const std::optional<UnitOfMesure>& unitOfMesure() const { return _f.unitOfMesure; }
    bool isConsumed() const { return isConsumedRole(_f.role); }
    bool isProduced() const { return isProducedRole(_f.role); }

  private:
    Fields _f;
};

class StockRecipeModel {
  public:
    struct Fields {
        std::optional<qint64> id{};
        std::optional<QString> name{};
        std::optional<QString> notes{};
        // A recipe built without touching this is active; an explicit nullopt remains distinct
        // from false.
        std::optional<bool> active = true;
        QList<StockRecipeLineModel> lines{};
    };

    explicit StockRecipeModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    const std::optional<QString>& name() const { return _f.name; }
    const std::optional<QString>& notes() const { return _f.notes; }
    const std::optional<bool>& active() const { return _f.active; }
    const QList<StockRecipeLineModel>& lines() const { return _f.lines; }

  private:
    Fields _f;
};

}  // namespace kordavel
