#pragma once

#include "core/services/management/tax_service/tax_service.h"

namespace kordavel {

class DatabaseService;
class TaxData;

class TaxServiceImpl : public TaxService {
  public:
    explicit TaxServiceImpl(DatabaseService& database) : _database(database) {}

    QCoro::Task<TaxModel> getTax(qint64 id) override;
    QCoro::Task<TaxModel> getTax(qint64 id, SqlRunner& in) override;
    QCoro::Task<Pagination<TaxModel>> listTaxes(TaxListRequest request = {}) override;

    // The model of a stored row, its rule decoded; throws on an empty calculator class.
    static TaxModel modelOf(const TaxData& row);

  private:
    DatabaseService& _database;
};

}  // namespace kordavel
