/*
 * Declares the station service over a borrowed store and authentication service, with a private
 * transaction step behind each action that changes data.
 */
#pragma once

#include "core/services/management/cash/cash_station_service.h"

#include "core/services/database/db_definition/tables/cash_users.g.h"

namespace kordavel {

class CashAuthService;
class CashStore;
class Transaction;

class CashStationServiceImpl : public CashStationService {
  public:
    CashStationServiceImpl(CashStore& store, CashAuthService& auth);

    QCoro::Task<CashStation> station() override;
    TableWatch<std::optional<CashStation>> watchStation() override;
    QCoro::Task<CashSettingsData> settings() override;
    QCoro::Task<void> saveSettings(CashActor actor, CashSettingsData settings) override;
    QCoro::Task<void> switchToTill(CashActor actor, QString registerUuid) override;
    QCoro::Task<CashActor> switchToAdmin(QString userUuid, QString pin) override;
    QCoro::Task<void> releaseRegister(CashActor actor, QString registerUuid) override;

  private:
    // These steps check no permission themselves: call them only after the public method has
    // authorised or authenticated the user. Arguments other than the transaction are taken by
    // value, because a coroutine keeps such copies in its own frame across suspensions.
    QCoro::Task<void> saveIn(Transaction& tx, CashUser actorRow, CashSettingsData settings);
    QCoro::Task<void> tillIn(Transaction& tx, CashUser actorRow, QString registerUuid);
    QCoro::Task<void> adminIn(Transaction& tx, CashUser user);
    QCoro::Task<void> releaseIn(Transaction& tx, CashUser actorRow, QString registerUuid);

    // Neither is owned, so both must outlive the service and its running coroutines.
    CashStore& _store;
    CashAuthService& _auth;
};

}  // namespace kordavel
