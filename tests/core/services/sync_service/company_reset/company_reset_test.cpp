/*
 * Checks how a device erases its local company data, whether the wipe is asked for directly,
 * follows a reset sent to the back end, or is announced by a CompanyResetEvent. A wipe first
 * leaves a .bak copy of the database, then empties the tables and reports itself on the bus. The
 * tests judge it from outside: by the address rows left, the .bak files, the logged bus events and
 * the requests the local back end received. Announcements are handled asynchronously, so tests
 * wait on resetsHandled before they look at the outcome.
 */
#include "core/services/auth/auth_exception.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/company_reset_event.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/sync_service/company_reset/company_reset_service_impl.h"
#include "core/services/sync_service/device_binding/device_binding.h"
#include "core/services/sync_service/realtime/realtime_sync_service.h"
#include "tests/core/services/sync_service/triggers/bus_event_log.h"
#include "tests/support/auth_session.h"
#include "tests/support/database_log_capture.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace kordavel {
namespace {

using ResetLogCapture = test::DatabaseLogCapture;

// Rows of a table in a database file other than the open one, read with SQLite itself.
qint64 rowsInFile(const QString& path, const char* table) {
    sqlite3* file = nullptr;
    // Stays -1 when the file cannot be opened or the query fails, which keeps a bad copy apart
    // from an empty table, whose count is 0.
    qint64 n = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &file, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // A table name cannot be a bound parameter in SQLite, so it is put into the text as a
        // quoted identifier.
        const QByteArray sql = QByteArray("SELECT count(*) FROM \"") + table + "\"";
        if (sqlite3_prepare_v2(file, sql.constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        // The statement has to be finalized before the close, which otherwise reports the
        // connection as busy. Both calls accept null, so the failure paths come through here as
        // well.
        sqlite3_finalize(st);
    }
    sqlite3_close(file);
    return n;
}

// Alice signed in against the local back end (owner of company 1), the device's real database
// with one address of hers, and the reset service over the registered services.
class CompanyResetTest : public ::testing::Test {
  protected:
    // Leaves one address row, so later counts read 1 for kept and 0 for wiped. Requests are
    // cleared last, so that those made while signing in are not counted by the tests.
    void SetUp() override {
        ASSERT_TRUE(session.start());
        session.signIn(test::BackendPeer::alice());
        test::await(context().init());
        context().setSelectedCompanyId(1);
        test::await(db().insert("INSERT INTO \"Address\" (\"Address1\") VALUES ('Rue A')"));
        reset = std::make_unique<CompanyResetServiceImpl>(session.bus(), database(), context(),
                                                          *session.auth);
        reset->start();
        ASSERT_TRUE(session.peer.clearRequests());
    }
    // The reset service was built on the session's bus, database, context and auth, so it is
    // dropped here while the session still exists.
    void TearDown() override {
        test::settleDetached();
        locator<RealtimeSyncService>().disconnect();
        reset.reset();
    }

    CurrentContextService& context() { return locator<CurrentContextService>(); }
    DatabaseService& database() { return locator<DatabaseService>(); }
    AppDatabase& db() { return database().database(); }

    qint64 addresses() {
        return test::await(db().select("SELECT count(*) AS n FROM \"Address\""))
            .first()["n"]
            .toLongLong();
    }
    // Lists the database copies that wipes have left in the app folder. Nothing in these tests
    // deletes them, so within one test the count grows by one per wipe.
    QStringList copies() {
        QStringList paths;
        for (const QFileInfo& f :
             QDir(session.appSupport.path()).entryInfoList({QStringLiteral("*.bak")}, QDir::Files))
            paths << f.absoluteFilePath();
        return paths;
    }
    // Binds the device to a company and stores its change cursor; nullopt gives a bound device
    // that has no cursor yet.
    void bindTo(qint64 company, std::optional<QString> cursor) {
        DeviceBinding binding(database());
        test::await(binding.bind(company));
        test::await(binding.saveChangeCursor(cursor));
    }
    int requestsTo(const QString& path) {
        int n = 0;
        for (const QJsonValue& entry : session.peer.requests())
            if (entry["path"].toString() == path) ++n;
        return n;
    }

    test::AuthSession session;
    std::unique_ptr<CompanyResetServiceImpl> reset;
};

// Local data survives an announcement when the device is unbound, is bound to another company, or
// has a cursor whose epoch is at least the announced one. In doubt, with no epoch announced or
// none readable in the cursor, it is wiped.
TEST_F(CompanyResetTest, AnAnnouncedResetWipesOnlyDataOlderThanIt) {
    struct Case {
        const char* name;
        std::optional<qint64> bound;
        std::optional<QString> cursor;
        qint64 company;
        std::optional<qint64> epoch;
        bool wiped;
    };
    // The epoch is the part of the cursor before the first colon. Against an announced epoch 4,
    // "4:10:t" and "5:1:t" are kept, while "3:10:t" is wiped. "9:10:t" is wiped as well, because
    // that announcement carries no epoch to compare with.
    const Case cases[] = {
        {"data of that epoch already", 7, QStringLiteral("4:10:t"), 7, 4, false},
        {"data of a later epoch", 7, QStringLiteral("5:1:t"), 7, 4, false},
        {"another company", 7, QStringLiteral("3:10:t"), 8, 4, false},
        {"an unbound device", std::nullopt, std::nullopt, 7, std::nullopt, false},
        {"data of an older epoch", 7, QStringLiteral("3:10:t"), 7, 4, true},
        {"no epoch announced", 7, QStringLiteral("9:10:t"), 7, std::nullopt, true},
        {"no cursor yet", 7, std::nullopt, 7, 4, true},
        {"a cursor whose epoch does not read", 7, QStringLiteral("x:10:t"), 7, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same state whatever the last one did. Without clearing
        // SyncState, the unbound case, which skips bindTo, would still be bound to company 7.
        test::await(db().execute("DELETE FROM \"SyncState\""));
        test::await(db().execute("DELETE FROM \"Address\""));
        test::await(db().insert("INSERT INTO \"Address\" (\"Address1\") VALUES ('Rue A')"));
        if (c.bound) bindTo(*c.bound, c.cursor);
        // The counter also rises for announcements that wipe nothing, so waiting for it proves
        // that a kept row was considered and not merely looked at too early. It is read before the
        // event is fired, so the increase cannot be missed.
        const int handled = reset->resetsHandled();
        test::SyncEventLog events(session.bus());
        session.bus().fireEvent(CompanyResetEvent(c.company, c.epoch));
        ASSERT_TRUE(test::spinUntil([&] { return reset->resetsHandled() == handled + 1; }));
        EXPECT_EQ(addresses(), c.wiped ? 0 : 1);
        // contains compares whole entries: an announced wipe is logged as "wiped", one asked for
        // on this device as "wiped this device".
        EXPECT_EQ(events.lines.contains("wiped"), c.wiped);
    }
}

TEST_F(CompanyResetTest, AWipeCopiesTheFileAsideLogsWhereAndStartsTheDeviceAfresh) {
    bindTo(1, QStringLiteral("1:4:t"));
    const QString deviceBefore = test::await(DeviceBinding(database()).deviceId());
    test::SyncEventLog events(session.bus());
    ResetLogCapture log;

    test::await(reset->wipeLocalData(true));

    EXPECT_EQ(addresses(), 0);
    ASSERT_EQ(copies().size(), 1);
    const QString copy = copies().first();
    // The copy still has the row that the open database has lost, so it was taken before the
    // erasing.
    EXPECT_EQ(rowsInFile(copy, "Address"), 1);
    EXPECT_TRUE(log.captured().join('\n').contains(copy))
        << log.captured().join('\n').toStdString();
    DeviceBinding binding(database());
    EXPECT_EQ(test::await(binding.boundCompanyId()), std::nullopt);
    // The wiped device gets a new id besides losing its binding and its selected company.
    EXPECT_NE(test::await(binding.deviceId()), deviceBefore);
    EXPECT_EQ(context().selectedCompanyId(), std::nullopt);
    ASSERT_TRUE(test::spinUntil([&] { return !events.lines.isEmpty(); }));
    EXPECT_EQ(events.lines, QStringList({"wiped this device"}));
}

TEST_F(CompanyResetTest, WipesAskedTogetherShareOneReset) {
    test::SyncEventLog events(session.bus());
    // The service comes in as a parameter and not as a capture, so the coroutine does not depend
    // on the lambda object staying alive.
    test::await([](CompanyResetServiceImpl& service) -> QCoro::Task<void> {
        // A QCoro task starts running when it is called, so both wipes are under way before the
        // first co_await.
        QCoro::Task<void> first = service.wipeLocalData(true);
        QCoro::Task<void> second = service.wipeLocalData(false);
        co_await first;
        co_await second;
    }(*reset));
    EXPECT_EQ(copies().size(), 1);
    // A marker event: once it is here, every wipe's event is too.
    session.bus().fireEvent(SyncRequestedEvent());
    ASSERT_TRUE(test::spinUntil([&] { return events.lines.contains("sync"); }));
    EXPECT_EQ(events.lines, QStringList({"wiped this device", "sync"}));
    // Once ended, the next call wipes again.
    test::await(reset->wipeLocalData(false));
    // The database was already empty, yet the wipe still makes its own copy, which brings the
    // total to two.
    EXPECT_EQ(copies().size(), 2);
}

TEST_F(CompanyResetTest, AResetAsksTheBackEndThenWipesOnce) {
    bindTo(1, QStringLiteral("1:4:t"));
    // Connected, the device also hears the reset it asked for.
    test::await(locator<RealtimeSyncService>().connect());
    ASSERT_TRUE(test::spinUntil([] { return locator<RealtimeSyncService>().isConnected(); }));
    test::SyncEventLog events(session.bus());

    test::await(reset->resetCompany());

    EXPECT_EQ(requestsTo("/companies/1/reset"), 1);
    EXPECT_EQ(addresses(), 0);
    EXPECT_EQ(copies().size(), 1);
    // The device's own announcement counts as handled but must not wipe again, so the copies are
    // counted once more after it.
    ASSERT_TRUE(test::spinUntil([&] { return reset->resetsHandled() == 1; }));
    // filter matches substrings, so it would also catch a plain "wiped" from the announcement; a
    // single entry means a single wipe.
    EXPECT_EQ(events.lines.filter("wiped"), QStringList({"wiped this device"}));
    EXPECT_EQ(copies().size(), 1);
}

TEST_F(CompanyResetTest, ARefusedResetErasesNothing) {
    bindTo(1, QStringLiteral("1:4:t"));
    // The failure is used up by one request, which lets the second attempt below reach the back
    // end.
    ASSERT_TRUE(session.peer.addFailure(
        {{"path", "/companies/1/reset"}, {"method", "POST"}, {"status", 503}}));
    // Stays empty if nothing is thrown, and the prefix check below then fails.
    QString failure;
    try {
        test::await(reset->resetCompany());
    } catch (const AuthException& error) {
        failure = error.message();
    }
    EXPECT_TRUE(failure.startsWith("Could not reset the company")) << failure.toStdString();
    EXPECT_TRUE(failure.contains("503")) << failure.toStdString();
    // The back end is asked before anything local is touched, so a refusal leaves the row and the
    // binding in place and makes no copy.
    EXPECT_EQ(addresses(), 1);
    EXPECT_TRUE(copies().isEmpty());
    EXPECT_EQ(test::await(DeviceBinding(database()).boundCompanyId()), 1);
    // A later attempt that goes through wipes.
    test::await(reset->resetCompany());
    EXPECT_EQ(addresses(), 0);
}

TEST_F(CompanyResetTest, AnUnboundOrSignedOutDeviceOnlyWipesItsOwnData) {
    test::await(reset->resetCompany());
    EXPECT_EQ(requestsTo("/companies/1/reset"), 0);
    EXPECT_EQ(addresses(), 0);

    // Bound again but signed out, the device still sends no reset request.
    bindTo(1, std::nullopt);
    test::await(session.auth->logout());
    ASSERT_TRUE(session.peer.clearRequests());
    test::await(reset->resetCompany());
    EXPECT_EQ(requestsTo("/companies/1/reset"), 0);
    // The table was already empty before the second wipe, so the second copy is what shows that it
    // ran.
    EXPECT_EQ(copies().size(), 2);
}

TEST_F(CompanyResetTest, AResetMadeElsewhereReachesTheDeviceThroughTheRealtimeChannel) {
    bindTo(1, QStringLiteral("1:4:t"));
    // The channel must be open before the reset is requested, since the announcement is what this
    // test waits for.
    test::await(locator<RealtimeSyncService>().connect());
    ASSERT_TRUE(test::spinUntil([] { return locator<RealtimeSyncService>().isConnected(); }));
    test::SyncEventLog events(session.bus());

    // Another device of the owner resets the company: the back end raises the epoch and tells
    // every member.
    const test::PeerReply answer = session.peer.request(
        "POST", session.peer.url("/companies/1/reset"), {},
        {{"Authorization", "Bearer " + session.auth->accessToken().value_or("").toUtf8()}});
    // The request went straight to the back end, past this device's reset service, so only the
    // announcement can cause the wipe checked below.
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();

    ASSERT_TRUE(test::spinUntil([&] { return reset->resetsHandled() == 1; }));
    EXPECT_EQ(addresses(), 0);
    EXPECT_EQ(copies().size(), 1);
    // The entry is the plain "wiped", because this device did not ask for the reset itself.
    EXPECT_EQ(events.lines.filter("wiped"), QStringList({"wiped"}));
}

}  // namespace
}  // namespace kordavel
