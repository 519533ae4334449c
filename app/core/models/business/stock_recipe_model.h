#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// An input consumed (directionOut) or an output produced (directionIn) by a recipe.
class StockRecipeLineModel {
  public:
    struct Fields {
        std::optional<qint64> id{};
        qint64 productId = 0;
        Decimal quantity{};
        StockMoveDirection role = StockMoveDirection::directionOut;
        std::optional<UnitOfMesure> unitOfMesure{};
    };

    explicit StockRecipeLineModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    qint64 productId() const { return _f.productId; }
    const Decimal& quantity() const { return _f.quantity; }
    StockMoveDirection role() const { return _f.role; }
    const std::optional<UnitOfMesure>& unitOfMesure() const { return _f.unitOfMesure; }

  private:
    Fields _f;
};

class StockRecipeModel {
  public:
    struct Fields {
        std::optional<qint64> id{};
        QString name{};
        std::optional<QString> notes{};
        bool active = true;
        QList<StockRecipeLineModel> lines{};
    };

    explicit StockRecipeModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    const QString& name() const { return _f.name; }
    const std::optional<QString>& notes() const { return _f.notes; }
    bool active() const { return _f.active; }
    const QList<StockRecipeLineModel>& lines() const { return _f.lines; }

  private:
    Fields _f;
};

}  // namespace kordavel
