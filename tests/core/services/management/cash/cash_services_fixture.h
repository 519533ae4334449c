#pragma once

#include "core/services/database/db_definition/tables/cash_audit_logs.g.h"
#include "core/services/management/cash/cash_auth_service_impl.h"
#include "core/services/management/cash/cash_station_service_impl.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/permissions/permission_service.h"
#include "tests/core/services/database/cash/cash_fixture.h"
#include "tests/support/test_clock.h"

#include <QJsonDocument>
#include <QSet>

#include <functional>

namespace kordavel::test {

// The application permissions of the signed-in member, as the test grants them.
class GrantedPermissions : public PermissionService {
  public:
    QCoro::Task<void> refresh() override { co_return; }
    bool hasPermission(const QString& key) const override { return granted.contains(key); }
    QSet<QString> granted;
};

// The cash services on a real database file, a clock the test drives and the permissions it
// grants; PINs are hashed with the count every device writes.
class CashServicesFixture : public CashFixture {
  protected:
    static constexpr const char* kAccount = "account-1";
    static constexpr const char* kAdminPin = "2580";
    static constexpr const char* kCashierPin = "1357";

    void SetUp() override {
        CashFixture::SetUp();
        clock.set(QDateTime(QDate(2024, 5, 2), QTime(10, 0), Qt::UTC));
    }

    // Runs a task that must fail with a CashException and gives it.
    template <typename T>
    CashException refusalOf(QCoro::Task<T>&& task) {
        try {
            await(std::move(task));
        } catch (const CashException& error) {
            return error;
        }
        ADD_FAILURE() << "no CashException";
        return CashException("none");
    }

    // A user written directly, as another device would have synchronised it.
    CashUser addUser(const QString& first, CashRole role, const QString& pin,
                     CashUsersCompanion others = {}) {
        const QString uuid = newCashUuid();
        CashUsersCompanion row = CashUsersCompanion::insert(
            (role == CashRole::admin ? "ADM-" : "CAI-") + uuid.left(6).toUpper(), first, "Saidi",
            role, hasher.hashHere(pin), clock.now(), clock.now(), std::move(others));
        row.uuid = uuid;
        await(db().insertInto(db().cashUsers(), row));
        return await(store.user(uuid));
    }

    CashUser reread(const CashUser& user) { return await(store.user(user.uuid)); }

    static CashActor actorOf(const CashUser& user, std::optional<CashRole> role = {}) {
        return CashActor::signedIn(user.uuid, fullName(user), role.value_or(user.role));
    }

    QList<CashAuditLog> auditRows() {
        return await(db().selectFrom(db().cashAuditLogs(), QStringLiteral("ORDER BY ID")));
    }
    QStringList auditActions() {
        QStringList actions;
        for (const CashAuditLog& row : auditRows()) actions.append(row.auditAction);
        return actions;
    }
    static QJsonObject detailsOf(const CashAuditLog& row) {
        return QJsonDocument::fromJson(row.details.value_or(QString()).toUtf8()).object();
    }

    ManualClock clock;
    GrantedPermissions permissions;
    std::optional<QString> signedInAccount = QString::fromLatin1(kAccount);
    CashStore store{service, clock, permissions};
    PinHasher hasher;
    CashAuthServiceImpl authImpl{store, hasher, [this] { return signedInAccount; }};
    CashAuthService& auth = authImpl;
    CashStationServiceImpl stationImpl{store, auth};
    CashStationService& stations = stationImpl;
};

}  // namespace kordavel::test
