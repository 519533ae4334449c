#pragma once

#include "core/models/cash/cash_actor.h"
#include "core/services/database/cash/cash_settings_data.h"
#include "core/services/database/db_definition/tables/cash_station.g.h"
#include "core/services/database/queries/table_watch.h"

#include <QCoro/QCoroTask>

namespace kordavel {

// This device's station (administration or a till dedicated to one register), the binding of
// registers to devices, and the company's cash settings.
class CashStationService {
  public:
    virtual ~CashStationService() = default;

    virtual QCoro::Task<CashStation> station() = 0;
    // The station row (none before it is first made) after every change of the table.
    virtual TableWatch<std::optional<CashStation>> watchStation() = 0;
    virtual QCoro::Task<CashSettingsData> settings() = 0;
    // Refuses counts outside the bounds ("setting_attempts", "setting_lock", "setting_overdue",
    // in that order) before writing anything; writes only the keys whose text changed.
    virtual QCoro::Task<void> saveSettings(CashActor actor, CashSettingsData settings) = 0;
    // Dedicates the station to a register, binding the register to this device when it is bound
    // to none.
    virtual QCoro::Task<void> switchToTill(CashActor actor, QString registerUuid) = 0;
    // Back to administration with any administrator's own PIN.
    virtual QCoro::Task<CashActor> switchToAdmin(QString userUuid, QString pin) = 0;
    // Frees a closed register from the device it is bound to.
    virtual QCoro::Task<void> releaseRegister(CashActor actor, QString registerUuid) = 0;
};

}  // namespace kordavel
