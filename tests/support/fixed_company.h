/*
 * Replaces the company service by one that answers from a field the test fills in, without
 * touching a database. Both getCompany overloads give that company and count the read, while the
 * remaining calls throw, listCompanies among them.
 */
#pragma once

#include "core/services/management/company/company_service.h"

#include <stdexcept>

namespace kordavel::test {

// A company service that answers reads with a fixed company, for documents that only print it.
class FixedCompany : public CompanyService {
  public:
    std::optional<CompanyModel> company;
    int reads = 0;

    QCoro::Task<std::optional<CompanyModel>> getCompany() override {
        ++reads;
        // Copied, so a later change of the field does not alter an answer already given.
        std::optional<CompanyModel> answer = company;
        co_return answer;
    }
    // Goes through the other overload, so a read with a runner is counted once too.
    QCoro::Task<std::optional<CompanyModel>> getCompany(SqlRunner&) override {
        return getCompany();
    }
    // These overrides contain no co_await or co_return, so they are ordinary functions: the
    // exception leaves at the call itself, before there is a task to await.
    QCoro::Task<qint64> addCompany(CompanyModel) override { throw notHere(); }
    QCoro::Task<qint64> addCompany(CompanyModel, SqlRunner&) override { throw notHere(); }
    QCoro::Task<void> updateCompany(CompanyModel) override { throw notHere(); }
    QCoro::Task<void> updateCompany(CompanyModel, SqlRunner&) override { throw notHere(); }
    QCoro::Task<void> setAddress(qint64, AddressModel) override { throw notHere(); }
    QCoro::Task<void> setAddress(qint64, AddressModel, SqlRunner&) override { throw notHere(); }
    QCoro::Task<Pagination<CompanyModel>> listCompanies() override { throw notHere(); }
    QCoro::Task<void> deleteCompany(qint64) override { throw notHere(); }

  private:
    static std::logic_error notHere() {
        return std::logic_error("a fixed company is read, never written");
    }
};

}  // namespace kordavel::test
