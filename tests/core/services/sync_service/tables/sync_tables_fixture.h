#pragma once

#include "core/services/database/connection/sql_session.h"
#include "core/services/sync_service/tables/sync_table_config.h"
#include "tests/core/services/database/database_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <optional>
#include <utility>

namespace kordavel::test {

// A fresh database file and a way to run a configuration's operations as the engines do: on
// the connection's thread, inside one unit of work.
class SyncTablesFixture : public DatabaseFixture {
  protected:
    // A second device: its own application folder and database file.
    struct Device {
        TempAppSupport support;
        DatabaseServiceImpl service;
        ~Device() { await(service.close()); }
    };

    template <typename Work>
    auto session(Work work) {
        return await(db().unitOfWork(std::move(work)));
    }
    template <typename Work>
    static auto sessionOn(AppDatabase& database, Work work) {
        return await(database.unitOfWork(std::move(work)));
    }

    // Device A (the fixture's) is opened first, so that B's folder does not replace A's.
    AppDatabase& deviceB() {
        if (!_b) {
            await(db().select("SELECT 1"));
            _b = std::make_unique<Device>();
            await(_b->service.database().select("SELECT 1"));
        }
        return _b->service.database();
    }
    DatabaseService& deviceBService() {
        (void)deviceB();
        return _b->service;
    }

    // The record pushed for the row of that local id, compact; "held" when it waits for a parent.
    static QString wireOf(AppDatabase& database, const SyncTableConfig& config, qint64 id) {
        return sessionOn(database, [&config, id](SqlSession& s) {
            const QList<SyncRow> rows = config.rowsByIds(s, {id});
            if (rows.size() != 1) return QStringLiteral("missing");
            const std::optional<OrderedJson> record = config.toWire(s, rows.first());
            return record ? record->toJsonString() : QStringLiteral("held");
        });
    }
    static void apply(AppDatabase& database, const SyncTableConfig& config, const QString& json) {
        const QJsonObject record = QJsonDocument::fromJson(json.toUtf8()).object();
        sessionOn(database, [&config, &record](SqlSession& s) {
            config.applyPulled(s, record);
            return 0;
        });
    }
    static qint64 count(AppDatabase& database, const QString& sqlTable) {
        return await(database.select("SELECT count(*) AS n FROM \"" + sqlTable + "\""))
            .first()["n"]
            .toLongLong();
    }
    static std::optional<qint64> localIdOn(AppDatabase& database, const QString& sqlTable,
                                           const QString& remoteId) {
        return sessionOn(database, [&](SqlSession& s) {
            return sync_rows::localIdForRemoteId(s, sqlTable, remoteId);
        });
    }

    qint64 addAddress(const QString& line, const std::optional<QString>& remoteId) {
        return await(db().insert(
            "INSERT INTO \"Address\" (\"Address1\", \"Remote_ID\") VALUES (?, ?)", line, remoteId));
    }
    qint64 addTax(const QString& name, const std::optional<QString>& remoteId) {
        return await(db().insert(
            "INSERT INTO \"Tax\" (\"Name\", \"TaxType\", \"Remote_ID\") VALUES (?, 'selling', ?)",
            name, remoteId));
    }

  private:
    std::unique_ptr<Device> _b;
};

}  // namespace kordavel::test
