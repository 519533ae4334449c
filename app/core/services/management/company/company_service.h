#pragma once

#include "core/models/company/company_model.h"
#include "core/models/pagination.h"
#include "core/models/partner/address_model.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class SqlRunner;

// The local company: row 1 of the company table, its logo in the file store and its default
// address. Each write is one transaction (on the runner given: the database, or the caller's
// open transaction); nothing is queued for the back end here: callers mark the company with
// CompanySync when a change must be sent.
class CompanyService {
  public:
    virtual ~CompanyService() = default;

    // The company of row 1 with its logo bytes and address, or none when there is no such row.
    virtual QCoro::Task<std::optional<CompanyModel>> getCompany() = 0;
    virtual QCoro::Task<std::optional<CompanyModel>> getCompany(SqlRunner& in) = 0;
    // Inserts row 1, or updates it when it exists; always answers 1. A logo given keeps the
    // stored file when its bytes are the same, otherwise replaces it (the old file is removed).
    virtual QCoro::Task<qint64> addCompany(CompanyModel company) = 0;
    virtual QCoro::Task<qint64> addCompany(CompanyModel company, SqlRunner& in) = 0;
    // Writes the fields that hold a value (never clearing a column) and clears the
    // administrator; a missing row fails.
    virtual QCoro::Task<void> updateCompany(CompanyModel company) = 0;
    virtual QCoro::Task<void> updateCompany(CompanyModel company, SqlRunner& in) = 0;
    // Creates and links the company's default address, or rewrites the linked one; an absent
    // part is written as an empty text (an absent country as none). A company id without a row
    // changes nothing.
    virtual QCoro::Task<void> setAddress(qint64 companyId, AddressModel address) = 0;
    virtual QCoro::Task<void> setAddress(qint64 companyId, AddressModel address, SqlRunner& in) = 0;
    // At most 10 companies, page 1, with the count of all.
    virtual QCoro::Task<Pagination<CompanyModel>> listCompanies() = 0;
    // The logo file and the address stay.
    virtual QCoro::Task<void> deleteCompany(qint64 id) = 0;
};

}  // namespace kordavel
