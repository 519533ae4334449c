/*
 * Declares the database-backed stamp-duty service: the public calls share load() for reading,
 * while save() hands its transaction to store().
 */
#pragma once

#include "core/services/bus_service/bus_service.h"
#include "core/services/management/tax_service/stamp_duty_service.h"

namespace kordavel {

class CompanySync;
class DatabaseService;
class Transaction;

class StampDutyServiceImpl : public StampDutyService {
  public:
    StampDutyServiceImpl(DatabaseService& database, BusService& bus, CompanySync& companySync);

    QCoro::Task<void> start() override;
    QCoro::Task<StampDutySettings> refresh() override;
    QCoro::Task<void> save(StampDutySettings settings) override;

  private:
    QCoro::Task<void> store(Transaction& tx, StampDutySettings settings);
    // Reads the company's settings and puts them in force; fails as the read does.
    QCoro::Task<void> load();
    static void warnIfFailed(const std::exception_ptr& failure);

    DatabaseService& _database;
    BusService& _bus;
    CompanySync& _companySync;
    // Inactive until start() fills it; start() tests it to subscribe just once. Its handler
    // captures this service.
    BusSubscription _companyChanges;
};

}  // namespace kordavel
