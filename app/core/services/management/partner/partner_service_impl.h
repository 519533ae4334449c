/*
 * Declares the partner service that works on the database, the file store, the address resources
 * and the event bus. The public calls choose the runner and name the failure, and the private
 * coroutines do the work on the runner they are handed.
 */
#pragma once

#include "core/services/management/partner/partner_service.h"

#include <QPair>

namespace kordavel {

class BusService;
class DatabaseService;
class FilesService;
// Declared only, although modelOf takes it by value: a declaration accepts an incomplete type, and
// the source file includes the full one before defining the method.
class PartnerData;
class ResourcesService;

class PartnerServiceImpl : public PartnerService {
  public:
    PartnerServiceImpl(BusService& bus, DatabaseService& database, FilesService& files,
                       ResourcesService& resources);

    // Every (table, column) that holds a partner's id: a partner named in one of them is in use.
    static const QList<QPair<QString, QString>>& referencingColumns();

    QCoro::Task<Pagination<PartnerModel>> listPartners(int pageSize, ListQuery query = {}) override;
    QCoro::Task<std::optional<PartnerModel>> getPartner(qint64 id) override;
    QCoro::Task<std::optional<PartnerModel>> getPartner(qint64 id, SqlRunner& in) override;
    QCoro::Task<qint64> addPartner(PartnerModel partner) override;
    QCoro::Task<qint64> addPartner(PartnerModel partner, SqlRunner& in) override;
    QCoro::Task<void> updatePartner(PartnerModel partner) override;
    QCoro::Task<void> updatePartner(PartnerModel partner, SqlRunner& in) override;
    QCoro::Task<bool> canDeletePartner(qint64 id) override;
    QCoro::Task<bool> canDeletePartner(qint64 id, SqlRunner& in) override;
    QCoro::Task<void> deletePartner(qint64 id) override;
    QCoro::Task<void> deletePartner(qint64 id, SqlRunner& in) override;

  private:
    QCoro::Task<PartnerModel> modelOf(PartnerData row, SqlRunner& in);
    QCoro::Task<std::optional<PartnerModel>> readInside(qint64 id, SqlRunner& in);
    QCoro::Task<Pagination<PartnerModel>> pageInside(int pageSize, const ListQuery& query,
                                                     SqlRunner& in);
    // This and the next two expect to be called inside a transaction, which the public methods
    // open. Called alone on the database, their several statements would no longer stand or fall
    // together.
    QCoro::Task<qint64> addInside(PartnerModel partner, SqlRunner& in);
    QCoro::Task<void> updateInside(PartnerModel partner, SqlRunner& in);
    QCoro::Task<void> deleteInside(qint64 id, SqlRunner& in);

    // Held by reference and not owned: all four must outlive the service and its running
    // coroutines.
    BusService& _bus;
    DatabaseService& _database;
    FilesService& _files;
    ResourcesService& _resources;
};

}  // namespace kordavel
