#pragma once

#include "core/models/company/company_model.h"
#include "core/models/partner/address_model.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class CompanyService;
class CompanySync;
class DatabaseService;

// The company's details as the settings save them: the row, then its address when one is
// given, then the push marker, in one transaction, so that a push never sends half a save and a
// failed save leaves nothing queued. The company's local id.
QCoro::Task<qint64> saveCompanySettings(DatabaseService& database, CompanyService& companies,
                                        CompanySync& sync, CompanyModel company,
                                        std::optional<AddressModel> address);

}  // namespace kordavel
