#pragma once

#include "core/services/database/connection/sql_session.h"
#include "core/services/sync_service/tables/sync_table_config.h"
#include "core/services/sync_service/tables/sync_wire.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/model_values.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace kordavel::test {

// The product and stock tables' configurations on a real database file: rows written with SQL,
// records built and applied inside units of work as the engines run them, pulls with the outbox
// triggers suppressed.
class StockSyncFixture : public DatabaseFixture {
  protected:
    static void inSession(AppDatabase& on, const std::function<void(SqlSession&)>& work) {
        await(on.unitOfWork(work));
    }
    void inSession(const std::function<void(SqlSession&)>& work) { inSession(db(), work); }

    qint64 insert(const QString& sql) { return await(db().insert(sql)); }
    void execute(const QString& sql) { await(db().execute(sql)); }
    qint64 count(const QString& sqlFromWhere) {
        return await(db().select(QStringLiteral("SELECT count(*) AS n ") + sqlFromWhere))
            .value(0)
            .value(QStringLiteral("n"))
            .toLongLong();
    }
    QVariant scalar(const QString& sql) {
        return await(db().select(sql)).value(0).values().value(0);
    }

    // The compact JSON pushed for the row; none when the row is held back.
    template <typename Row>
    static std::optional<QString> wireOf(AppDatabase& on, const SyncTableConfigOf<Row>& config,
                                         qint64 id) {
        std::optional<QString> text;
        inSession(on, [&](SqlSession& s) {
            const QList<Row> rows = config.rowsByIds(s, {id});
            if (rows.size() != 1) throw std::runtime_error("no such row");
            if (const std::optional<OrderedJson> record = config.toWire(s, rows.first()))
                text = record->toJsonString();
        });
        return text;
    }
    template <typename Row>
    std::optional<QString> wireOf(const SyncTableConfigOf<Row>& config, qint64 id) {
        return wireOf(db(), config, id);
    }

    // As the engines write for the back end: one unit of work, the outbox triggers suppressed.
    static void suppressed(AppDatabase& on, const std::function<void(SqlSession&)>& work) {
        inSession(on, [&](SqlSession& s) {
            s.execute(QStringLiteral("INSERT OR IGNORE INTO \"SyncSuppress\" (\"ID\") VALUES (1)"));
            work(s);
            s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
        });
    }
    void suppressed(const std::function<void(SqlSession&)>& work) { suppressed(db(), work); }

    // Applies one received record as the pull does.
    template <typename Row>
    static void pull(AppDatabase& on, const SyncTableConfigOf<Row>& config,
                     const QJsonObject& record) {
        suppressed(on, [&](SqlSession& s) { config.applyPulled(s, record); });
    }
    template <typename Row>
    void pull(const SyncTableConfigOf<Row>& config, const char* record) {
        pull(db(), config, json(record));
    }

    // The row as the configuration reads it.
    static SqlRow rawRowOf(AppDatabase& on, const SyncTableConfigOf<SqlRow>& config, qint64 id) {
        std::optional<SqlRow> found;
        inSession(on, [&](SqlSession& s) {
            const QList<SqlRow> rows = config.rowsByIds(s, {id});
            if (rows.size() == 1) found = rows.first();
        });
        if (!found) throw std::runtime_error("no such row");
        return *found;
    }
    SqlRow rawRowOf(const SyncTableConfigOf<SqlRow>& config, qint64 id) {
        return rawRowOf(db(), config, id);
    }
    // The row as `Table` reads it.
    template <typename Table>
    static typename Table::Row rowOf(AppDatabase& on, const SyncTableConfigOf<SqlRow>& config,
                                     qint64 id) {
        return syncSchemaOf<Table>().map(rawRowOf(on, config, id));
    }
    template <typename Table>
    typename Table::Row rowOf(const SyncTableConfigOf<SqlRow>& config, qint64 id) {
        return rowOf<Table>(db(), config, id);
    }
    // The row that holds the server id.
    template <typename Table>
    typename Table::Row pulledRow(const SyncTableConfigOf<SqlRow>& config,
                                  const QString& remoteId) {
        const QString table = config.table(db()).actualTableName();
        std::optional<qint64> id;
        inSession([&](SqlSession& s) { id = sync_rows::localIdForRemoteId(s, table, remoteId); });
        if (!id) throw std::runtime_error("no row holds the server id");
        return rowOf<Table>(config, *id);
    }

    static QJsonObject json(const char* text) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw std::runtime_error(std::string("bad test JSON: ") + text);
        return document.object();
    }
};

}  // namespace kordavel::test
