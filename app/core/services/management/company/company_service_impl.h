/*
 * Declares the database-backed company service. Its public overrides choose the runner and add the
 * error prefix, while the private methods do the work on the runner they are given and open no
 * transaction themselves.
 */
#pragma once

#include "core/services/management/company/company_service.h"

namespace kordavel {

// An incomplete type is enough to declare a by-value parameter; the source file includes the
// table's definition.
class CompanyData;
class DatabaseService;
class FilesService;
class ResourcesService;

class CompanyServiceImpl : public CompanyService {
  public:
    // Both the LIMIT of the listing and the page size reported with it, so the two cannot drift
    // apart.
    static constexpr int kPageSize = 10;

    CompanyServiceImpl(FilesService& files, DatabaseService& database, ResourcesService& resources);

    QCoro::Task<std::optional<CompanyModel>> getCompany() override;
    QCoro::Task<std::optional<CompanyModel>> getCompany(SqlRunner& in) override;
    QCoro::Task<qint64> addCompany(CompanyModel company) override;
    QCoro::Task<qint64> addCompany(CompanyModel company, SqlRunner& in) override;
    QCoro::Task<void> updateCompany(CompanyModel company) override;
    QCoro::Task<void> updateCompany(CompanyModel company, SqlRunner& in) override;
    QCoro::Task<void> setAddress(qint64 companyId, AddressModel address) override;
    QCoro::Task<void> setAddress(qint64 companyId, AddressModel address, SqlRunner& in) override;
    QCoro::Task<Pagination<CompanyModel>> listCompanies() override;
    QCoro::Task<void> deleteCompany(qint64 id) override;

  private:
    QCoro::Task<CompanyModel> modelOf(CompanyData row, SqlRunner& in);
    // The logo file's id when the model carries logo bytes: `current` when they are its bytes.
    QCoro::Task<std::optional<QString>> storeLogo(const CompanyModel& company,
                                                  std::optional<QString> current, SqlRunner& in);
    // The three `...Inside` methods write in several steps and expect an open transaction as `in`;
    // otherwise a late failure would leave the earlier steps behind.
    QCoro::Task<qint64> addInside(CompanyModel company, SqlRunner& in);
    QCoro::Task<void> updateInside(CompanyModel company, SqlRunner& in);
    QCoro::Task<void> setAddressInside(qint64 companyId, AddressModel address, SqlRunner& in);
    QCoro::Task<Pagination<CompanyModel>> pageInside(SqlRunner& in);

    // Held by reference and not owned: the three services must outlive this object and its running
    // tasks.
    FilesService& _files;
    DatabaseService& _database;
    ResourcesService& _resources;
};

}  // namespace kordavel
