#pragma once

#include "core/services/management/stock_adjustment/stock_adjustment_model.h"

#include <QList>

#include <QCoro/QCoroTask>

namespace kordavel {

class AuthService;
class Clock;
class DatabaseService;
class PermissionService;
class Transaction;

// Corrects a variant's available quantity to what was counted, and keeps the journal of every
// correction: who, when, from what, to what and why. Making one needs `manage_stock`.
class StockAdjustmentService {
  public:
    static constexpr const char* kPermission = "manage_stock";

    StockAdjustmentService(DatabaseService& database, AuthService& auth,
                           PermissionService& permissions, Clock& clock)
        : _database(database), _auth(auth), _permissions(permissions), _clock(clock) {}
    virtual ~StockAdjustmentService() = default;

    // The new journal row's id. ArgumentError for a negative quantity, AppException with the
    // key "stock.err.adjust_forbidden" without the permission (both before any database work);
    // StateError "Product <id> not found" or "No change". With `seen`, the quantity the user
    // corrected from, a stored quantity that moved since (a sale in between) is refused with the
    // key "stock.err.changed_meanwhile", so that the correction never overwrites it. The
    // quantity and its journal row are written together or not at all.
    QCoro::Task<qint64> adjust(Decimal newQuantity, QString note, qint64 productId,
                               StockAdjustmentReason reason,
                               std::optional<Decimal> seen = std::nullopt);
    // Every entry, newest first.
    QCoro::Task<QList<StockAdjustmentModel>> list();

    // The first reason named by the text, else `other`.
    static StockAdjustmentReason reasonOf(const QString& stored);

  private:
    QCoro::Task<qint64> adjustIn(const Decimal& newQuantity, const std::optional<QString>& note,
                                 qint64 productId, StockAdjustmentReason reason,
                                 const std::optional<QString>& user,
                                 const std::optional<Decimal>& seen, Transaction& tx);

    DatabaseService& _database;
    AuthService& _auth;
    PermissionService& _permissions;
    Clock& _clock;
};

}  // namespace kordavel
