#pragma once

#include "core/models/business/stock_recipe_model.h"
#include "core/models/business/stock_transformation_model.h"

#include <QList>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

// Stock transformations (inputs consumed, outputs produced at a re-averaged buy price) and the
// recipes that fill their forms. A transformation moves its stock at once, after a second
// person's signature, or in two steps (inputs at once, outputs when completed). Creating,
// signing and completing need the "manage_stock" permission; each is one transaction. Failures
// meant for the user carry their text in the current language.
class StockTransformationService {
  public:
    virtual ~StockTransformationService() = default;

    // The warnings of the inputs consumed now (stock that went negative).
    virtual QCoro::Task<StockTransformationResult> createTransformation(
        StockTransformationModel transformation) = 0;
    virtual QCoro::Task<QStringList> signTransformation(qint64 id) = 0;
    // Records the produced lines of a transformation awaiting its outputs.
    virtual QCoro::Task<void> completeTransformation(QList<StockTransformationLineModel> lines,
                                                     qint64 id) = 0;
    virtual QCoro::Task<std::optional<StockTransformationModel>> getTransformation(qint64 id) = 0;
    // Newest transformation date first.
    virtual QCoro::Task<QList<StockTransformationModel>> listTransformations() = 0;
    virtual QCoro::Task<QList<StockRecipeModel>> listRecipes() = 0;
    // Inserts or replaces the recipe with its lines; lines without a product or a quantity are
    // left out.
    virtual QCoro::Task<qint64> saveRecipe(StockRecipeModel recipe) = 0;
};

}  // namespace kordavel
