#include "tests/core/services/sync_service/engine/sync_engine_fixture.h"

namespace kordavel {
namespace {

using ChangeFeedTest = test::SyncEngineFixture;
using Counts = QMap<QString, qint64>;

QJsonArray addressRecords(int n, const QString& prefix) {
    QJsonArray rows;
    for (int i = 0; i < n; ++i) rows.append(QJsonObject{{"address1", prefix + QString::number(i)}});
    return rows;
}

TEST_F(ChangeFeedTest, TheFirstPullWritesNewServerRowsPageByPage) {
    EXPECT_EQ(test::await(engine.pullNew(addressSyncConfig(), kCompany)), 0);
    const QList<qint64> ids = seed("address", addressRecords(45, "Rue "));
    // The pull starts after the greatest server id held here.
    addAddress("Rue locale", QString::number(ids[3]));
    QList<qint64> progress;
    EXPECT_EQ(test::await(engine.pullNew(addressSyncConfig(), kCompany,
                                         [&](qint64 n) { progress.append(n); })),
              41);
    EXPECT_EQ(progress, (QList<qint64>{20, 20, 1}));
    EXPECT_EQ(count(db(), "Address"), 42);
    // Nothing pulled is queued to go back: only the local row waits.
    EXPECT_EQ(outbox().size(), 1u);
    ASSERT_TRUE(peer().clearRequests());
    EXPECT_EQ(test::await(engine.pullNew(addressSyncConfig(), kCompany)), 0);
    EXPECT_EQ(requestedPaths(), QStringList{"/sync/pull"});
    EXPECT_EQ(test::await(engine.pullNew(*configForSyncKey("stock_delta"), kCompany)), 0);
}

TEST_F(ChangeFeedTest, ADeviceWithoutCursorBootstrapsThenFollowsTheFeed) {
    const qint64 taxesBefore = count(db(), "Tax");
    ASSERT_GT(taxesBefore, 0) << "a new file holds seeded taxes";
    const SqlRow seeded =
        test::await(db().select("SELECT * FROM \"Tax\" ORDER BY ID LIMIT 1")).first();
    // The server knows the first seeded tax (equal in every column pushed) and one of its own.
    QJsonObject known{{"name", seeded["Name"].toString()},
                      {"description", QJsonValue::Null},
                      {"tax_type", seeded["TaxType"].toString()},
                      {"calculator_class", seeded["Calculator_class"].toString()},
                      {"data", seeded["Data"].toString()}};
    seed("tax", {known, QJsonObject{{"name", "Taxe serveur"}, {"tax_type", "selling"}}});
    seed("address", addressRecords(3, "Rue "));
    Counts counts = test::await(engine.followFeed(kCompany));
    // The adopted tax is written (it takes the server's id) and counted.
    EXPECT_EQ(counts, (Counts{{"address", 3}, {"tax", 2}}));
    EXPECT_EQ(count(db(), "Tax"), taxesBefore + 1);
    EXPECT_EQ(remoteIdOf("Tax", seeded["ID"].toLongLong()), "1");
    // Every seeded tax the server lacked is queued for it; the adopted one is not.
    EXPECT_EQ(qint64(outbox().size()), taxesBefore - 1);
    for (const auto& row : outbox()) EXPECT_NE(row.rowId, seeded["ID"].toLongLong());
    const std::optional<QString> head = test::await(binding.changeCursor());
    ASSERT_TRUE(head.has_value());

    // Changes made by another device come by the feed.
    const QList<qint64> more = seed("address", addressRecords(2, "Rue neuve "));
    counts = test::await(engine.followFeed(kCompany));
    EXPECT_EQ(counts, (Counts{{"address", 2}}));
    EXPECT_NE(test::await(binding.changeCursor()), head);
    EXPECT_EQ(count(db(), "Address"), 5);
    // Nothing new: no change counted.
    EXPECT_TRUE(test::await(engine.followFeed(kCompany)).isEmpty());
}

// The feed's upsert reuses the look-up its change made; a tax adopted in between is found.
TEST_F(ChangeFeedTest, ATaxThatComesByTheFeedAdoptsTheSeededTaxItMatches) {
    test::await(engine.followFeed(kCompany));
    test::await(db().execute("DELETE FROM \"SyncOutbox\""));
    const qint64 taxesBefore = count(db(), "Tax");
    const SqlRow seeded = test::await(db().select("SELECT * FROM \"Tax\" WHERE \"Remote_ID\" IS "
                                                  "NULL ORDER BY ID LIMIT 1"))
                              .first();
    const QList<qint64> ids =
        seed("tax", {QJsonObject{{"name", seeded["Name"].toString()},
                                 {"tax_type", seeded["TaxType"].toString()},
                                 {"calculator_class", seeded["Calculator_class"].toString()},
                                 {"data", seeded["Data"].toString()}}});
    EXPECT_EQ(test::await(engine.followFeed(kCompany)), (Counts{{"tax", 1}}));
    EXPECT_EQ(count(db(), "Tax"), taxesBefore);
    EXPECT_EQ(remoteIdOf("Tax", seeded["ID"].toLongLong()), QString::number(ids[0]));
}

TEST_F(ChangeFeedTest, FeedPagesApplyUpsertsAndDeletesAndLeavePendingRowsAlone) {
    test::await(engine.followFeed(kCompany));
    test::await(db().execute("DELETE FROM \"SyncOutbox\""));
    const QList<qint64> ids = seed("address", addressRecords(150, "Rue "));
    QList<qint64> progress;
    EXPECT_EQ(test::await(engine.followFeed(kCompany, [&](qint64 n) { progress.append(n); })),
              (Counts{{"address", 150}}));
    EXPECT_EQ(progress, (QList<qint64>{100, 50}));
    // A row edited here and not pushed yet keeps its local text; others take the server's.
    const qint64 edited = *localIdOn(db(), "Address", QString::number(ids[0]));
    test::await(
        db().execute("UPDATE \"Address\" SET \"City\" = 'Locale' WHERE \"ID\" = ?", edited));
    test::await(rest.push(kCompany, "other-device", 1,
                          {QJsonObject{{"id", ids[0]}, {"address1", "X"}, {"city", "Serveur"}},
                           QJsonObject{{"id", ids[1]}, {"address1", "Y"}, {"city", "Serveur"}}},
                          "address"));
    test::await(rest.deleteRows(kCompany, "other-device", 1, {ids[2], 9999}, "address"));
    EXPECT_EQ(test::await(engine.followFeed(kCompany)), (Counts{{"address", 2}}));
    const auto city = [&](qint64 server) {
        return test::await(db().select("SELECT \"City\" FROM \"Address\" WHERE \"Remote_ID\" = ?",
                                       QString::number(server)))
            .value(0)["City"]
            .toString();
    };
    EXPECT_EQ(city(ids[0]), "Locale");
    EXPECT_EQ(city(ids[1]), "Serveur");
    EXPECT_EQ(localIdOn(db(), "Address", QString::number(ids[2])), std::nullopt);
    EXPECT_EQ(count(db(), "Address"), 149);
}

TEST_F(ChangeFeedTest, ResetStartsAgainOnceAndWipedRaisesCompanyReset) {
    seed("address", addressRecords(2, "Rue "));
    struct Case {
        const char* name;
        QString cursor;
        QJsonObject failure;
        bool resetError;
        bool companyReset;
        qsizetype heads;
    };
    const Case cases[] = {
        {"unknown cursor", "1:0:othertag", {}, false, false, 1},
        {"reset every time", "1:0:othertag",
         test::SyncEngineFixture::json(
             R"({"path":"/sync/changes","times":-1,"status":200,"json":{"changes":[],"next":"1:0:x","reset":true}})"),
         true, false, 1},
        {"wiped", "9:0:tag", {}, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(peer().clearFailures());
        if (!c.failure.isEmpty()) {
            ASSERT_TRUE(peer().addFailure(c.failure));
        }
        test::await(db().execute("DELETE FROM \"Address\""));
        test::await(binding.saveChangeCursor(c.cursor));
        ASSERT_TRUE(peer().clearRequests());
        Outcome<Counts> fed = test::await(capture(engine.followFeed(kCompany)));
        EXPECT_EQ(requestedPaths().count("/sync/changes/head"), c.heads);
        if (c.companyReset) {
            EXPECT_THROW(fed.rethrow(), CompanyResetException);
            EXPECT_EQ(test::await(binding.changeCursor()), c.cursor);
            EXPECT_EQ(count(db(), "Address"), 0);
        } else if (c.resetError) {
            EXPECT_THROW(fed.rethrow(), SyncException);
            EXPECT_EQ(test::await(binding.changeCursor()), std::nullopt);
        } else {
            ASSERT_TRUE(fed.ok()) << failureMessage(fed.failure()).toStdString();
            EXPECT_EQ(fed.value()["address"], 2);
            EXPECT_EQ(count(db(), "Address"), 2);
        }
    }
}

TEST_F(ChangeFeedTest, AChangeWhoseParentIsMissingHoldsTheCursorUntilItArrives) {
    test::await(engine.followFeed(kCompany));
    const std::optional<QString> head = test::await(binding.changeCursor());
    // A line of a move the server has not stored yet, then a record this table refuses.
    seed("account_move_line",
         {test::SyncEngineFixture::json(R"({"account":"411","account_move_id":1,"debit":"5"})")});
    const Outcome<Counts> held = test::await(capture(engine.followFeed(kCompany)));
    EXPECT_FALSE(held.ok());
    EXPECT_EQ(test::await(binding.changeCursor()), head);
    EXPECT_EQ(count(db(), "AccountMoveLine"), 0);
    // The parent comes after the line in the feed: the line waits for it in the page.
    seed("account_move", {test::SyncEngineFixture::json(R"({"reference":"M1","journal":"VTE"})")});
    EXPECT_EQ(test::await(engine.followFeed(kCompany)),
              (Counts{{"account_move", 1}, {"account_move_line", 1}}));
    const SqlRow line = test::await(db().select("SELECT * FROM \"AccountMoveLine\"")).first();
    EXPECT_EQ(line["AccountMove_ID"].toLongLong(), *localIdOn(db(), "AccountMove", "1"));
    // A record the table cannot store holds the feed too, and is named in the failure.
    seed("address", {test::SyncEngineFixture::json(R"({"address1":"Rue","latitude":"north"})")});
    const Outcome<Counts> refused = test::await(capture(engine.followFeed(kCompany)));
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(failureMessage(refused.failure()).contains("address"))
        << failureMessage(refused.failure()).toStdString();
}

// Pages are written several to a commit; a change that cannot be written still lets the pages
// before its own be written, and counts its attempts as it would alone.
TEST_F(ChangeFeedTest, AChangeRefusedInAGroupOfPagesHoldsTheFeedAfterThePagesBeforeIt) {
    test::await(engine.followFeed(kCompany));
    test::await(db().execute("DELETE FROM \"SyncOutbox\""));
    QJsonArray records = addressRecords(350, "Rue ");
    records[150] = test::SyncEngineFixture::json(R"({"address1":"Rue","latitude":"north"})");
    seed("address", records);
    for (int attempt = 1; attempt < TableSyncEngine::kFeedChangeAttempts; ++attempt) {
        SCOPED_TRACE(attempt);
        const Outcome<Counts> held = test::await(capture(engine.followFeed(kCompany)));
        EXPECT_FALSE(held.ok());
        EXPECT_EQ(count(db(), "Address"), 100);
    }
    // Its last attempt: passed over, and every later change written.
    EXPECT_EQ(test::await(engine.followFeed(kCompany)), (Counts{{"address", 249}}));
    EXPECT_EQ(count(db(), "Address"), 349);
}

TEST_F(ChangeFeedTest, FeedTablesAndPullOrder) {
    QStringList keys;
    for (const SyncTableConfig& config : TableSyncEngine::pullOrder(syncTables()))
        keys.append(config.syncKey);
    const QStringList start{"file",
                            "address",
                            "tax",
                            "partner",
                            "account_move",
                            "account_move_line",
                            "product_catalog",
                            "product",
                            "stock_delta",
                            "order"};
    EXPECT_EQ(keys.mid(0, start.size()), start);
    EXPECT_EQ(keys.size(), syncTables().size());
    // Changes of tables outside the feed are ignored, not counted.
    test::await(engine.followFeed(kCompany));
    seed("stock_delta", {QJsonObject{{"quantity", "1"}}});
    seed("company", {QJsonObject{{"name", "x"}}});
    seed("unknown_table", {QJsonObject{{"x", 1}}});
    EXPECT_TRUE(test::await(engine.followFeed(kCompany)).isEmpty());
}

}  // namespace
}  // namespace kordavel
