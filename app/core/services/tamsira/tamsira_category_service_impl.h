/*
 * Declares the category service that joins the back-end client and the local database.
 */
#pragma once

#include "core/services/tamsira/tamsira_category_service.h"

namespace kordavel {

class BackendClient;
class DatabaseService;
class Transaction;

class TamsiraCategoryServiceImpl : public TamsiraCategoryService {
  public:
    static constexpr const char* kPath = "/tamsira/categories";

    TamsiraCategoryServiceImpl(BackendClient& backend, DatabaseService& database)
        : _backend(backend), _database(database) {}

    QCoro::Task<QList<TamsiraCategory>> categories() override;
    QCoro::Task<QList<TamsiraCategory>> cached() override;
    QCoro::Task<void> refresh() override;
    QCoro::Task<void> replaceCache(QList<TamsiraCategory> tree) override;
    QCoro::Task<TamsiraReadiness> readinessOf(qint64 catalogId) override;

  private:
    // A coroutine taking references: the caller keeps the tree and the transaction alive until it
    // has finished.
    QCoro::Task<void> replaceInside(const QList<TamsiraCategory>& tree, Transaction& tx);

    // Neither is owned; both must outlive the service and its running tasks.
    BackendClient& _backend;
    DatabaseService& _database;
};

}  // namespace kordavel
