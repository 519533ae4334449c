#pragma once

#include "core/models/business/tax_model.h"
#include "core/models/enums/enums.h"
#include "core/models/pagination.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class SqlRunner;

// Which taxes listTaxes gives: the first page only.
struct TaxListRequest {
    int pageSize = 10;
    std::optional<TaxType> taxType{};
};

// The taxes of the local tax table, each with its rule decoded on every read.
class TaxService {
  public:
    virtual ~TaxService() = default;

    // Fails "Failed to get tax: ..." for a missing row, an empty calculator class or an
    // unreadable rule. The second form reads inside the caller's transaction.
    virtual QCoro::Task<TaxModel> getTax(qint64 id) = 0;
    virtual QCoro::Task<TaxModel> getTax(qint64 id, SqlRunner& in) = 0;
    // Page 1 in ascending id, with the count of every tax of that type.
    virtual QCoro::Task<Pagination<TaxModel>> listTaxes(TaxListRequest request = {}) = 0;
};

}  // namespace kordavel
