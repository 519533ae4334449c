/*
 * Declares the reference data service that works on the application's database. It keeps no rows
 * between calls: its one member is the reference through which each operation reaches the
 * database.
 */
#pragma once

#include "core/services/management/resources/resources_service.h"

namespace kordavel {

// A forward declaration is enough here because only a reference is held; the source file includes
// the full type.
class DatabaseService;

class ResourcesServiceImpl : public ResourcesService {
  public:
    explicit ResourcesServiceImpl(DatabaseService& database) : _database(database) {}

    QCoro::Task<std::optional<ProductCategoryModel>> getCategory(qint64 id) override;
    QCoro::Task<std::optional<ProductCategoryModel>> getCategory(qint64 id, SqlRunner& in) override;
    // The default is repeated because default arguments follow the static type of the call:
    // without it, a caller holding this class could not leave the filter out.
    QCoro::Task<QList<ProductCategoryModel>> listCategories(
        std::optional<QString> pathCategory = std::nullopt) override;
    QCoro::Task<std::optional<ProductCategoryModel>> addCategory(
        ProductCategoryModel category) override;
    QCoro::Task<std::optional<ProductCategoryModel>> addCategory(ProductCategoryModel category,
                                                                 SqlRunner& in) override;
    QCoro::Task<QString> createPathCategory(ProductCategoryModel category) override;
    QCoro::Task<QString> createPathCategory(ProductCategoryModel category, SqlRunner& in) override;

    QCoro::Task<std::optional<AddressModel>> getAddress(std::optional<qint64> id) override;
    QCoro::Task<std::optional<AddressModel>> getAddress(std::optional<qint64> id,
                                                        SqlRunner& in) override;
    QCoro::Task<qint64> addAddress(AddressModel address) override;
    QCoro::Task<qint64> addAddress(AddressModel address, SqlRunner& in) override;
    QCoro::Task<bool> setAddressLocation(qint64 id, double latitude, double longitude) override;

    QCoro::Task<Pagination<CountryModel>> listCountries() override;
    QCoro::Task<Pagination<CurrencyModel>> listCurrencies(int pageSize) override;

  private:
    // Not owned. It must outlive this object and every task still running, since a resumed task
    // may ask it for the database again.
    DatabaseService& _database;
};

}  // namespace kordavel
