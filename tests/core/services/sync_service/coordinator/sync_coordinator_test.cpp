/*
 * Runs the coordinator through start, delayed pushes, feed reads and full sweeps, and judges it by
 * the requests the peer recorded, the rows left in the outbox and the progress and events
 * published. Sweeps are awaited; work begun by a bus event is waited for with eventually. Tests
 * that expect a push or feed read from an event call followOnce first, because without a change
 * cursor local changes wait for a sweep. Failures are planted in the peer by path, and its request
 * list is cleared before the step whose calls are counted.
 */
#include "core/services/bus_service/events/connectivity_restored_event.h"
#include "core/services/bus_service/events/local_data_changed_event.h"
#include "core/services/bus_service/events/sync_changed_event.h"
#include "core/services/bus_service/events/sync_requested_event.h"
#include "core/services/sync_service/tables/sync_tables.h"

#include "core/helpers/async/failure.h"
#include "core/services/database/connection/background_connection.h"
#include "core/services/database/connection/sqlite_exception.h"
#include "core/services/database/platform/platform_app.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <sqlite3.h>
#include "tests/core/services/sync_service/coordinator/coordinator_fixture.h"

using namespace kordavel;
using namespace kordavel::test;

namespace {

class SyncCoordinatorTest : public CoordinatorFixture {
  protected:
    // Counts the claims of all tables together.
    qint64 claimedEntries() {
        return await(db().select("SELECT count(*) AS n FROM \"SyncOutbox\" WHERE \"Claimed\" = 1"))
            .first()["n"]
            .toLongLong();
    }
    // The insert alone puts the row in the outbox; the event is what makes a started coordinator
    // schedule a push. Tests that sweep by hand can use addAddress without it.
    void changeLocally(const QString& line) {
        addAddress(line, std::nullopt);
        bus.fireEvent(LocalDataChangedEvent(QStringLiteral("address")));
    }
    QJsonArray serverAddresses(std::initializer_list<const char*> lines) {
        QJsonArray rows;
        for (const char* line : lines) rows.append(QJsonObject{{"address1", QString(line)}});
        return rows;
    }
    // Gives the value at the moment of the call, while published holds the values that led up to
    // it.
    const SyncProgress& last() { return coordinator->progress().value(); }
    // A change page that carries only that flag.
    static QJsonObject feedAnswer(const char* flag) {
        // With no changes and no further page, the flag is the one thing left to act on.
        return QJsonObject{{"changes", QJsonArray()},
                           {"next", "1:0:test"},
                           {"has_more", false},
                           {QString(flag), true}};
    }
    std::string calls() { return replicationCalls().join(", ").toStdString(); }
    qsizetype waiting(const QString& key) {
        const auto rows = outbox();
        return std::count_if(rows.begin(), rows.end(),
                             [&key](const auto& r) { return r.key == key; });
    }
};

TEST_F(SyncCoordinatorTest, StartReleasesClaimsOnceAndRunsNoSweep) {
    addAddress("Rue Larbi Ben M'hidi", std::nullopt);
    // Leaves the entry as a push would that claimed it and did not finish.
    await(db().execute("UPDATE \"SyncOutbox\" SET \"Claimed\" = 1"));
    await(coordinator->start());
    EXPECT_EQ(claimedEntries(), 0);
    // A later start leaves the claims of a push in flight alone.
    await(db().execute("UPDATE \"SyncOutbox\" SET \"Claimed\" = 1"));
    await(coordinator->start());
    EXPECT_EQ(claimedEntries(), 1);
    // A push delay passes with an unsent row in the outbox, and start alone must still cause no
    // request and no progress.
    spin(kPushDelay);
    EXPECT_TRUE(replicationCalls().isEmpty());
    EXPECT_TRUE(published.empty());
}

// Claims that a start could not release (another program held the file locked) are released by
// the first sync, before it pushes: the entries they held go with it.
TEST_F(SyncCoordinatorTest, ClaimsAStartCouldNotReleaseAreReleasedByTheFirstSyncBeforeItsPush) {
    followOnce();
    changeLocally("Rue 1");
    await(db().execute("UPDATE \"SyncOutbox\" SET \"Claimed\" = 1"));
    // Seeded rows may wait in the outbox too, so the number is read instead of being taken as 1.
    const qint64 claimed = claimedEntries();
    ASSERT_GT(claimed, 0);
    // The short timeout makes start give up quickly on the locked file. It is a static setting, so
    // the guard restores it for the tests that follow, even when an assertion ends this one early.
    BackgroundConnection::setBusyTimeout(std::chrono::milliseconds(20));
    const auto restore = qScopeGuard([] {
        BackgroundConnection::setBusyTimeout(
            std::chrono::milliseconds(BackgroundConnection::kDefaultBusyTimeoutMs));
    });
    // The service lets go of its connection first, because the other one needs the file to itself
    // for an exclusive lock.
    await(service.close());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(PlatformInterface::databasePath().toUtf8().constData(), &other),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // capture turns the exception into a value, so the test can check that the failure is the
    // locked file and not something else.
    const Outcome<void> started = await(capture(coordinator->start()));
    EXPECT_TRUE(isFileUnavailable(started.failure()));
    // In exclusive locking mode SQLite keeps the file lock after a COMMIT; closing the connection
    // is what frees the file.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    ASSERT_TRUE(peer().clearRequests());
    const SyncSummary summary = sweep();
    EXPECT_FALSE(summary.error) << summary.error->toStdString();
    // A sweep that pushed before releasing the claims would pass these entries over, and sent
    // would fall short of the number claimed.
    EXPECT_EQ(summary.sent, claimed);
    EXPECT_EQ(claimedEntries(), 0);
    EXPECT_EQ(await(coordinator->pendingCount()), 0);
}

TEST_F(SyncCoordinatorTest, ThreeChangesOfOneTableArePushedOnceAfterTheLast) {
    // Wide margins: a loaded machine may take a while to write a row.
    constexpr std::chrono::milliseconds delay(800);
    // The changes fall at about 0, 300 and 600 ms and the check at about 900 ms. A delay counted
    // from the first change would have pushed at 800 ms; counted from the last, the push is due at
    // about 1400 ms.
    constexpr std::chrono::milliseconds apart(300);
    coordinator = makeCoordinator(
        {.sweepInterval = std::chrono::hours(1), .pushDelay = delay, .feedDelay = kFeedDelay});
    followOnce();
    await(coordinator->start());
    ASSERT_TRUE(peer().clearRequests());
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    changeLocally("Rue 1");
    spin(apart);
    changeLocally("Rue 2");
    spin(apart);
    changeLocally("Rue 3");
    // A table unknown to the sync must add no request of its own; the full list compared at the
    // end would show one.
    bus.fireEvent(LocalDataChangedEvent(QStringLiteral("no_such_table")));
    spin(apart);
    // Past the delay since the first change, not since the last.
    if (sinceFirst.elapsed() < 2 * delay.count()) {
        // Left out when 1600 ms or more have passed, since on so slow a machine the push may
        // rightly have run already.
        EXPECT_EQ(callsTo("/sync/push?table=address"), 0);
    }
    ASSERT_TRUE(eventually([this] { return waiting("address") == 0; }));
    // The outbox is empty by now; the extra time lets a surplus push show itself before the calls
    // are compared.
    spin(apart);
    EXPECT_EQ(replicationCalls(), QStringList{"/sync/push?table=address"});
    EXPECT_EQ(serverRows("address").size(), 3);
}

// A sale writes a dozen tables within milliseconds, children first as often as not: their pushes
// run together in push order, so that no document reaches the server before the rows it names,
// and the rows that waited for a parent (and the document their server ids complete) follow in
// the same run.
TEST_F(SyncCoordinatorTest, TablesChangedTogetherArePushedTogetherParentsFirst) {
    followOnce();
    await(coordinator->start());
    // The rows form a chain: the order names the partner, the invoice names both, the account move
    // names the invoice through Source_id, and the line names the move. These inserts fire no
    // event, so no push is scheduled before the loop below.
    const qint64 partner = await(db().insert(
        "INSERT INTO \"Partner\" (\"CompanyName\", \"PartnerType\") VALUES ('Atlas', 'customer')"));
    const qint64 order = await(db().insert(
        "INSERT INTO \"Order\" (\"Order_state\", \"Partner_ID\") VALUES ('confirmed', ?)",
        partner));
    const qint64 invoice = await(db().insert(
        "INSERT INTO \"Invoice\" (\"Discount\", \"Payment_term\", \"Payment_mode\", "
        "\"Invoice_state\", \"Partner_ID\", \"Order_ID\") VALUES ('0', 'immediat', 'cash', "
        "'paid', ?, ?)",
        partner, order));
    const qint64 move = await(db().insert(
        "INSERT INTO \"AccountMove\" (\"Reference\", \"Source_type\", \"Source_id\") VALUES "
        "('INV/0/2026', 'INVOICE_SALE', ?)",
        invoice));
    await(
        db().insert("INSERT INTO \"AccountMoveLine\" (\"Account\", \"AccountMove_ID\", "
                    "\"Credit\") VALUES ('700', ?, '100')",
                    move));
    ASSERT_TRUE(peer().clearRequests());
    // The events come in the reverse of the push order, so a coordinator that pushed tables as
    // they were announced would fail.
    for (const char* key : {"account_move_line", "account_move", "invoice", "order", "partner"})
        bus.fireEvent(LocalDataChangedEvent(QString::fromLatin1(key)));
    const auto sent = [this] {
        for (const char* key : {"partner", "order", "invoice", "account_move", "account_move_line"})
            if (waiting(QString::fromLatin1(key)) > 0) return false;
        return true;
    };
    ASSERT_TRUE(eventually(sent)) << calls();
    spin(kPushDelay);
    // The invoice goes twice. At its first push the account move has no server id yet; once the
    // move has been pushed, the invoice follows again with that id in account_move_ids.
    EXPECT_EQ(replicationCalls(),
              (QStringList{"/sync/push?table=partner", "/sync/push?table=order",
                           "/sync/push?table=invoice", "/sync/push?table=account_move",
                           "/sync/push?table=account_move_line", "/sync/push?table=invoice"}));
    // Local ids mean nothing to the server, so each reference must arrive as the server id of the
    // row it names. This includes the move's Source_id, which was stored as the local invoice id.
    const QJsonObject onServer = serverRows("invoice").first().toObject();
    EXPECT_EQ(onServer["partner_id"].toInteger(), remoteIdOf("Partner", partner)->toLongLong());
    EXPECT_EQ(onServer["order_id"].toInteger(), remoteIdOf("Order", order)->toLongLong());
    EXPECT_EQ(onServer["account_move_ids"].toArray(),
              (QJsonArray{remoteIdOf("AccountMove", move)->toLongLong()}));
    EXPECT_EQ(serverRows("account_move").first()["source_id"].toInteger(),
              onServer["id"].toInteger());
}

TEST_F(SyncCoordinatorTest, WithoutCursorChangesWaitAndTheSweepReadsTheWholeFeedFirst) {
    seed("address", serverAddresses({"Rue Hassiba Ben Bouali"}));
    await(coordinator->start());
    changeLocally("Rue Didouche Mourad");
    // Twice the push delay is enough for a scheduled push to run, so the entry still in the outbox
    // shows that none was made.
    spin(kPushDelay * 2);
    EXPECT_EQ(callsTo("/sync/push?table=address"), 0);
    EXPECT_EQ(outbox().size(), 1u);

    const SyncSummary summary = sweep();
    const QStringList calls = replicationCalls();
    const qsizetype head = calls.indexOf("/sync/changes/head");
    ASSERT_GE(head, 0) << calls.join(", ").toStdString();
    // indexOf gives -1 for a call that was not made, so this line also fails when there was no
    // push at all.
    EXPECT_LT(head, calls.indexOf("/sync/push?table=address"));
    EXPECT_LT(calls.indexOf("/sync/pull?table=address"), calls.indexOf("/sync/push?table=address"));
    EXPECT_TRUE(outbox().empty());
    // Both sides end with two addresses: the one seeded on the server and the one made here.
    EXPECT_EQ(serverRows("address").size(), 2);
    EXPECT_EQ(count(db(), "Address"), 2);
    EXPECT_FALSE(summary.error) << summary.error->toStdString();
    EXPECT_GE(summary.sent, 1);  // the seeded taxes the server lacked go too
    EXPECT_GE(summary.received, 1);
    EXPECT_EQ(summary.pending, 0);
    // With the cursor stored, later local changes no longer have to wait for a sweep.
    EXPECT_TRUE(await(binding.changeCursor()).has_value());
}

TEST_F(SyncCoordinatorTest, ServerNoticesOfSyncedTablesScheduleOneFeedRead) {
    followOnce();
    await(coordinator->start());
    struct Case {
        const char* table;
        int feedReads;
    };
    // A notice for company leads to no feed read, just like a name the sync does not know.
    for (const Case& c : {Case{"address", 1}, Case{"stock_delta", 1}, Case{"cash_session", 1},
                          Case{"company", 0}, Case{"no_such_table", 0}}) {
        ASSERT_TRUE(peer().clearRequests());
        // The three notices arrive well within one feed delay and must be answered by a single
        // read.
        for (int i = 0; i < 3; ++i) bus.fireEvent(SyncChangedEvent(QString(c.table)));
        // A loaded machine may answer the read late: wait for it, then for any second one.
        if (c.feedReads > 0) {
            EXPECT_TRUE(eventually([&] { return callsTo("/sync/changes") >= c.feedReads; }))
                << c.table;
        }
        spin(kFeedDelay * 3);
        EXPECT_EQ(callsTo("/sync/changes"), c.feedReads) << c.table;
        // The total equals the feed reads, so a notice whose read succeeds causes no pull and no
        // push besides.
        EXPECT_EQ(replicationCalls().size(), c.feedReads) << c.table;
    }
}

TEST_F(SyncCoordinatorTest, AFeedReadThatFailsPullsTheNoticedTable) {
    followOnce();
    await(coordinator->start());
    // Seeded after followOnce, so the device can get these rows only through what the notice sets
    // off.
    seed("address", serverAddresses({"Rue Abane Ramdane", "Rue Ahmed Zabana"}));
    ASSERT_TRUE(peer().clearRequests());
    ASSERT_TRUE(peer().addFailure(QJsonObject{{"path", "/sync/changes"}, {"status", 500}}));
    bus.fireEvent(SyncChangedEvent(QStringLiteral("address")));
    ASSERT_TRUE(eventually([this] { return count(db(), "Address") == 2; }));
    const QStringList made = replicationCalls();
    ASSERT_GE(made.size(), 2) << calls();
    EXPECT_EQ(made.first(), "/sync/changes");
    // All calls after the failed read must be pulls of address. Their number is left open, so the
    // table may take more than one request.
    EXPECT_EQ(made.mid(1).filter("/sync/pull?table=address").size(), made.size() - 1) << calls();
    // The fallback must announce the rows as well, with one event for the whole pull.
    EXPECT_TRUE(eventually([this] { return pulledEvents == 1; }));
}

TEST_F(SyncCoordinatorTest, ASweepPushesThenReceivesAndPublishesItsProgress) {
    // This first sweep stores the cursor and sends the seeded rows, so the counts below come from
    // this test's own rows.
    ASSERT_FALSE(sweep().error);
    changeLocally("Rue 1");
    changeLocally("Rue 2");
    seed("address", serverAddresses({"Rue A", "Rue B", "Rue C"}));
    ASSERT_TRUE(peer().clearRequests());
    published.clear();

    const SyncSummary summary = sweep();
    EXPECT_EQ(summary.sent, 2);
    EXPECT_EQ(summary.pending, 0);
    EXPECT_FALSE(summary.error) << summary.error->toStdString();
    // The other device's rows by the feed (with the echo of this one's, as the engine counts).
    EXPECT_GE(summary.received, 3);
    // Two local rows and three from the server: the echo of the pushed rows must not add
    // duplicates.
    EXPECT_EQ(count(db(), "Address"), 5);

    ASSERT_FALSE(published.empty());
    // The first value already knows how much there is to send. The results of the earlier sweep,
    // its time included, are gone from it.
    const SyncProgress& first = published.front();
    EXPECT_TRUE(first.running);
    EXPECT_EQ(first.toSend, 2);
    EXPECT_FALSE(first.lastSyncAt || first.pending || first.lastError || first.phase);
    // Looks for the moment both rows of address were sent: 2 of 2 makes a fraction of 1.0.
    const auto sending = std::find_if(published.begin(), published.end(), [](const auto& p) {
        return p.phase == SyncPhase::sending && p.table == "address" && p.sent == 2;
    });
    ASSERT_NE(sending, published.end());
    EXPECT_EQ(sending->sendFraction(), 1.0);
    // The search begins at the sending value just found, so it also proves that receiving came
    // after sending.
    EXPECT_TRUE(std::any_of(sending, published.end(), [](const auto& p) {
        return p.phase == SyncPhase::receiving && p.received >= 3;
    }));

    // The final value is compared as a whole, so what is not set here, such as phase, must be back
    // at its default.
    SyncProgress done;
    done.sent = 2;
    done.received = summary.received;
    done.pending = 0;
    // The test clock stands still unless it is advanced, so the time can be compared exactly.
    done.lastSyncAt = clock.now().toLocalTime();
    EXPECT_EQ(last(), done);
    EXPECT_TRUE(eventually([this] { return pulledEvents >= 1; }));
    EXPECT_EQ(await(coordinator->pendingCount()), 0);
}

TEST_F(SyncCoordinatorTest, TwoCallsAtOnceShareOneSweep) {
    QCoro::Task<SyncSummary> a = coordinator->syncNow();
    // The first task has run up to its first wait by now, since QCoro tasks begin when they are
    // called. This second call therefore finds a sweep under way.
    QCoro::Task<SyncSummary> b = coordinator->syncNow();
    const SyncSummary first = await(std::move(a));
    const SyncSummary second = await(std::move(b));
    EXPECT_EQ(first, second);
    // The device has no cursor yet, so a sweep asks for the head of the feed; one such call means
    // one sweep.
    EXPECT_EQ(callsTo("/sync/changes/head"), 1);
    // A sweep's opening value is running with no phase yet, so counting those values counts the
    // sweeps begun.
    const auto sweepsBegun = [this] {
        return std::count_if(published.begin(), published.end(),
                             [](const auto& p) { return p.running && !p.phase; });
    };
    EXPECT_EQ(sweepsBegun(), 1);
    // Once it ended, the next call runs a sweep of its own.
    sweep();
    EXPECT_EQ(sweepsBegun(), 2);
}

TEST_F(SyncCoordinatorTest, BlockedSweepsRunNothingAndKeepTheLastSyncTime) {
    // Each case breaks one condition and puts it back, so the next one starts from a device that
    // can sync.
    struct Case {
        const char* name;
        std::function<void()> block;
        std::function<void()> unblock;
        QString reason;
    };
    const QString token = tokens.token;
    const std::vector<Case> cases = {
        {"signed out", [this] { tokens.token.clear(); }, [this, token] { tokens.token = token; },
         "Not signed in."},
        {"no company", [this] { selection.id.reset(); }, [this] { selection.id = 1; },
         "No company selected."},
        {"another company", [this] { selection.id = 2; }, [this] { selection.id = 1; },
         "This device is not linked to this company yet."},
        // Unbound with unsent rows: they might have been made for another company.
        {"unbound with pending rows",
         [this] { await(db().execute("UPDATE \"SyncState\" SET \"CompanyID\" = NULL")); },
         [this] { await(binding.bind(kCompany)); },
         "This device is not linked to this company yet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must succeed before the block, so that there is a last sync time to keep.
        ASSERT_FALSE(sweep().error);
        const QDateTime synced = clock.now().toLocalTime();
        ASSERT_EQ(last().lastSyncAt, synced);

        // The row is added before the block and must still be counted as pending by a sweep that
        // sends nothing. In the unbound case it is also part of the reason for the block.
        addAddress("Rue en attente", std::nullopt);
        c.block();
        // With the clock a minute on, a blocked sweep that renewed the last sync time would be
        // noticed.
        clock.advanceSeconds(60);
        ASSERT_TRUE(peer().clearRequests());
        const SyncSummary blocked = sweep();
        // Being blocked is not an error: the summary has none, and the reason appears in the
        // progress alone.
        EXPECT_EQ(blocked,
                  (SyncSummary{.sent = 0, .received = 0, .pending = 1, .error = std::nullopt}));
        EXPECT_EQ(last().blockedReason, c.reason);
        EXPECT_EQ(last().lastSyncAt, synced);
        EXPECT_EQ(last().pending, 1);
        EXPECT_FALSE(last().lastError);
        EXPECT_TRUE(replicationCalls().isEmpty()) << replicationCalls().join(", ").toStdString();
        // A blocked sweep must leave the binding as it found it. In particular it does not bind
        // the unbound device, for which 0 stands here.
        EXPECT_EQ(await(binding.boundCompanyId()).value_or(0),
                  QString(c.name).startsWith("unbound") ? 0 : kCompany);

        c.unblock();
        const SyncSummary unblocked = sweep();
        EXPECT_FALSE(unblocked.error);
        // The row that waited through the block goes out with the first sweep after it.
        EXPECT_EQ(unblocked.sent, 1);
        EXPECT_FALSE(last().blockedReason);
        EXPECT_EQ(last().lastSyncAt, clock.now().toLocalTime());
    }
}

// A check that cannot be made (here the device's binding cannot be read) is the sweep's error:
// nothing ran, so the last sync time stays.
TEST_F(SyncCoordinatorTest, ACheckThatFailsIsTheSweepsErrorAndKeepsTheLastSyncTime) {
    ASSERT_FALSE(sweep().error);
    const QDateTime synced = last().lastSyncAt.value();
    clock.advanceSeconds(60);
    // With the table renamed, reading the binding fails inside the database and not at the back
    // end.
    await(db().execute("ALTER TABLE \"SyncState\" RENAME TO \"SyncStateAway\""));
    ASSERT_TRUE(peer().clearRequests());
    const SyncSummary failed = sweep();
    // Renamed back before the first check, because a failing ASSERT leaves the test at once and
    // the table would stay away.
    await(db().execute("ALTER TABLE \"SyncStateAway\" RENAME TO \"SyncState\""));
    ASSERT_TRUE(failed.error);
    EXPECT_TRUE(failed.error->contains("SyncState")) << failed.error->toStdString();
    EXPECT_EQ(last().lastError, failed.error);
    EXPECT_FALSE(last().running);
    EXPECT_EQ(last().lastSyncAt, synced);
    EXPECT_TRUE(replicationCalls().isEmpty()) << replicationCalls().join(", ").toStdString();
}

TEST_F(SyncCoordinatorTest, AFailingTableIsRecordedAndTheOthersGoOn) {
    ASSERT_FALSE(sweep().error);
    addAddress("Rue 1", std::nullopt);
    addTax("TVA 9", std::nullopt);
    // The server already holds taxes after the first sweep, so the test compares with this number
    // and not with 1.
    const qsizetype serverTaxes = serverRows("tax").size();
    ASSERT_TRUE(peer().clearRequests());
    // One failure is planted for each stage. The push failure meets address and leaves tax alone;
    // the other two show which error is reported when several occur.
    ASSERT_TRUE(peer().addFailure(
        QJsonObject{{"path", "/sync/push"}, {"status", 500}, {"text", "disk full"}}));
    ASSERT_TRUE(peer().addFailure(
        QJsonObject{{"path", "/sync/changes"}, {"status", 500}, {"text", "feed down"}}));
    ASSERT_TRUE(peer().addFailure(
        QJsonObject{{"path", "/sync/pull"}, {"status", 502}, {"text", "pull down"}}));
    const SyncSummary summary = sweep();
    // The first error wins; the feed's is not recorded, the pull's comes later.
    ASSERT_TRUE(summary.error);
    // The text names the table, the status and the body of the answer.
    EXPECT_EQ(*summary.error, "Push failed for address (500): disk full");
    EXPECT_EQ(last().lastError, summary.error);
    // A sweep that ran and failed leaves no last sync time, although an earlier one succeeded. A
    // blocked sweep or a failed check keeps it.
    EXPECT_FALSE(last().lastSyncAt);
    EXPECT_EQ(serverRows("tax").size(), serverTaxes + 1);
    EXPECT_EQ(summary.pending, 1);
    ASSERT_EQ(outbox().size(), 1u);
    EXPECT_EQ(outbox().front().key, "address");
    // The refused entry stays in the outbox with its attempt counted, so a later sweep can send
    // it.
    EXPECT_EQ(outbox().front().attempts, 1);
    // The failed feed is replaced by a pull of every table it follows.
    for (const QString& key : feedTables())
        EXPECT_EQ(callsTo("/sync/pull?table=" + key), 1) << key.toStdString();
    // A notice for stock_delta leads to a feed read, yet the table is not among those pulled in
    // its place.
    EXPECT_EQ(callsTo("/sync/pull?table=stock_delta"), 0);
}

// The back end refuses the company's details for good (a member without the right): the change
// is dropped, but the sweep says so and does not count it as sent.
TEST_F(SyncCoordinatorTest, ACompanyRecordRefusedForGoodIsTheSweepsErrorNotASend) {
    ASSERT_FALSE(sweep().error);
    // The row may or may not exist already; either way the update below then finds one with ID 1.
    await(db().execute("INSERT OR IGNORE INTO \"Company\" (\"ID\") VALUES (1)"));
    await(db().execute("UPDATE \"Company\" SET \"CompanyName\" = 'Atlas' WHERE \"ID\" = 1"));
    await(company.markDirty());
    // Only the signed-in user changes. The device stays bound and the company selected, so the
    // sweep is not blocked and gets as far as the refusal.
    tokens.token = tokenOf(QStringLiteral("user-bob"));
    const SyncSummary refused = sweep();
    ASSERT_TRUE(refused.error);
    EXPECT_TRUE(refused.error->startsWith("The back end refused the company's details: "))
        << refused.error->toStdString();
    EXPECT_EQ(refused.sent, 0);
    EXPECT_EQ(last().lastError, refused.error);
    // If the refused change stayed queued, each later sweep by this member would meet the same
    // refusal.
    EXPECT_FALSE(await(company.hasPending()));
    // Nothing waits any more: the next sweep is clean.
    EXPECT_FALSE(sweep().error);
}

TEST_F(SyncCoordinatorTest, AResetCompanyEndsTheSweepAndIsAnnounced) {
    struct Case {
        const char* name;
        QJsonObject failure;
        QString lastPath;
    };
    // A reset can show itself in two ways: as a 409 with COMPANY_RESET to a push, or as a normal
    // feed answer with the wiped flag. Both must end alike.
    const std::vector<Case> cases = {
        {"push refused",
         QJsonObject{{"path", "/sync/push"},
                     {"status", 409},
                     {"json", QJsonObject{{"message", "COMPANY_RESET"}}}},
         "/sync/push"},
        {"feed wiped",
         QJsonObject{{"path", "/sync/changes"}, {"status", 200}, {"json", feedAnswer("wiped")}},
         "/sync/changes"},
    };
    // With a cursor in place the sweep begins with its push and not with a download of the whole
    // feed.
    followOnce();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetEvents.clear();
        addAddress("Rue 1", std::nullopt);
        ASSERT_TRUE(peer().clearRequests());
        ASSERT_TRUE(peer().addFailure(c.failure));
        const SyncSummary summary = sweep();
        // Meeting a reset is reported by the event and not as an error of the sweep.
        EXPECT_FALSE(summary.error);
        // Nothing after the call that met the reset: no other push, no pull, no feed.
        EXPECT_EQ(replicationCalls().last().section('?', 0, 0), c.lastPath) << calls();
        EXPECT_TRUE(eventually([this] { return !resetEvents.empty(); }));
        // Exactly one event, for the bound company. It has no epoch, as neither answer gave one.
        EXPECT_EQ(resetEvents, (std::vector<ResetSeen>{{kCompany, std::nullopt}}));
        // Clears what is left of this case's failure, so that it cannot answer a request of the
        // next one.
        ASSERT_TRUE(peer().clearFailures());
    }
}

TEST_F(SyncCoordinatorTest, ABackEndThatKeepsAskingForAFreshStartGetsOneMore) {
    seed("address", serverAddresses({"Rue A"}));
    // Times set to -1 keeps the failure in place, so the back end asks for a fresh start at each
    // feed read.
    ASSERT_TRUE(peer().addFailure(QJsonObject{
        {"path", "/sync/changes"}, {"status", 200}, {"times", -1}, {"json", feedAnswer("reset")}}));
    const SyncSummary summary = sweep();
    EXPECT_FALSE(summary.error);
    // The first download, one fresh start, then the tables by id.
    EXPECT_EQ(callsTo("/sync/changes/head"), 2) << calls();
    // Two downloads and the closing pass by id make three pulls. A sweep that obeyed each request
    // for a fresh start would not end.
    EXPECT_EQ(callsTo("/sync/pull?table=integration"), 3) << calls();
    // The row is received in several passes and must still be stored once.
    EXPECT_EQ(count(db(), "Address"), 1);
    // The reset flag asks for a new download and is not a wiped company, so no reset is announced.
    EXPECT_TRUE(resetEvents.empty());
}

TEST_F(SyncCoordinatorTest, BusRequestsAndThePeriodicTimerRunSweeps) {
    await(coordinator->start());
    // A finished sweep publishes a value that is no longer running and has its pending count set.
    const auto sweepsEnded = [this] {
        return std::count_if(published.begin(), published.end(),
                             [](const auto& p) { return !p.running && p.pending; });
    };
    bus.fireEvent(SyncRequestedEvent());
    ASSERT_TRUE(eventually([&] { return sweepsEnded() == 1; }));
    EXPECT_EQ(callsTo("/sync/changes/head"), 1);
    bus.fireEvent(ConnectivityRestoredEvent());
    ASSERT_TRUE(eventually([&] { return sweepsEnded() == 2; }));

    // Ticks go on without anyone asking.
    coordinator.reset();
    // The old coordinator is destroyed first, so it cannot answer the bus beside the new one. The
    // new one is not connected to published, so its sweeps are observed at the peer.
    coordinator = makeCoordinator({.sweepInterval = std::chrono::milliseconds(200),
                                   .pushDelay = kPushDelay,
                                   .feedDelay = kFeedDelay});
    await(coordinator->start());
    ASSERT_TRUE(peer().clearRequests());
    // Nothing is fired on the bus here, so the feed reads can only come from the timer, which is
    // due every 200 ms.
    EXPECT_TRUE(eventually([this] { return callsTo("/sync/changes") >= 2; }, 3000));
}

}  // namespace
