/*
 * Checks stamp duty at two levels: the rules in force for the whole process, which turn an amount,
 * a payment mode and a date into a duty, and the service that loads them from the company row and
 * saves them there. Both levels share the installed settings, so the base fixture resets them
 * around each test. The service tests follow a document from the table through refresh to the
 * installed rules, and a save back to the row, the sync queue and the event bus.
 */
#include "core/errors/app_exception.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "core/services/management/tax_service/stamp_duty_service_impl.h"
#include "core/services/sync_service/company_sync/company_sync.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/model_values.h"

#include <QTest>

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;

namespace {

// Two versions that give different duties for the same amount: 1 % from 2024, then 2 % from 2025
// with amounts under 1000 exempt. On 999 that is 9.99 under the first and nothing under the
// second.
StampDutySettings twoVersions() {
    return StampDutySettings(
        {StampDutyRules({.from = QDate(2024, 1, 1), .brackets = {StampDutyBracket(0, 1)}}),
         StampDutyRules({.from = QDate(2025, 1, 1),
                         .exemptBelow = Decimal(1000),
                         .minimum = Decimal(5),
                         .brackets = {StampDutyBracket(0, 2)}})});
}

// The order carries no payment mode, in spite of the name: the mode is passed separately to the
// calculation.
OrderModel cashOrder(const char* total, QDateTime date, bool noStampDuty = false) {
    return OrderModel(
        {.orderDate = std::move(date), .totalAmount = d(total), .noStampDuty = noStampDuty});
}

class StampDutyTestBase : public kordavel::test::DatabaseFixture {
  protected:
    // The installed settings outlive a test, so they are put back both before and after each one;
    // otherwise a version installed here would change duties computed by later tests.
    void SetUp() override {
        DatabaseFixture::SetUp();
        StampDuty::install(StampDutySettings::legacy());
    }
    void TearDown() override {
        StampDuty::install(StampDutySettings::legacy());
        DatabaseFixture::TearDown();
    }
};

// The process-wide rules: cash payments only, dated by the order, none for a flagged order.
TEST_F(StampDutyTestBase, TheDutyOfAPaymentFollowsTheVersionInForce) {
    struct Case {
        const char* name;
        const char* amount;
        std::optional<PaymentMode> mode;
        QDateTime at;
        bool noStampDuty;
        const char* duty;
    };
    const QDateTime now = QDateTime::currentDateTime();
    const auto day = [](int y, int m, int dd) { return QDateTime(QDate(y, m, dd), QTime(12, 0)); };
    // 100 on 10000 is 1 %. On 300000 that would be 3000, which the cap holds at 2500, and on 0.49
    // it is 0.0049, which rounds to 0.
    const Case legacy[] = {
        {"cash", "10000", PaymentMode::cash, now, false, "100"},
        {"capped", "300000", PaymentMode::cash, now, false, "2500"},
        {"rounds to nothing", "0.49", PaymentMode::cash, now, false, "0"},
        {"cheque", "10000", PaymentMode::check, now, false, "0"},
        {"card", "10000", PaymentMode::creditCard, now, false, "0"},
        {"no mode", "10000", std::nullopt, now, false, "0"},
        {"flagged order", "10000", PaymentMode::cash, now, true, "0"},
    };
    for (const Case& c : legacy)
        EXPECT_EQ(StampDuty::forOrder(cashOrder(c.amount, c.at, c.noStampDuty), c.mode), d(c.duty))
            << c.name;

    StampDuty::install(twoVersions());
    // The boundaries are inclusive: 1 January 2025 already falls under the second version, and
    // 1000 is no longer exempt and pays 2 %, 20. A date earlier than both versions uses the first
    // one instead of giving no duty.
    const Case dated[] = {
        {"last day of the first version", "999", PaymentMode::cash, day(2024, 12, 31), false,
         "9.99"},
        {"first day of the second: exempt", "999", PaymentMode::cash, day(2025, 1, 1), false, "0"},
        {"the second at its threshold", "1000", PaymentMode::cash, day(2025, 1, 1), false, "20"},
        {"before every version: the earliest", "999", PaymentMode::cash, day(2023, 6, 1), false,
         "9.99"},
        {"the second version later", "1100", PaymentMode::cash, day(2025, 6, 1), false, "22"},
    };
    for (const Case& c : dated) {
        EXPECT_EQ(StampDuty::forOrder(cashOrder(c.amount, c.at, c.noStampDuty), c.mode), d(c.duty))
            << c.name;
        // The same rule reached without an order: for an unflagged order both paths must agree.
        EXPECT_EQ(StampDuty::forMode(d(c.amount), c.mode, c.at), d(c.duty)) << c.name;
    }
    // This call takes no payment mode and gives the plain duty at that date: 1 % of 1000.
    EXPECT_EQ(StampDuty::on(d("1000"), day(2024, 5, 5)), d("10"));
    EXPECT_TRUE(StampDuty::enabledAt(day(2025, 5, 5)));

    // The version keeps its 1 % bracket but is switched off, so a cash payment of 10000 owes
    // nothing instead of 100.
    StampDuty::install(StampDutySettings({StampDutyRules(
        {.from = QDate(2024, 1, 1), .enabled = false, .brackets = {StampDutyBracket(0, 1)}})}));
    EXPECT_FALSE(StampDuty::enabledAt());
    EXPECT_EQ(StampDuty::forMode(d("10000"), PaymentMode::cash), Decimal());
}

class StampDutyServiceTest : public StampDutyTestBase {
  protected:
    void addCompany(std::optional<QString> stampDuty) {
        await(
            db().execute("INSERT INTO \"Company\" (\"ID\", \"CompanyName\", \"Stamp_duty\") "
                         "VALUES (1, 'Sarl Atlas', ?)",
                         std::move(stampDuty)));
    }
    qint64 queued() {
        return await(db().select("SELECT count(*) AS n FROM \"SyncOutbox\" WHERE \"SyncKey\" = "
                                 "'company'"))
            .value(0)
            .value("n")
            .toLongLong();
    }
    // Counts logged statements by the beginning of their text, so rewording that query in the
    // service changes the count. A test that counts reads must not run the same select itself.
    qint64 reads() const { return log.filter(QStringLiteral("SELECT \"Stamp_duty\"")).size(); }
    // The subscription is kept in a member so that it lasts for the whole test; the tables named
    // by each event are collected in order of arrival.
    void listen() {
        _events = bus.on<DataChangedEvent>(
            [this](const DataChangedEvent& event) { changes.append(event.tables()); });
    }

    // Members are destroyed in reverse order, so the bus, declared first, outlives the service and
    // the subscription that use it.
    BusServiceImpl bus;
    CompanySync companySync{service};
    StampDutyServiceImpl stampDuty{service, bus, companySync};
    QList<QSet<QString>> changes;

  private:
    BusSubscription _events;
};

// What refresh installs: the stored document, or the legacy settings for no row, no document or
// an unreadable one; a failed read keeps what is in force.
TEST_F(StampDutyServiceTest, RefreshInstallsTheStoredSettings) {
    EXPECT_EQ(await(stampDuty.refresh()), StampDutySettings::legacy());

    addCompany(twoVersions().toJsonString());
    EXPECT_EQ(await(stampDuty.refresh()), twoVersions());
    EXPECT_EQ(StampDuty::settings(), twoVersions());

    // The table cannot be read: no failure, the settings stay.
    await(db().execute("ALTER TABLE \"Company\" RENAME TO \"CompanyAside\""));
    EXPECT_EQ(await(stampDuty.refresh()), twoVersions());
    await(db().execute("ALTER TABLE \"CompanyAside\" RENAME TO \"Company\""));

    // Documents of the wrong shape: a list at the top, no version at all, or a text where a true
    // or false is expected. None may be applied in part.
    for (const char* stored : {"", "[]", "{\"versions\": []}",
                               "{\"versions\": [{\"enabled\": "
                               "\"yes\"}]}"}) {
        await(
            db().execute("UPDATE \"Company\" SET \"Stamp_duty\" = ?", QString::fromLatin1(stored)));
        // Other settings are installed before every pass, so that getting the legacy ones shows
        // that refresh replaced them and not that they were left over.
        StampDuty::install(twoVersions());
        EXPECT_EQ(await(stampDuty.refresh()), StampDutySettings::legacy()) << stored;
    }
    await(db().execute("UPDATE \"Company\" SET \"Stamp_duty\" = NULL"));
    StampDuty::install(twoVersions());
    EXPECT_EQ(await(stampDuty.refresh()), StampDutySettings::legacy());
}

// Saved: the row holds the document, the settings are in force, the company is queued once and
// "company" is announced after the commit. Without a company row nothing of this happens.
TEST_F(StampDutyServiceTest, SaveStoresInstallsQueuesAndAnnounces) {
    listen();
    try {
        await(stampDuty.save(twoVersions()));
        ADD_FAILURE() << "saved without a company row";
    } catch (const AppException& error) {
        EXPECT_EQ(error.message(), "Failed to save stamp duty: no company row");
    }
    // Lets pending events be delivered, so that an announcement made by mistake would be seen by
    // the check below.
    QCoreApplication::processEvents();
    EXPECT_EQ(StampDuty::settings(), StampDutySettings::legacy());
    EXPECT_EQ(queued(), 0);
    EXPECT_TRUE(changes.isEmpty());

    addCompany(std::nullopt);
    await(stampDuty.save(twoVersions()));
    EXPECT_EQ(StampDuty::settings(), twoVersions());
    const QString stored = await(db().select("SELECT \"Stamp_duty\" FROM \"Company\""))
                               .value(0)
                               .value("Stamp_duty")
                               .toString();
    // The row holds the very text the settings produce, and parsing it gives equal settings back.
    EXPECT_EQ(stored, twoVersions().toJsonString());
    EXPECT_EQ(StampDutySettings::parse(stored), twoVersions());
    // Decimals are written as JSON texts, not numbers, which keeps them exact.
    EXPECT_TRUE(stored.contains(R"("exempt_below":"1000")")) << stored.toStdString();
    // Saving touches its own column and leaves the rest of the row alone.
    EXPECT_EQ(await(db().select("SELECT \"CompanyName\" FROM \"Company\""))
                  .value(0)
                  .value("CompanyName")
                  .toString(),
              "Sarl Atlas");
    await(stampDuty.save(StampDutySettings::legacy()));
    // Two saves, one queue entry: the company is not queued again while it is already waiting.
    EXPECT_EQ(queued(), 1);
    // One announcement for each save. They arrive through the event loop, hence the wait, and the
    // assertion stops the test before the list is indexed too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() == 2; }, 5000));
    EXPECT_EQ(changes[0], QSet<QString>{"company"});
}

// Started twice, the service listens once; it reloads on every change that names "company".
TEST_F(StampDutyServiceTest, StartListensOnceForCompanyChanges) {
    addCompany(std::nullopt);
    await(stampDuty.start());
    await(stampDuty.start());
    // Each start reads the settings once, even the second, which adds no subscription.
    EXPECT_EQ(reads(), 2);

    // Written by SQL, past the service, so nothing is announced and the new document is picked up
    // only through the events fired below.
    await(db().execute("UPDATE \"Company\" SET \"Stamp_duty\" = ?", twoVersions().toJsonString()));
    bus.fireEvent(DataChangedEvent({"product"}));
    bus.fireEvent(DataChangedEvent({"product", "company"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return StampDuty::settings() == twoVersions(); }, 5000));
    // A second subscription's reload would have been sent with the first: statements run in order.
    await(db().select("SELECT 1"));
    // The two reads of the starts and one reload. A fourth would mean a double subscription or a
    // reload for the event that names only "product".
    EXPECT_EQ(reads(), 3);
}

}  // namespace
