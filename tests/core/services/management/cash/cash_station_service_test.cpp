/*
 * Drives the station service on the fixture's real database: reading and saving settings, binding
 * a register to this device, returning to administration by PIN and releasing a register. Users
 * and registers go straight into their tables, the service is called through `stations`, and
 * results are read back from the store, the settings rows and the audit log. Refusals are compared
 * by exception code, often together with the rows they must leave as they were. Order matters
 * within a test, because checks on the last audit row or on the whole action list depend on the
 * calls made before them.
 */
#include "core/services/database/cash/cash_queries.h"
#include "tests/core/services/management/cash/cash_services_fixture.h"

using namespace kordavel;
using kordavel::test::await;

namespace cash_station_tests {

class CashStationTest : public kordavel::test::CashServicesFixture {
  protected:
    // Registers made here share one code and name, so a test tells them apart by uuid. The uuid is
    // chosen before the insert because the row is read back by it.
    CashRegister addRegister(RegisterStatus status, CashRegistersCompanion others = {}) {
        const QString uuid = newCashUuid();
        CashRegistersCompanion row =
            CashRegistersCompanion::insert("C01", "Front", status, clock.now(), std::move(others));
        row.uuid = uuid;
        await(db().insertInto(db().cashRegisters(), row));
        return await(store.cashRegister(uuid));
    }
    // Gives the rows as stored, not the parsed settings. A default written out as a new row
    // therefore shows as a difference, although settings() would return the same values.
    QList<CashSetting> settingRows() { return await(CashQueries(db()).settings()); }
};

// Text that is no usable number falls back to the default, while a number outside the range is
// moved to the nearest bound.
TEST_F(CashStationTest, SettingsReadWithDefaultsAndClampStoredCounts) {
    EXPECT_EQ(await(stations.settings()), CashSettingsData{});
    const CashSettingsData defaults;
    EXPECT_EQ(defaults.pinMaxAttempts, 5);
    EXPECT_EQ(defaults.pinLockMinutes, 5);
    EXPECT_EQ(defaults.transferOverdueMinutes, 30);
    EXPECT_TRUE(defaults.gapCommentRequired);
    EXPECT_TRUE(defaults.saleStampDuty);
    EXPECT_FALSE(defaults.saleDelivery);

    struct Case {
        QString key;
        QString stored;
        std::function<int(const CashSettingsData&)> read;
        int expected;
    };
    const auto attempts = [](const CashSettingsData& s) { return s.pinMaxAttempts; };
    const auto lock = [](const CashSettingsData& s) { return s.pinLockMinutes; };
    const auto overdue = [](const CashSettingsData& s) { return s.transferOverdueMinutes; };
    // Turned into an int so that the flag fits the same `read` and `expected` columns as the
    // counts.
    const auto gap = [](const CashSettingsData& s) { return int(s.gapCommentRequired); };
    // "abc" and the twenty-digit number cannot be read as an int, so both give the default 5 and
    // not the bound 10; "1000" can be read and becomes 10. The flag behaves differently: "TRUE"
    // gives false although its default is true, so it has to be stored in lower case.
    const QList<Case> cases = {
        {"pin.max_attempts", "abc", attempts, 5},
        {"pin.max_attempts", "1000", attempts, 10},
        {"pin.max_attempts", "0", attempts, 3},
        {"pin.max_attempts", "99999999999999999999", attempts, 5},
        {"pin.max_attempts", "7", attempts, 7},
        {"pin.lock_minutes", "0", lock, 1},
        {"pin.lock_minutes", "-40", lock, 1},
        {"pin.lock_minutes", "500", lock, 120},
        {"transfer.overdue_minutes", "1", overdue, 5},
        {"transfer.overdue_minutes", "100000", overdue, 1440},
        {"gap.comment_required", "TRUE", gap, 0},
        {"gap.comment_required", "true", gap, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.key + "=" + c.stored).toStdString());
        // Several cases reuse a key, so the previous row must go before the next one is inserted.
        await(db().execute("DELETE FROM cash_settings"));
        await(db().execute("INSERT INTO cash_settings (uuid, setting_key, value) VALUES (?, ?, ?)",
                           newCashUuid(), c.key, c.stored));
        EXPECT_EQ(c.read(await(stations.settings())), c.expected);
    }
}

TEST_F(CashStationTest, SavingChecksTheBoundsAndWritesOnlyChangedKeys) {
    const CashUser admin = addUser("Amel", CashRole::admin, kAdminPin);
    const CashUser cashier = addUser("Karim", CashRole::cashier, kCashierPin);
    struct Case {
        int attempts;
        int lock;
        int overdue;
        std::optional<QString> refusal;
    };
    // The limits are inclusive: 3 to 10 attempts, 1 to 120 minutes of lock, 5 to 1440 minutes
    // until overdue. Refused rows sit one step outside them. {11, 0, 1441} breaks all three and
    // must report the attempts, which fixes the order of the checks.
    const QList<Case> cases = {
        {11, 5, 30, "setting_attempts"},   {2, 5, 30, "setting_attempts"},
        {5, 0, 30, "setting_lock"},        {5, 121, 30, "setting_lock"},
        {5, 5, 4, "setting_overdue"},      {5, 5, 1441, "setting_overdue"},
        {11, 0, 1441, "setting_attempts"}, {3, 1, 5, std::nullopt},
        {10, 120, 1440, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attempts);
        const QList<CashSetting> before = settingRows();
        // Members left out keep their defaults. saleDelivery is set against its default, so a
        // refused save that wrote part of its values would show up in the rows.
        const CashSettingsData wanted{.pinMaxAttempts = c.attempts,
                                      .pinLockMinutes = c.lock,
                                      .transferOverdueMinutes = c.overdue,
                                      .saleDelivery = true};
        if (c.refusal) {
            EXPECT_EQ(refusalOf(stations.saveSettings(actorOf(admin), wanted)).code(), *c.refusal);
            EXPECT_EQ(settingRows(), before);
            continue;
        }
        await(stations.saveSettings(actorOf(admin), wanted));
        EXPECT_EQ(await(stations.settings()), wanted);
    }
    // Nine saves were tried and two accepted; a refusal for a bound leaves no audit row.
    EXPECT_EQ(auditActions(), (QStringList{"settings_saved", "settings_saved"}));
    // The details hold all six settings as text, including those that the second save did not
    // change.
    EXPECT_EQ(detailsOf(auditRows().last()), QJsonObject({{"pin.max_attempts", "10"},
                                                          {"pin.lock_minutes", "120"},
                                                          {"transfer.overdue_minutes", "1440"},
                                                          {"gap.comment_required", "true"},
                                                          {"sale.stamp_duty", "true"},
                                                          {"sale.delivery", "true"}}));

    // The same values again: no settings row changes, one more audit row.
    const QList<CashSetting> saved = settingRows();
    // Emptied here so that the search for UPDATE below sees the statements of this save and none
    // from the earlier ones.
    log.clear();
    await(stations.saveSettings(actorOf(admin), await(stations.settings())));
    EXPECT_EQ(settingRows(), saved);
    EXPECT_FALSE(log.join('\n').contains("UPDATE")) << log.join('\n').toStdString();
    EXPECT_EQ(auditActions().size(), 3);
    // The default values are within the bounds, so the refusal can come only from the cashier's
    // role.
    EXPECT_EQ(refusalOf(stations.saveSettings(actorOf(cashier), CashSettingsData{})).code(),
              "forbidden");
}

TEST_F(CashStationTest, TillModeBindsTheRegisterToThisDeviceOnly) {
    const CashUser admin = addUser("Amel", CashRole::admin, kAdminPin);
    const CashUser cashier = addUser("Karim", CashRole::cashier, kCashierPin);
    const CashStation station = await(stations.station());
    const CashRegister free = addRegister(RegisterStatus::anomaly);
    const CashRegister elsewhere = addRegister(RegisterStatus::closed, {.deviceId = QString("x")});
    // Bound to this very device, which leaves the archived flag as the reason for the refusal.
    const CashRegister archived = addRegister(
        RegisterStatus::closed, {.archived = true, .deviceId = QString(station.deviceId)});

    const QList<std::pair<QString, QString>> refusals = {
        {elsewhere.uuid, "register_other_device"},
        {archived.uuid, "register_archived"},
        {"nobody", "register_not_found"},
    };
    for (const auto& [uuid, code] : refusals) {
        EXPECT_EQ(refusalOf(stations.switchToTill(actorOf(admin), uuid)).code(), code);
        // The whole station is compared, so a refused switch may change neither the mode nor the
        // bound register.
        EXPECT_EQ(await(stations.station()), station);
    }
    EXPECT_EQ(refusalOf(stations.switchToTill(actorOf(cashier), free.uuid)).code(), "forbidden");
    // The three refusals over the register itself are not audited; the cashier's missing
    // permission is.
    EXPECT_EQ(auditActions(), QStringList{"permission_denied"});

    await(stations.switchToTill(actorOf(admin), free.uuid));
    const CashStation till = await(stations.station());
    EXPECT_EQ(till.mode, StationMode::till);
    EXPECT_EQ(till.tillRegisterId, free.uuid);
    EXPECT_EQ(await(store.cashRegister(free.uuid)).deviceId, station.deviceId);
    // Binding is allowed for a register in anomaly and must not clear that status: the switch sets
    // the device and leaves the problem to be resolved separately.
    EXPECT_EQ(await(store.cashRegister(free.uuid)).status, RegisterStatus::anomaly);
    const CashAuditLog audit = auditRows().last();
    EXPECT_EQ(audit.auditAction, "mode_till");
    EXPECT_EQ(audit.registerId, free.uuid);
    EXPECT_EQ(detailsOf(audit),
              QJsonObject({{"register_status", "anomaly"}, {"device", station.deviceId}}));
}

TEST_F(CashStationTest, BackToAdministrationTakesAnAdministratorsOwnPin) {
    const CashUser admin = addUser("Amel", CashRole::admin, kAdminPin);
    const CashUser other = addUser("Sara", CashRole::admin, "4826");
    const CashUser cashier = addUser("Karim", CashRole::cashier, kCashierPin);
    const CashRegister front = addRegister(RegisterStatus::closed);
    // Amel puts the station in till mode and Sara takes it back below, so the return is not tied
    // to the administrator who made the switch.
    await(stations.switchToTill(actorOf(admin), front.uuid));

    // The PIN is the cashier's correct one, so the role alone decides. The user row must stay
    // identical, which means this refusal counts no failed attempt.
    EXPECT_EQ(refusalOf(stations.switchToAdmin(cashier.uuid, kCashierPin)).code(), "not_admin");
    EXPECT_EQ(auditActions().last(), "mode_admin_refused");
    EXPECT_EQ(reread(cashier), cashier);
    // A wrong PIN is recorded with its purpose and the running count, here 1 for Sara's first
    // failure.
    EXPECT_EQ(refusalOf(stations.switchToAdmin(other.uuid, "9999")).code(), "wrong_pin");
    EXPECT_EQ(detailsOf(auditRows().last()),
              QJsonObject({{"purpose", "admin_mode"}, {"attempt", 1}}));
    // "4826" is Sara's PIN, but the user is found by uuid and a matching PIN cannot stand in for
    // it.
    EXPECT_EQ(refusalOf(stations.switchToAdmin("nobody", "4826")).code(), "user_not_found");
    EXPECT_EQ(await(stations.station()).mode, StationMode::till);

    const CashActor actor = await(stations.switchToAdmin(other.uuid, "4826"));
    EXPECT_EQ(actor, CashActor::signedIn(other.uuid, "Sara Saidi", CashRole::admin));
    const CashStation station = await(stations.station());
    EXPECT_EQ(station.mode, StationMode::admin);
    // Leaving till mode does not release the register: the station still names it and the register
    // keeps this device's id. Unbinding takes releaseRegister.
    EXPECT_EQ(station.tillRegisterId, front.uuid);
    EXPECT_EQ(await(store.cashRegister(front.uuid)).deviceId, station.deviceId);
    // The PIN check writes its own audit row before the change of mode writes a second one.
    EXPECT_EQ(auditActions().mid(auditActions().size() - 2),
              (QStringList{"auth_success", "mode_admin"}));
}

TEST_F(CashStationTest, AReleasedClosedRegisterIsBoundByTheNextStation) {
    const CashUser admin = addUser("Amel", CashRole::admin, kAdminPin);
    const CashStation station = await(stations.station());
    // Bound to this device, so ownership cannot explain the refusal: an open register must be
    // closed before it is released.
    const CashRegister open =
        addRegister(RegisterStatus::open, {.deviceId = QString(station.deviceId)});
    // Held by a device other than this station, which shows that an administrator can release a
    // register from elsewhere, for instance when its device is gone.
    const CashRegister closed = addRegister(RegisterStatus::closed, {.deviceId = QString("old")});
    EXPECT_EQ(refusalOf(stations.releaseRegister(actorOf(admin), open.uuid)).code(),
              "register_not_closed");
    EXPECT_EQ(await(store.cashRegister(open.uuid)).deviceId, station.deviceId);

    await(stations.releaseRegister(actorOf(admin), closed.uuid));
    EXPECT_FALSE(await(store.cashRegister(closed.uuid)).deviceId.has_value());
    const CashAuditLog audit = auditRows().last();
    EXPECT_EQ(audit.auditAction, "register_released");
    EXPECT_EQ(audit.severity, AuditSeverity::warning);
    // The details keep the former device, which the register row no longer holds after the
    // release.
    EXPECT_EQ(detailsOf(audit), QJsonObject({{"device", "old"}}));

    // Another device: the station row of this file takes another identity.
    await(db().execute("UPDATE cash_station SET device_id = 'device-b' WHERE ID = 1"));
    // Works because the release emptied the device; a register still bound to "old" would be
    // refused with register_other_device. The new id was set by plain SQL, so the service has to
    // read it from the row and not from an earlier call.
    await(stations.switchToTill(actorOf(admin), closed.uuid));
    EXPECT_EQ(await(store.cashRegister(closed.uuid)).deviceId, "device-b");
}

}  // namespace cash_station_tests
