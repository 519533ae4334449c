/*
 * Checks how pushOutbox turns queued local changes into requests to a local back end, and what it
 * leaves behind. Writing to a synced table queues an entry in SyncOutbox; the push claims one
 * table's entries, sends them in chunks of up to 20, then settles them, storing the server ids
 * locally and removing the entries, or releases them for a later push. The tests write rows with
 * SQL, arm delays or failures on the peer, and compare the outbox, the local server ids, the
 * received paths and the server's rows. Looped cases share one local database, so each must allow
 * for rows left by the former.
 */
#include "core/errors/app_exception.h"
#include "tests/core/services/sync_service/engine/sync_engine_fixture.h"

namespace kordavel {
namespace {

using OutboxPushTest = test::SyncEngineFixture;

TEST_F(OutboxPushTest, AnEmptyOutboxSendsNothing) {
    EXPECT_EQ(test::await(engine.pushOutbox(addressSyncConfig(), kCompany)), 0);
    EXPECT_TRUE(requestedPaths().isEmpty());
}

TEST_F(OutboxPushTest, ChunksAreClaimedSentAndSettledWithTheServerIdsUnqueued) {
    const QList<qint64> ids = addAddresses(45);
    const QString device = test::await(binding.deviceId());
    QList<qint64> progress;
    const qint64 settled = test::await(
        engine.pushOutbox(addressSyncConfig(), kCompany, [&](qint64 n) { progress.append(n); }));
    EXPECT_EQ(settled, 45);
    // The callback gets the size of each settled chunk, not a running total: 45 rows go as 20 + 20
    // + 5, which adds up to the returned 45.
    EXPECT_EQ(progress, (QList<qint64>{20, 20, 5}));
    EXPECT_EQ(requestedPaths(), QStringList(3, "/sync/push"));
    // Writing the server ids queued nothing: the outbox is empty.
    EXPECT_TRUE(outbox().empty());
    const QJsonArray server = serverRows("address");
    ASSERT_EQ(server.size(), 45);
    // The server keeps each row's origin in client_ref, as the device id, a colon and the local
    // row id. The part after the colon leads back to the local row, which must now hold this
    // server id.
    for (const QJsonValue& row : server) {
        const QString ref = row["client_ref"].toString();
        ASSERT_TRUE(ref.startsWith(device + ":")) << ref.toStdString();
        const qint64 local = ref.mid(device.size() + 1).toLongLong();
        EXPECT_TRUE(ids.contains(local));
        EXPECT_EQ(remoteIdOf("Address", local), QString::number(row["id"].toInteger()));
    }
}

TEST_F(OutboxPushTest, RepeatedEntriesOfOneRowAreOneRecordAndDeletesGoFirst) {
    struct Case {
        const char* name;
        bool withUpsert;
        bool withServerDelete;
        bool withUnlinkedDelete;
        QStringList paths;
        // Counts records, not entries: in the last case three entries of one row and one delete
        // make 1 + 1 = 2.
        qint64 settled;
    };
    const Case cases[] = {
        {"deletes only", false, true, true, {"/sync/delete"}, 2},
        {"a delete without server id", false, false, true, {}, 1},
        {"both", true, true, false, {"/sync/delete", "/sync/push"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed EXPECT lets the loop go on, so entries left by the former case are dropped
        // here. The server's rows are kept, which is why the check after the loop covers all the
        // cases together.
        test::await(db().execute("DELETE FROM \"SyncOutbox\""));
        ASSERT_TRUE(peer().clearRequests());
        if (c.withUpsert) {
            const qint64 id = addAddress("Rue A", std::nullopt);
            for (const char* city : {"Blida", "Oran"}) {
                // Claimed entries do not block new ones: three entries for one row.
                test::await(db().execute("UPDATE \"SyncOutbox\" SET \"Claimed\" = 1"));
                test::await(
                    db().execute("UPDATE \"Address\" SET \"City\" = ? WHERE \"ID\" = ?", city, id));
            }
            // All three entries must be free again, because the push passes over claimed ones.
            test::await(db().execute("UPDATE \"SyncOutbox\" SET \"Claimed\" = 0"));
            ASSERT_EQ(outbox().size(), 3u);
        }
        if (c.withServerDelete) {
            const qint64 server =
                seed("address", {test::SyncEngineFixture::json(R"({"a":1})")}).value(0);
            const qint64 id = addAddress("Rue S", QString::number(server));
            // Drops the upsert queued by the insert, so that the one entry left for this row is
            // the delete queued by the next statement, which carries the server id.
            test::await(db().execute("DELETE FROM \"SyncOutbox\" WHERE \"RowID\" = ?", id));
            test::await(db().execute("DELETE FROM \"Address\" WHERE \"ID\" = ?", id));
        }
        // This entry has no server id to name in a request, so the push removes it without sending
        // anything and still counts it as settled.
        if (c.withUnlinkedDelete)
            test::await(
                db().execute("INSERT INTO \"SyncOutbox\" (\"SyncKey\", \"RowID\", "
                             "\"Operation\") VALUES ('address', 999, 'delete')"));
        ASSERT_TRUE(peer().clearRequests());
        EXPECT_EQ(test::await(engine.pushOutbox(addressSyncConfig(), kCompany)), c.settled);
        EXPECT_EQ(requestedPaths(), c.paths);
        EXPECT_TRUE(outbox().empty());
    }
    // The server holds the upserted row once, with the last city, and not the deleted one.
    const QJsonArray server = serverRows("address");
    ASSERT_EQ(server.size(), 1);
    EXPECT_EQ(server.at(0)["city"].toString(), "Oran");
}

TEST_F(OutboxPushTest, AFailedChunkIsReleasedWithItsErrorAndSentAgainLater) {
    struct Case {
        const char* name;
        QJsonObject failure;
        std::optional<QString> cursor;  // the epoch the device works in
        QString error;
    };
    const Case cases[] = {
        {"server failure",
         test::SyncEngineFixture::json(R"({"path":"/sync/push","status":500,"text":"disk full"})"),
         std::nullopt, "Push failed for address (500): disk full"},
        {"company reset", {}, QString("7:0:old"), "company reset"},
        {"dropped connection",
         test::SyncEngineFixture::json(R"({"path":"/sync/push","close":true,"times":2})"),
         std::nullopt, ""},
    };
    // The same three entries go through all the cases, so their attempts add up: 1 after the first
    // failure, 2 after the second, 3 after the third.
    int attempts = 0;
    addAddresses(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.failure.isEmpty()) {
            ASSERT_TRUE(peer().addFailure(c.failure));
        }
        // Saved in each round, null included, so that the old epoch of the reset case does not
        // carry over into the next one.
        test::await(binding.saveChangeCursor(c.cursor));
        const Outcome<qint64> pushed =
            test::await(capture(engine.pushOutbox(addressSyncConfig(), kCompany)));
        ASSERT_FALSE(pushed.ok());
        ++attempts;
        // The reset must keep its own exception type on the way out of the push, though its
        // entries are released and counted like those of the other failures.
        if (c.error == "company reset") {
            EXPECT_THROW(pushed.rethrow(), CompanyResetException);
        }
        for (const auto& row : outbox()) {
            EXPECT_FALSE(row.claimed);
            EXPECT_EQ(row.attempts, attempts);
            EXPECT_EQ(row.lastError, failureMessage(pushed.failure()));
            // An empty text means the wording is left open, as for the dropped connection; the
            // entry must still hold the same message that the push reported.
            if (!c.error.isEmpty()) {
                EXPECT_EQ(row.lastError, c.error);
            }
        }
    }
    ASSERT_TRUE(peer().clearFailures());
    test::await(binding.saveChangeCursor(std::nullopt));
    // All three settle, so no failure lost an entry, and three earlier attempts do not keep an
    // entry from being sent.
    EXPECT_EQ(test::await(engine.pushOutbox(addressSyncConfig(), kCompany)), 3);
    EXPECT_TRUE(outbox().empty());
}

// Chunks are claimed and settled a batch at a time: a failure in the middle of a batch still
// settles the chunks answered before it; the failed chunk counts an attempt, the ones never sent
// do not, whether they belong to its batch or to the next one, claimed while it was sent.
TEST_F(OutboxPushTest, AFailureInTheMiddleOfABatchSettlesWhatWasAnsweredAndReleasesTheRest) {
    struct Case {
        const char* name;
        int chunksPerCommit;
        int claimedBeforeTheFailure;  // entries claimed while the first request waits
    };
    // 45 rows make chunks of 20, 20 and 5. With up to 50 chunks a batch, all 45 are claimed at
    // once; with one, the batch being sent and the one after it are claimed, 20 + 20 = 40.
    const Case cases[] = {{"one batch", 50, 45}, {"a batch of one chunk each", 1, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPeer();
        // The former case's addresses stay in the local table, but without entries they are not
        // pushed, so the counts below concern this case's 45 rows alone.
        test::await(db().execute("DELETE FROM \"SyncOutbox\""));
        SyncTableConfig config = addressSyncConfig();
        config.chunksPerCommit = c.chunksPerCommit;
        const QList<qint64> ids = addAddresses(45);
        ASSERT_TRUE(peer().addFailure(
            test::SyncEngineFixture::json(R"({"path":"/sync/push","delayMs":300,"times":1})")));
        QCoro::Task<qint64> push = engine.pushOutbox(config, kCompany);
        // The first request waits on the server; what is claimed by then is claimed ahead of it.
        const auto claimed = [this, &c] {
            // Entries come in ID order, so this looks at the last one expected to be claimed, at
            // index 44 or 39.
            return outbox().at(size_t(c.claimedBeforeTheFailure) - 1).claimed;
        };
        // The body is empty because each look awaits a database query, during which the push can
        // advance. The bound ends the wait if the claim never comes.
        for (int i = 0; i < 2000 && !claimed(); ++i) {
        }
        ASSERT_TRUE(claimed());
        // Added behind the delayed request, so that it meets the second chunk: the first one is
        // still answered normally.
        ASSERT_TRUE(peer().addFailure(test::SyncEngineFixture::json(
            R"({"path":"/sync/push","status":500,"text":"disk full","times":1})")));
        const Outcome<qint64> pushed = test::await(capture(std::move(push)));
        ASSERT_FALSE(pushed.ok());
        EXPECT_EQ(failureMessage(pushed.failure()), "Push failed for address (500): disk full");
        for (int i = 0; i < 20; ++i) EXPECT_TRUE(remoteIdOf("Address", ids[i]).has_value()) << i;
        const auto rows = outbox();
        ASSERT_EQ(rows.size(), 25u);
        // The 25 entries left are numbers 20 to 44 of the original 45. The first 20 of them were
        // in the refused chunk and count an attempt; the last 5 were never sent.
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].rowId, ids[int(i) + 20]);
            EXPECT_FALSE(rows[i].claimed);
            EXPECT_EQ(rows[i].attempts, i < 20 ? 1 : 0);
            EXPECT_EQ(rows[i].lastError, i < 20 ? "Push failed for address (500): disk full" : "");
        }
        // The delay and the error were each armed for one request, so the same config now gets
        // through: 20 + 5 = 25.
        EXPECT_EQ(test::await(engine.pushOutbox(config, kCompany)), 25);
        EXPECT_TRUE(outbox().empty());
        EXPECT_EQ(serverRows("address").size(), 45);
    }
}

// A table's hook that fails keeps what the answers settled; the batch sent meanwhile is written
// too, and the one claimed ahead of it is given back untouched.
TEST_F(OutboxPushTest, AFailingHookKeepsTheAnswersAndStopsThePush) {
    struct Case {
        const char* name;
        int chunksPerCommit;
        int settled;  // rows with a server id, the first ones
    };
    // In one batch, all 45 answers are written although the hook fails. With one chunk a batch,
    // the hook fails on the first 20 while the next 20 are being sent; those settle too, 40 in
    // all, and the last 5 go back.
    const Case cases[] = {{"one batch", 50, 45}, {"a batch of one chunk each", 1, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPeer();
        test::await(db().execute("DELETE FROM \"SyncOutbox\""));
        SyncTableConfig config = addressSyncConfig();
        config.chunksPerCommit = c.chunksPerCommit;
        int calls = 0;
        // The counter is captured by reference and starts at zero in each case, so exactly the
        // first call throws.
        config.afterPush = [&calls](SqlSession&) {
            if (++calls == 1) throw AppException(QStringLiteral("hook failed"));
        };
        const QList<qint64> ids = addAddresses(45);
        const Outcome<qint64> pushed = test::await(capture(engine.pushOutbox(config, kCompany)));
        // The push reports failure even in the first case, where no row is left to send.
        ASSERT_FALSE(pushed.ok());
        EXPECT_EQ(failureMessage(pushed.failure()), "hook failed");
        for (int i = 0; i < 45; ++i)
            EXPECT_EQ(remoteIdOf("Address", ids[i]).has_value(), i < c.settled) << i;
        const auto rows = outbox();
        ASSERT_EQ(rows.size(), size_t(45 - c.settled));
        for (const auto& row : rows) {
            EXPECT_FALSE(row.claimed);
            EXPECT_EQ(row.attempts, 0);
        }
        // The server holds no more rows than were settled locally, so the entries given back were
        // never sent.
        EXPECT_EQ(serverRows("address").size(), c.settled);
    }
}

// A row queued again while an earlier entry of it is on its way is not sent twice before its
// server id is known: the batch ends before the chunk that carries it, even a batch claimed while
// the one before it is still being sent; that chunk then updates the server's row.
TEST_F(OutboxPushTest, ARowQueuedTwiceIsCreatedOnceAndThenUpdated) {
    struct Case {
        const char* name;
        int rows;
        int chunksPerCommit;
        QList<qsizetype> pushes;  // rows per request
    };
    // The repeated entry is queued last and falls into a chunk of its own: 20 + 1 entries, or 20 +
    // 20 + 1.
    const Case cases[] = {
        {"in one batch", 20, 50, {20, 1}},
        {"in the batch after the one in flight", 20, 1, {20, 1}},
        {"two batches later", 40, 1, {20, 20, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPeer();
        SyncTableConfig config = addressSyncConfig();
        config.chunksPerCommit = c.chunksPerCommit;
        const QList<qint64> ids = addAddresses(c.rows);
        // With the first entries marked as claimed, the update queues a second entry for ids[0];
        // they are freed again before the push.
        test::await(db().execute("UPDATE \"SyncOutbox\" SET \"Claimed\" = 1"));
        test::await(
            db().execute("UPDATE \"Address\" SET \"City\" = 'Oran' WHERE \"ID\" = ?", ids[0]));
        test::await(db().execute("UPDATE \"SyncOutbox\" SET \"Claimed\" = 0"));
        ASSERT_EQ(outbox().size(), size_t(c.rows) + 1);
        ASSERT_TRUE(peer().clearRequests());
        // Both entries of the repeated row count here, since they travel in separate requests;
        // entries of one row in the same chunk count once.
        EXPECT_EQ(test::await(engine.pushOutbox(config, kCompany)), c.rows + 1);
        EXPECT_TRUE(outbox().empty());
        QList<QJsonArray> pushes;
        QList<qsizetype> sizes;
        for (const QJsonValue& r : peer().requests())
            if (r["path"].toString() == "/sync/push") {
                pushes.append(r["body"]["rows"].toArray());
                sizes.append(pushes.last().size());
            }
        ASSERT_EQ(sizes, c.pushes);
        // The last request must carry the server id learned from the first answer. Without it the
        // row would be sent as a new one.
        const QJsonObject repeat = pushes.last().at(0).toObject();
        EXPECT_EQ(QString::number(repeat["id"].toInteger()), remoteIdOf("Address", ids[0]));
        EXPECT_EQ(repeat["city"].toString(), "Oran");
        EXPECT_EQ(serverRows("address").size(), c.rows);
    }
}

TEST_F(OutboxPushTest, ARefusedRowIsReleasedAndTheOthersSettle) {
    addAddresses(4);
    // A server id the server does not hold: the back end refuses that row alone.
    const qint64 lost = addAddress("Rue perdue", "4242");
    // A refused row does not make the push throw, unlike a failed request: the result just leaves
    // it out, 4 of 5.
    EXPECT_EQ(test::await(engine.pushOutbox(addressSyncConfig(), kCompany)), 4);
    const auto rows = outbox();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rowId, lost);
    EXPECT_FALSE(rows[0].claimed);
    EXPECT_EQ(rows[0].attempts, 1);
    EXPECT_EQ(rows[0].lastError, "NOT_FOUND");
    EXPECT_EQ(serverRows("address").size(), 4);
}

TEST_F(OutboxPushTest, ALineWaitsUnclaimedForItsParentsServerId) {
    const qint64 move = test::await(db().insert(
        "INSERT INTO \"AccountMove\" (\"Reference\", \"Journal\") VALUES ('M1', 'VTE')"));
    const qint64 line = test::await(db().insert(
        "INSERT INTO \"AccountMoveLine\" (\"Account\", \"AccountMove_ID\") VALUES ('411', ?)",
        move));
    // Waiting for a parent is not a failure: the push returns 0, sends nothing and counts no
    // attempt.
    EXPECT_EQ(test::await(engine.pushOutbox(accountMoveLineSyncConfig(), kCompany)), 0);
    auto rows = outbox();
    // Both entries remain, the move's first, because a push handles only the table of the config
    // it is given.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].rowId, line);
    EXPECT_FALSE(rows[1].claimed);
    EXPECT_EQ(rows[1].attempts, 0);
    EXPECT_TRUE(requestedPaths().isEmpty());
    // The order matters: pushing the move stores its server id, which the line then needs for its
    // own record.
    EXPECT_EQ(test::await(engine.pushOutbox(accountMoveSyncConfig(), kCompany)), 1);
    EXPECT_EQ(test::await(engine.pushOutbox(accountMoveLineSyncConfig(), kCompany)), 1);
    const QJsonArray lines = serverRows("account_move_line");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(QString::number(lines.at(0)["account_move_id"].toInteger()),
              remoteIdOf("AccountMove", move));
}

TEST_F(OutboxPushTest, AChangeWhileThePushIsInFlightIsSentAfterIt) {
    struct Case {
        const char* name;
        const char* change;
        qint64 settled;
        qsizetype serverRowsLeft;
    };
    // Each case settles 2 records in one push: the insert in flight and the change queued behind
    // it.
    const Case cases[] = {
        {"updated", "UPDATE \"Address\" SET \"City\" = 'Tizi' WHERE \"ID\" = ?", 2, 1},
        {"deleted", "DELETE FROM \"Address\" WHERE \"ID\" = ?", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPeer();
        ASSERT_TRUE(peer().clearRequests());
        // The delay keeps the entry claimed and unsettled long enough for the loop to see it and
        // for the change to be made.
        ASSERT_TRUE(peer().addFailure(
            test::SyncEngineFixture::json(R"({"path":"/sync/push","delayMs":300,"times":1})")));
        const qint64 id = addAddress("Rue A", std::nullopt);
        QCoro::Task<qint64> push = engine.pushOutbox(addressSyncConfig(), kCompany);
        // Once the chunk is claimed its request is on its way, and waits on the server.
        for (int i = 0; i < 2000 && !outbox().front().claimed; ++i) {
        }
        ASSERT_TRUE(outbox().front().claimed);
        test::await(db().execute(c.change, id));
        EXPECT_EQ(test::await(std::move(push)), c.settled);
        // The delete could not name the server id then: it is queued with it and sent by the
        // same push.
        EXPECT_EQ(requestedPaths().contains("/sync/delete"), c.serverRowsLeft == 0);
        EXPECT_TRUE(outbox().empty());
        EXPECT_EQ(serverRows("address").size(), c.serverRowsLeft);
        if (c.serverRowsLeft) {
            EXPECT_EQ(serverRows("address").at(0)["city"].toString(), "Tizi");
        }
    }
}

TEST_F(OutboxPushTest, ClaimsLeftByAnEndedRunAreReleasedAndCounted) {
    addAddresses(2);
    test::await(db().execute("UPDATE \"SyncOutbox\" SET \"Claimed\" = 1"));
    // Claimed entries count as taken by some run, so the push leaves them alone until
    // releaseClaims frees them, yet pendingCount still includes them.
    EXPECT_EQ(test::await(engine.pushOutbox(addressSyncConfig(), kCompany)), 0);
    EXPECT_EQ(test::await(engine.pendingCount()), 2);
    test::await(engine.releaseClaims());
    for (const auto& row : outbox()) EXPECT_FALSE(row.claimed);
    EXPECT_EQ(test::await(engine.pushOutbox(addressSyncConfig(), kCompany)), 2);
    EXPECT_EQ(test::await(engine.pendingCount()), 0);
}

}  // namespace
}  // namespace kordavel
