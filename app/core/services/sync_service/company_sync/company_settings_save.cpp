/*
 * Saves the company, its optional address and the push marker through one shared transaction. The
 * references captured by the lambda stay valid because this coroutine is suspended, with its
 * parameters alive, until the transaction ends.
 */
#include "core/services/sync_service/company_sync/company_settings_save.h"

#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/company/company_service.h"
#include "core/services/sync_service/company_sync/company_sync.h"

namespace kordavel {

QCoro::Task<qint64> saveCompanySettings(DatabaseService& database, CompanyService& companies,
                                        CompanySync& sync, CompanyModel company,
                                        std::optional<AddressModel> address) {
    co_return co_await database.database().transaction(
        [&companies, &sync, &company, &address](Transaction& tx) -> QCoro::Task<qint64> {
            // The row comes first because the address is attached by the id it returns.
            const qint64 id = co_await companies.addCompany(company, tx);
            if (address) co_await companies.setAddress(id, *address, tx);
            // The overload taking the transaction is needed: the marker must commit or roll back
            // with the row.
            co_await sync.markDirty(tx);
            co_return id;
        });
}

}  // namespace kordavel
