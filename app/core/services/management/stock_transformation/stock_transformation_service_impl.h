/*
 * Carries stock transformations from creation through signing to completion, and keeps the
 * recipes. Creating, signing, completing and saving a recipe each have a private counterpart that
 * takes a Transaction, so all the writes of one step can commit or roll back together. The helpers
 * that move stock and price it work on a runner handed to them and open nothing of their own by
 * signature.
 */
#pragma once

#include "core/services/management/stock_transformation/stock_transformation_service.h"

namespace kordavel {

class Clock;
class CurrentUser;
class DatabaseService;
class PermissionService;
class ProductService;
class SqlRunner;
class StockTransformationData;
class Transaction;

class StockTransformationServiceImpl : public StockTransformationService {
  public:
    static constexpr const char* kPermission = "manage_stock";

    StockTransformationServiceImpl(DatabaseService& database, ProductService& products,
                                   CurrentUser& user, PermissionService& permissions, Clock& clock);

    QCoro::Task<StockTransformationResult> createTransformation(
        StockTransformationModel transformation) override;
    QCoro::Task<QStringList> signTransformation(qint64 id) override;
    QCoro::Task<void> completeTransformation(QList<StockTransformationLineModel> lines,
                                             qint64 id) override;
    QCoro::Task<std::optional<StockTransformationModel>> getTransformation(qint64 id) override;
    QCoro::Task<QList<StockTransformationModel>> listTransformations() override;
    QCoro::Task<QList<StockRecipeModel>> listRecipes() override;
    QCoro::Task<qint64> saveRecipe(StockRecipeModel recipe) override;

  private:
    void requirePermission() const;
    QCoro::Task<StockTransformationResult> createIn(const StockTransformationModel& model,
                                                    std::optional<QString> creator,
                                                    std::optional<QString> recipeName,
                                                    Transaction& tx);
    QCoro::Task<QStringList> signIn(qint64 id, QString signer, Transaction& tx);
    // The lines are taken by reference in a coroutine, which does not copy them into its frame:
    // the caller must keep them alive until the task has finished.
    QCoro::Task<void> completeIn(const QList<StockTransformationLineModel>& lines, qint64 id,
                                 Transaction& tx);
    QCoro::Task<qint64> saveRecipeIn(const StockRecipeModel& recipe, Transaction& tx);
    // Takes the inputs out of stock; their unit cost becomes the variant's buy price.
    QCoro::Task<QStringList> consumeInputs(qint64 id, SqlRunner& in);
    // Puts the outputs into stock and re-averages their variants' buy prices.
    QCoro::Task<void> creditOutputs(qint64 id, SqlRunner& in);
    // Takes the whole list of rows with the runner to read by, so a listing and a single lookup
    // can share it.
    QCoro::Task<QList<StockTransformationModel>> hydrate(QList<StockTransformationData> rows,
                                                         SqlRunner& in);

    // The five collaborators are held by reference and not owned; they must outlive this service
    // and its running tasks.
    DatabaseService& _database;
    ProductService& _products;
    CurrentUser& _user;
    PermissionService& _permissions;
    Clock& _clock;
};

}  // namespace kordavel
