#include "core/services/api/api_exception.h"
#include "core/services/api/backend_client.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/management/company/company_service_impl.h"
#include "core/services/management/current_context/current_context_service_impl.h"
#include "core/services/management/file/file_service_imp.h"
#include "core/services/management/resources/resources_service_imp.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "core/services/sync_service/company_sync/company_sync.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/core/services/sync_service/transport/transport_fixture.h"
#include "tests/support/test_clock.h"

using namespace kordavel;
using namespace kordavel::test;

namespace {

// The company record of one device against the local back end: the real database, the real
// company service and the back-end client with tokens of the peer's accounts.
class CompanyRecordTest : public DatabaseFixture {
  protected:
    static void SetUpTestSuite() {
        peer = new BackendPeer();
        ASSERT_TRUE(peer->start()) << peer->errorText().toStdString();
        seed = new QJsonObject(peer->state());
    }
    static void TearDownTestSuite() {
        delete seed;
        delete peer;
        seed = nullptr;
        peer = nullptr;
    }

    void SetUp() override {
        DatabaseFixture::SetUp();
        ASSERT_TRUE(peer->setState(*seed));
        ASSERT_TRUE(peer->clearFailures());
        ASSERT_TRUE(peer->clearRequests());
        DotEnv::loadFromText(QStringLiteral("backendWeb=%1\n").arg(peer->baseUrl().toString()));
        Config::forget();
        changed = bus.on<DataChangedEvent>([this](const DataChangedEvent&) { ++events; });
    }
    void TearDown() override {
        DotEnv::clear();
        Config::forget();
        DatabaseFixture::TearDown();
    }

    void useAccount(const QString& subject) {
        tokens = std::make_unique<PeerTokens>(*peer, subject);
        backend = std::make_unique<BackendClient>(http, *tokens);
    }

    QCoro::Task<void> addLocalCompany(CompanyModel::Fields fields) {
        co_await companies.addCompany(CompanyModel(std::move(fields)));
    }
    qint64 addAddress(const QString& line, const QVariant& remoteId) {
        return await(db().insert(
            "INSERT INTO \"Address\" (\"Address1\", \"Remote_ID\") VALUES (?, ?)", line, remoteId));
    }
    void setDefaultAddress(qint64 id) {
        await(
            db().execute("UPDATE \"Company\" SET \"Default_Address_ID\" = ? WHERE \"ID\" = 1", id));
    }
    QVariant companyColumn(const QString& column) {
        const SqlRows rows =
            await(db().select("SELECT \"" + column + "\" FROM \"Company\" WHERE \"ID\" = 1"));
        return rows.isEmpty() ? QVariant() : rows.first().at(0);
    }
    bool pending() { return await(sync.hasPending()); }
    // The server's company 1 as the owner sees it, after the given change.
    QJsonObject serverCompany(const QJsonObject& change = {}) {
        const QByteArray bearer = "Bearer " + tokens->mint().toUtf8();
        if (!change.isEmpty()) {
            const PeerReply patched =
                peer->request("PATCH", peer->url("/companies/1"), compact(change),
                              {{"Content-Type", "application/json"}, {"Authorization", bearer}});
            EXPECT_EQ(patched.status, 200) << patched.body.toStdString();
        }
        return peer->request("GET", peer->url("/companies/1"), {}, {{"Authorization", bearer}})
            .json()
            .toObject();
    }
    QJsonObject lastPatch() {
        QJsonObject found;
        for (const QJsonValue& entry : peer->requests())
            if (entry["method"] == "PATCH") found = entry["body"].toObject();
        return found;
    }
    int requestsTo(const QString& method) {
        int n = 0;
        for (const QJsonValue& entry : peer->requests())
            if (entry["method"] == method && entry["path"] == "/companies/1") ++n;
        return n;
    }
    void settleBus() { QCoreApplication::processEvents(); }

    static inline BackendPeer* peer = nullptr;
    static inline QJsonObject* seed = nullptr;

    BusServiceImpl bus;
    HttpClient http{3000};
    FilesServiceImpl files{service};
    ResourcesServiceImpl resources{service};
    CompanyServiceImpl companies{files, service, resources};
    std::unique_ptr<PeerTokens> tokens;
    std::unique_ptr<BackendClient> backend;
    ManualClock clock;
    MemorySecureStorage storage;
    CurrentContextServiceImpl context{storage, clock};
    CompanySync sync{service,
                     CompanySync::Collaborators{
                         .backend = [this]() -> BackendClient& { return *backend; },
                         .companies = [this]() -> CompanyService& { return companies; },
                         .bus = [this]() -> BusService& { return bus; },
                         .context = [this]() -> CurrentContextService& { return context; }}};
    BusSubscription changed;
    int events = 0;
};

// Only a marked change is sent; a blank name is left out, the stamp duty goes as an object and
// the default address by its server id, once it has one.
TEST_F(CompanyRecordTest, PushSendsTheMarkedDetailsAndWaitsForTheAddressServerId) {
    useAccount("user-alice");
    // A marker without a company row is dropped unsent.
    await(sync.markDirty());
    EXPECT_FALSE(await(sync.push(1)));
    EXPECT_FALSE(pending());
    const qint64 address = addAddress("1 rue Didouche", QVariant());
    await(addLocalCompany({.nif = "000216001",
                           .companyName = "   ",
                           .phone = "021 00 00 00",
                           .currencySymbol = "DA"}));
    setDefaultAddress(address);
    await(db().execute("UPDATE \"Company\" SET \"Stamp_duty\" = ? WHERE \"ID\" = 1",
                       QStringLiteral("{\"rate\":\"1\",\"minimum\":\"5\"}")));
    EXPECT_FALSE(await(sync.push(1)));
    EXPECT_EQ(requestsTo("PATCH"), 0);

    await(sync.markDirty());
    EXPECT_TRUE(await(sync.push(1)));
    QJsonObject sent = lastPatch();
    EXPECT_FALSE(sent.contains("company_name"));
    EXPECT_EQ(sent["nif"], "000216001");
    EXPECT_TRUE(sent.contains("email") && sent["email"].isNull());
    EXPECT_EQ(sent["currency_symbol"], "DA");
    EXPECT_TRUE(sent["stamp_duty"].isObject());
    EXPECT_EQ(sent["stamp_duty"].toObject()["minimum"], "5");
    EXPECT_FALSE(sent.contains("default_address_id"));
    EXPECT_FALSE(sent.contains("code") || sent.contains("tax_regime"));
    EXPECT_TRUE(pending()) << "the default address has no server id yet";
    EXPECT_EQ(serverCompany()["company_name"], "Atlas Commerce");

    await(db().execute("UPDATE \"Address\" SET \"Remote_ID\" = '55' WHERE \"ID\" = ?", address));
    ASSERT_TRUE(peer->clearRequests());
    EXPECT_TRUE(await(sync.push(1)));
    EXPECT_EQ(lastPatch()["default_address_id"].toInteger(), 55);
    EXPECT_FALSE(pending());
    EXPECT_FALSE(sync.lastError().has_value());
}

// A 401 that outlived the refresh keeps the change and fails; a refusal for good (a member
// without the right, 403) drops it with an error kept; other failures keep it.
TEST_F(CompanyRecordTest, RefusedAndFailedPushesKeepOrDropTheChangeAsTheyShould) {
    await(addLocalCompany({.nif = "000216001", .companyName = "Atlas"}));
    struct Case {
        const char* name;
        const char* account;
        QJsonObject failure;
        const char* outcome;
        bool stillPending;
    };
    const Case cases[] = {
        {"401 twice", "user-alice",
         QJsonObject{{"path", "/companies/1"},
                     {"method", "PATCH"},
                     {"status", 401},
                     {"times", 2},
                     {"json", QJsonObject{{"error", "invalid_token"}}}},
         "fails 401", true},
        {"server error", "user-alice",
         QJsonObject{{"path", "/companies/1"},
                     {"method", "PATCH"},
                     {"status", 500},
                     {"json", QJsonObject{{"message", "INTERNAL"}}}},
         "fails 500", true},
        {"member without the right", "user-bob", {}, "true", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useAccount(c.account);
        ASSERT_TRUE(peer->clearFailures());
        if (!c.failure.isEmpty()) {
            ASSERT_TRUE(peer->addFailure(c.failure));
        }
        await(sync.markDirty());
        QString outcome;
        try {
            outcome = await(sync.push(1)) ? "true" : "false";
        } catch (const ApiException& e) {
            outcome = QStringLiteral("fails %1").arg(e.status());
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(pending(), c.stillPending);
        EXPECT_TRUE(sync.lastError().has_value() || c.outcome == QStringLiteral("fails 500"));
        if (c.stillPending) {
            const SqlRows marker =
                await(db().select("SELECT \"Claimed\", \"LastError\" FROM \"SyncOutbox\" WHERE "
                                  "\"SyncKey\" = 'company'"));
            ASSERT_EQ(marker.size(), 1);
            EXPECT_EQ(marker.first().at(0).toInt(), 0);
            EXPECT_FALSE(marker.first().at(1).isNull());
        }
    }
    EXPECT_EQ(serverCompany()["nif"], QJsonValue::Null);
}

// A change saved while its predecessor is on the way is not taken for sent.
TEST_F(CompanyRecordTest, AChangeSavedDuringAPushStaysPending) {
    useAccount("user-alice");
    await(addLocalCompany({.companyName = "Atlas"}));
    await(sync.markDirty());
    ASSERT_TRUE(peer->addFailure(
        QJsonObject{{"path", "/companies/1"}, {"method", "PATCH"}, {"delayMs", 200}}));
    QCoro::Task<bool> pushing = sync.push(1);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("PATCH") == 1; }));
    await(sync.markDirty());
    EXPECT_TRUE(await(std::move(pushing)));
    EXPECT_TRUE(pending());
}

TEST_F(CompanyRecordTest, PullWritesTheServerRecordOnlyWhenNothingIsPendingAndSomethingDiffers) {
    useAccount("user-alice");
    // No local company yet: it is created from the server's record.
    EXPECT_TRUE(await(sync.pull(1)));
    settleBus();
    EXPECT_EQ(companyColumn("CompanyName").toString(), "Atlas Commerce");
    EXPECT_EQ(companyColumn("Code").toString(), "C0001");
    EXPECT_EQ(companyColumn("Remote_ID").toString(), "1");
    EXPECT_TRUE(companyColumn("Stamp_duty").isNull());
    EXPECT_EQ(events, 1);

    // The same record again: nothing written, no event.
    EXPECT_FALSE(await(sync.pull(1)));
    settleBus();
    EXPECT_EQ(events, 1);

    // Server changes, and a stamp duty whose text differs only by key order, are taken.
    serverCompany(
        {{"phone", "0550 00 00 00"}, {"stamp_duty", QJsonObject{{"rate", "1"}, {"minimum", "5"}}}});
    EXPECT_TRUE(await(sync.pull(1)));
    EXPECT_EQ(companyColumn("Phone").toString(), "0550 00 00 00");
    const QString stored = companyColumn("Stamp_duty").toString();
    EXPECT_EQ(stored, "{\"minimum\":\"5\",\"rate\":\"1\"}");
    await(db().execute("UPDATE \"Company\" SET \"Stamp_duty\" = ? WHERE \"ID\" = 1",
                       QStringLiteral("{\"rate\":\"1\",\"minimum\":\"5\"}")));
    EXPECT_TRUE(await(sync.pull(1)));
    EXPECT_EQ(companyColumn("Stamp_duty").toString(), stored);

    // A pending local change wins: no request at all.
    await(sync.markDirty());
    ASSERT_TRUE(peer->clearRequests());
    serverCompany({{"phone", "0770 00 00 00"}});
    ASSERT_TRUE(peer->clearRequests());
    EXPECT_FALSE(await(sync.pull(1)));
    EXPECT_EQ(requestsTo("GET"), 0);
    EXPECT_EQ(companyColumn("Phone").toString(), "0550 00 00 00");
}

// The default address: the server's when known here, else the local one; without one on the
// server the local one stays and is queued for the next push.
TEST_F(CompanyRecordTest, PullMapsTheDefaultAddressAndQueuesTheLocalOneTheServerLacks) {
    useAccount("user-alice");
    const qint64 local = addAddress("Local", QVariant());
    const qint64 known = addAddress("Known", QStringLiteral("55"));
    await(addLocalCompany({.companyName = "Atlas"}));
    setDefaultAddress(local);
    EXPECT_TRUE(await(sync.pull(1)));  // the server's details differ
    EXPECT_EQ(companyColumn("Default_Address_ID").toLongLong(), local);
    EXPECT_TRUE(pending());
    await(db().execute("DELETE FROM \"SyncOutbox\" WHERE \"SyncKey\" = 'company'"));

    struct Case {
        QJsonValue serverAddress;
        qint64 expected;
    };
    const Case cases[] = {{55, known}, {77, known}, {QJsonValue::Null, known}};
    for (const Case& c : cases) {
        SCOPED_TRACE(compact(QJsonArray{c.serverAddress}).toStdString());
        serverCompany({{"default_address_id", c.serverAddress}});
        await(sync.pull(1));
        EXPECT_EQ(companyColumn("Default_Address_ID").toLongLong(), c.expected);
        EXPECT_EQ(pending(), c.serverAddress.isNull());
    }
}

// The context's currency follows the server's symbol at every pull, also when the row itself is
// already up to date (a company made before the two were kept in step); a company without a
// symbol leaves the context's as it is.
TEST_F(CompanyRecordTest, PullKeepsTheContextsCurrencyInStepWithTheCompanysSymbol) {
    useAccount("user-alice");
    await(context.init());
    ASSERT_EQ(context.context()->preferredCurrency, "DZD");
    const auto storedCurrency = [this] {
        const std::optional<QString> text = await(storage.read("user_context"));
        return QJsonDocument::fromJson(text.value_or(QString()).toUtf8())["preferredCurrency"]
            .toString();
    };

    serverCompany({{"currency_symbol", "DA"}});
    EXPECT_TRUE(await(sync.pull(1)));
    EXPECT_EQ(companyColumn("CurrencySymbol").toString(), "DA");
    EXPECT_EQ(context.context()->preferredCurrency, "DA");
    EXPECT_EQ(storedCurrency(), "DA");

    // The row already holds the server's record; the context alone lags behind.
    context.context()->preferredCurrency = QStringLiteral("DZD");
    await(context.save());
    settleBus();
    const int before = events;
    EXPECT_FALSE(await(sync.pull(1)));
    settleBus();
    EXPECT_EQ(context.context()->preferredCurrency, "DA");
    EXPECT_EQ(storedCurrency(), "DA");
    EXPECT_EQ(events, before + 1) << "the pages that show money are told";

    // Nothing new: no event.
    EXPECT_FALSE(await(sync.pull(1)));
    settleBus();
    EXPECT_EQ(events, before + 1);

    // The server's company has no symbol: the context keeps its own.
    serverCompany({{"currency_symbol", QJsonValue::Null}});
    EXPECT_TRUE(await(sync.pull(1)));
    EXPECT_TRUE(companyColumn("CurrencySymbol").isNull());
    EXPECT_EQ(context.context()->preferredCurrency, "DA");
}

}  // namespace
