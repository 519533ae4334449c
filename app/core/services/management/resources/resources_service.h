#pragma once

#include "core/models/business/product_category_model.h"
#include "core/models/pagination.h"
#include "core/models/partner/address_model.h"
#include "core/models/resources/country_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

class SqlRunner;

// The reference data several features share: product categories with their display path,
// postal addresses with their map position, and the seeded countries and currencies. The
// operations that take a runner run on it (the database, or the caller's open transaction).
class ResourcesService {
  public:
    virtual ~ResourcesService() = default;

    virtual QCoro::Task<std::optional<ProductCategoryModel>> getCategory(qint64 id) = 0;
    virtual QCoro::Task<std::optional<ProductCategoryModel>> getCategory(qint64 id,
                                                                         SqlRunner& in) = 0;
    // Every category, or those whose path contains `pathCategory` (letter case aside).
    virtual QCoro::Task<QList<ProductCategoryModel>> listCategories(
        std::optional<QString> pathCategory = std::nullopt) = 0;
    // Stores a category (its name and parent) with its path; the stored category, or none.
    virtual QCoro::Task<std::optional<ProductCategoryModel>> addCategory(
        ProductCategoryModel category) = 0;
    virtual QCoro::Task<std::optional<ProductCategoryModel>> addCategory(
        ProductCategoryModel category, SqlRunner& in) = 0;
    // The names of the category's ancestors below the root and its own, joined by " > "; levels
    // named "all" (any letter case) are left out, and a category named "all" is its own path.
    virtual QCoro::Task<QString> createPathCategory(ProductCategoryModel category) = 0;
    virtual QCoro::Task<QString> createPathCategory(ProductCategoryModel category,
                                                    SqlRunner& in) = 0;

    // None without an id, or when no row has it.
    virtual QCoro::Task<std::optional<AddressModel>> getAddress(std::optional<qint64> id) = 0;
    virtual QCoro::Task<std::optional<AddressModel>> getAddress(std::optional<qint64> id,
                                                                SqlRunner& in) = 0;
    // Stores the parts that are set (the first line is required) and the position only when both
    // coordinates are; answers the new address id.
    virtual QCoro::Task<qint64> addAddress(AddressModel address) = 0;
    virtual QCoro::Task<qint64> addAddress(AddressModel address, SqlRunner& in) = 0;
    // Whether an address of that id was there to take the position.
    virtual QCoro::Task<bool> setAddressLocation(qint64 id, double latitude, double longitude) = 0;

    // Every stored country, as one page.
    virtual QCoro::Task<Pagination<CountryModel>> listCountries() = 0;
    // The first `pageSize` currencies, page 1, with the count of all.
    virtual QCoro::Task<Pagination<CurrencyModel>> listCurrencies(int pageSize) = 0;
};

}  // namespace kordavel
