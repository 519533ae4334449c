/*
 * Declares the class that implements the product service interface for catalogues, their variants
 * and taxes. The public overrides form the entry points, and the private helpers take the runner
 * or transaction they work in from their caller, so several steps can share one unit of work. The
 * methods are QCoro coroutines that can suspend, so the service object must stay alive until each
 * started task has finished.
 */
#pragma once

#include "core/models/business/business_tax.h"
#include "core/services/management/product/product_service.h"

#include <functional>
#include <memory>

namespace kordavel {

class AppDatabase;
class BusService;
class DatabaseService;
class FilesService;
class ProductData;
class Transaction;

class ProductServiceImpl : public ProductService {
  public:
    // The rule of a tax row from its calculator class and its data; none for a tax without one.
    using TaxRuleReader = std::function<std::shared_ptr<const BusinessTax>(
        const QString& calculatorClass, const std::optional<QString>& data)>;

    // The three services are kept as references and not owned, so they must outlive this object
    // and any task still running on it.
    ProductServiceImpl(DatabaseService& database, FilesService& files, BusService& bus,
                       TaxRuleReader taxRule);

    QCoro::Task<std::optional<ProductModel>> getProduct(qint64 id) override;
    // The runner is passed by reference, and a coroutine keeps only that reference: the caller
    // must keep it alive until the returned task completes.
    QCoro::Task<std::optional<ProductModel>> getProduct(qint64 id, SqlRunner& in) override;
    QCoro::Task<std::optional<ProductCatalogModel>> getProductCatalog(qint64 id) override;
    QCoro::Task<std::optional<ProductCatalogModel>> getProductCatalog(qint64 id,
                                                                      SqlRunner& in) override;
    QCoro::Task<Pagination<ProductCatalogModel>> listProductCatalogs(
        CatalogListQuery query) override;
    QCoro::Task<Pagination<ProductModel>> listProductsByCatalogId(int pageSize,
                                                                  qint64 catalogId) override;
    // The list is taken by value, so the coroutine frame holds its own copy and the caller's list
    // may go away while the task is suspended.
    QCoro::Task<QList<TaxModel>> getTaxsByIds(QList<qint64> taxIds) override;
    QCoro::Task<Pagination<ProductModel>> listProducts(QString description, QString name,
                                                       int page) override;

    QCoro::Task<qint64> addProductCatalog(ProductCatalogModel catalog) override;
    QCoro::Task<void> updateProductCatalog(ProductCatalogModel catalog) override;
    // Only this overload has a default for `writeQuantity`; a call that passes a runner must state
    // the flag. Defaults follow the static type, so a call through `ProductService` uses the
    // default declared there, not this one.
    QCoro::Task<void> updateProduct(ProductModel product, bool writeQuantity = true) override;
    QCoro::Task<void> updateProduct(ProductModel product, bool writeQuantity,
                                    SqlRunner& in) override;
    QCoro::Task<void> assignDefaultIdToProductCatalog(qint64 catalogId, qint64 productId) override;
    QCoro::Task<bool> canDeleteProductCatalog(qint64 catalogId) override;
    QCoro::Task<QStringList> productCatalogHolders(qint64 catalogId) override;
    QCoro::Task<void> deleteProductCatalog(qint64 catalogId) override;
    QCoro::Task<bool> canDeleteProduct(qint64 productId) override;
    QCoro::Task<void> deleteProduct(qint64 productId) override;
    QCoro::Task<void> setPublishedOnTamsira(qint64 catalogId, bool published) override;

  private:
    QCoro::Task<std::optional<ProductModel>> readProduct(qint64 id, SqlRunner& in);
    QCoro::Task<std::optional<ProductCatalogModel>> readCatalog(qint64 id, SqlRunner& in);
    // Stores the variants of a catalogue with their images; the first one's id, none for none.
    QCoro::Task<std::optional<qint64>> insertProducts(qint64 catalogId,
                                                      QList<ProductModel> products, SqlRunner& in);
    // The optional id has the type that `insertProducts` returns, so a catalogue without variants
    // can be expressed as well.
    QCoro::Task<void> assignDefault(qint64 catalogId, std::optional<qint64> productId,
                                    SqlRunner& in);
    QCoro::Task<qint64> addCatalogIn(const ProductCatalogModel& catalog, Transaction& tx);
    // Both models are references that must stay valid across every suspension, so await the task
    // while they are in scope; a temporary is safe only within the awaiting expression.
    QCoro::Task<void> updateCatalogIn(const ProductCatalogModel& catalog,
                                      const std::optional<ProductCatalogModel>& stored,
                                      Transaction& tx);
    QCoro::Task<void> updateProductIn(const ProductModel& product, bool writeQuantity,
                                      Transaction& tx);
    QCoro::Task<void> deleteCatalogIn(qint64 catalogId, Transaction& tx);
    QCoro::Task<void> deleteProductIn(qint64 productId, Transaction& tx);

    DatabaseService& _database;
    FilesService& _files;
    BusService& _bus;
    // Calling an empty `std::function` throws, so a real reader has to be supplied. Its result may
    // be null and needs a check before use.
    TaxRuleReader _taxRule;
};

}  // namespace kordavel
