#pragma once

#include "core/services/api/http_client.h"
#include "core/services/api/token_source.h"
#include "core/services/config/config.h"
#include "core/services/config/dot_env.h"
#include "core/services/sync_service/device_binding/device_binding.h"
#include "core/services/sync_service/table_sync_engine.h"
#include "core/services/sync_service/tables/core_sync_configs.h"
#include "core/services/sync_service/tables/sync_tables.h"
#include "core/services/sync_service/transport/sync_service_impl.h"
#include "tests/core/services/sync_service/tables/sync_tables_fixture.h"
#include "tests/support/backend_peer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace kordavel::test {

// A valid access token of one account of the local back end, taken from its control path.
class PeerTokenSource : public TokenSource {
  public:
    bool isLoggedIn() const override { return !token.isEmpty(); }
    QCoro::Task<std::optional<QString>> freshAccessToken(bool) override {
        std::optional<QString> fresh;
        if (!token.isEmpty()) fresh = token;
        co_return fresh;
    }
    QString token;
};

// One local back end for the whole suite (its data put back before every test), a fresh
// database file per test, the REST transport signed in as the owner of company 1, and the engine
// over both. The device is bound to company 1.
class SyncEngineFixture : public SyncTablesFixture {
  protected:
    static constexpr qint64 kCompany = 1;

    static void SetUpTestSuite() {
        _peer = new BackendPeer();
        if (!_peer->start()) return;
        _initial = _peer->state();
        _initial.remove(QStringLiteral("accounts"));  // the test accounts, with their passwords
    }
    static void TearDownTestSuite() {
        delete _peer;
        _peer = nullptr;
    }

    void SetUp() override {
        SyncTablesFixture::SetUp();
        ASSERT_TRUE(_peer && _peer->isRunning()) << "the local back end did not start";
        resetPeer();
        ASSERT_TRUE(_peer->clearFailures());
        DotEnv::loadFromText(QStringLiteral("backendWeb=%1\n").arg(_peer->baseUrl().toString()));
        Config::forget();
        tokens.token = tokenOf(BackendPeer::alice().subject);
        ASSERT_FALSE(tokens.token.isEmpty()) << "no access token from the local back end";
        await(binding.bind(kCompany));
        ASSERT_TRUE(_peer->clearRequests());
    }
    void TearDown() override {
        SyncTablesFixture::TearDown();
        DotEnv::clear();
        Config::forget();
    }

    BackendPeer& peer() { return *_peer; }
    // The suite's starting data again, the replicated stores empty.
    void resetPeer() { ASSERT_TRUE(_peer->setState(_initial)); }

    static QString tokenOf(const QString& subject) {
        const PeerReply reply = _peer->request(
            "POST", _peer->url(QStringLiteral("/__control/tokens")),
            QJsonDocument(QJsonObject{{"sub", subject}}).toJson(QJsonDocument::Compact),
            {{"Content-Type", "application/json"}});
        return reply.json().toObject().value("access_token").toString();
    }

    // Rows stored on the server as another device's push; their server ids.
    QList<qint64> seed(const QString& table, const QJsonArray& rows) {
        const PeerReply reply = _peer->request(
            "POST", _peer->url("/__control/replication/rows"),
            QJsonDocument(QJsonObject{{"company_id", kCompany}, {"table", table}, {"rows", rows}})
                .toJson(QJsonDocument::Compact),
            {{"Content-Type", "application/json"}});
        QList<qint64> ids;
        for (const QJsonValue& id : reply.json().toObject().value("ids").toArray())
            ids.append(id.toInteger());
        return ids;
    }
    static QJsonObject json(const char* text) {
        return QJsonDocument::fromJson(QByteArray(text)).object();
    }

    // The server's rows of a table of company 1.
    QJsonArray serverRows(const QString& table) {
        const PeerReply reply = _peer->request("GET", _peer->url("/__control/replication"));
        return reply.json()["companies"][QString::number(kCompany)]["tables"][table].toArray();
    }
    // The paths (or socket events) the back end received since the last clear, in order.
    QStringList requestedPaths() {
        QStringList paths;
        for (const QJsonValue& r : _peer->requests())
            if (!r["path"].toString().startsWith("/__control")) paths.append(r["path"].toString());
        return paths;
    }

    struct OutboxRow {
        QString key;
        qint64 rowId = 0;
        QString operation;
        QString remoteId;
        bool claimed = false;
        qint64 attempts = 0;
        QString lastError;
    };
    std::vector<OutboxRow> outbox(AppDatabase& database) {
        std::vector<OutboxRow> rows;
        for (const SqlRow& r : await(database.select("SELECT * FROM \"SyncOutbox\" ORDER BY ID")))
            rows.push_back({r["SyncKey"].toString(), r["RowID"].toLongLong(),
                            r["Operation"].toString(), r["RemoteID"].toString(),
                            r["Claimed"].toLongLong() != 0, r["Attempts"].toLongLong(),
                            r["LastError"].toString()});
        return rows;
    }
    std::vector<OutboxRow> outbox() { return outbox(db()); }

    QList<qint64> addAddresses(int n) {
        QList<qint64> ids;
        for (int i = 0; i < n; ++i) ids.append(addAddress(QStringLiteral("Rue %1").arg(i), {}));
        return ids;
    }
    std::optional<QString> remoteIdOf(const QString& table, qint64 id) {
        const SqlRows rows =
            await(db().select("SELECT \"Remote_ID\" FROM \"" + table + "\" WHERE \"ID\" = ?", id));
        if (rows.isEmpty() || rows.first()["Remote_ID"].isNull()) return std::nullopt;
        return rows.first()["Remote_ID"].toString();
    }

    PeerTokenSource tokens;
    HttpClient http{5000};
    SyncServiceImpl rest{tokens, http};
    DeviceBinding binding{service};
    TableSyncEngine engine{service, rest};

  private:
    static inline BackendPeer* _peer = nullptr;
    static inline QJsonObject _initial;
};

}  // namespace kordavel::test
