/*
 * Models the turning of some products into others: a transformation holds lines, and the role of a
 * line says whether its product is used up or made. The role helpers at the top give
 * StockMoveDirection that meaning, and isConsumed and isProduced of a line go through them. The
 * models are filled through Fields and then only read. No constructor validates, so code that
 * needs a usable line has to ask isComplete first.
 */
#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kordavel {

// The role of a transformation or recipe line: directionIn is an input taken out of stock,
// directionOut an output put into it (the reverse of what the names say of stock moves).
inline bool isConsumedRole(std::optional<StockMoveDirection> role) {
    // Comparing an optional with a plain value is false when the optional is empty, so a line
    // without a role passes here without a separate presence test and is not consumed.
    return role == StockMoveDirection::directionIn;
}
// Not the negation of isConsumedRole: both are false for an empty role, so test each one instead
// of inferring it from the other.
inline bool isProducedRole(std::optional<StockMoveDirection> role) {
    return role == StockMoveDirection::directionOut;
}
// For code that writes a role, since the raw enumerators read backwards here. These two constants
// must stay in step with the two tests above.
inline constexpr StockMoveDirection kConsumedRole = StockMoveDirection::directionIn;
inline constexpr StockMoveDirection kProducedRole = StockMoveDirection::directionOut;

class StockTransformationLineModel {
  public:
    struct Fields {
        std::optional<qint64> id{};
        // 0 stands for no product, as isComplete asks for an id above 0.
        qint64 productId = 0;
        Decimal quantity{};
        // See isConsumed and isProduced; a line of no role takes no part.
        std::optional<StockMoveDirection> role = StockMoveDirection::directionOut;
        // Stays empty until a cost is given, which keeps a missing cost apart from a cost of 0.
        std::optional<Decimal> unitCost{};
        std::optional<UnitOfMesure> unitOfMesure{};
    };

    explicit StockTransformationLineModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    qint64 productId() const { return _f.productId; }
    const Decimal& quantity() const { return _f.quantity; }
    const std::optional<StockMoveDirection>& role() const { return _f.role; }
    const std::optional<Decimal>& unitCost() const { return _f.unitCost; }
    const std::optional<UnitOfMesure>& unitOfMesure() const { return _f.unitOfMesure; }
    bool isConsumed() const { return isConsumedRole(_f.role); }
    bool isProduced() const { return isProducedRole(_f.role); }
    // A product and a quantity above zero.
    bool isComplete() const { return _f.productId > 0 && _f.quantity.sign() > 0; }

  private:
    Fields _f;
};

// The signature and completion members are stored independently and none is derived from another:
// code that sets signedByUserId has to set signedAt itself.
class StockTransformationModel {
  public:
    struct Fields {
        std::optional<qint64> id{};
        QString reference{};
        std::optional<qint64> recipeId{};
        QDateTime transformationDate{};
        std::optional<QString> notes{};
        QList<StockTransformationLineModel> lines{};
        std::optional<QString> createdByUserId{};
        // Has three states: empty, false and true. Read the value and not just its presence,
        // because an optional that holds false still counts as true in a condition.
        std::optional<bool> requiresSignature{};
        std::optional<QString> signedByUserId{};
        std::optional<QDateTime> signedAt{};
        // Held beside recipeId exactly as the caller gave it; nothing here looks it up or
        // refreshes it.
        std::optional<QString> recipeName{};
        // The produced lines are still to be recorded.
        std::optional<bool> outputsPending{};
        std::optional<QDateTime> completedAt{};
    };

    explicit StockTransformationModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    const QString& reference() const { return _f.reference; }
    const std::optional<qint64>& recipeId() const { return _f.recipeId; }
    const QDateTime& transformationDate() const { return _f.transformationDate; }
    const std::optional<QString>& notes() const { return _f.notes; }
    const QList<StockTransformationLineModel>& lines() const { return _f.lines; }
    const std::optional<QString>& createdByUserId() const { return _f.createdByUserId; }
    const std::optional<bool>& requiresSignature() const { return _f.requiresSignature; }
    const std::optional<QString>& signedByUserId() const { return _f.signedByUserId; }
    const std::optional<QDateTime>& signedAt() const { return _f.signedAt; }
    const std::optional<QString>& recipeName() const { return _f.recipeName; }
    const std::optional<bool>& outputsPending() const { return _f.outputsPending; }
    const std::optional<QDateTime>& completedAt() const { return _f.completedAt; }

  private:
    Fields _f;
};

// Warnings raised while the inputs were consumed.
class StockTransformationResult {
  public:
    // The default argument makes a result without warnings; explicit keeps a bare string list from
    // silently becoming a result.
    explicit StockTransformationResult(QStringList warnings = {})
        : _warnings(std::move(warnings)) {}
    const QStringList& warnings() const { return _warnings; }

  private:
    QStringList _warnings;
};

}  // namespace kordavel
