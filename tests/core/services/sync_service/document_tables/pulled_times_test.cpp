/*
 * Applies pulled JSON records to a device and reads the stored text back with plain SQL, pinning
 * the exact form in which time columns are written. One test runs a list of cases over six tables;
 * the other starts from a row the device already holds. Both find the table's sync configuration
 * through config(), apply the record with applyOn() and read the result with storedOn(). The
 * column cipher and the time zone are shared state, so the fixture sets them around each test and
 * puts them back.
 */
#include "core/services/database/secret/column_cipher.h"
#include "core/services/database/secret/in_memory_column_key_store.h"
#include "core/services/sync_service/tables/core_sync_configs.h"
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "core/services/sync_service/tables/sync_tables.h"
#include "tests/core/services/sync_service/document_tables/document_sync_fixture.h"
#include "tests/support/time_zone.h"

#include <ctime>

namespace kordavel {
namespace {

// Pulled times are stored in the one form, the UTC instant ending in "Z", whichever form the
// back end or another device sent: an offset, "Z", a local wall-clock time or no zone at all.
class PulledTimesTest : public test::DocumentSyncFixture {
  protected:
    void SetUp() override {
        test::DocumentSyncFixture::SetUp();
        // The cipher is installed globally, so it goes in once the base fixture is ready and comes
        // out in TearDown before the base is taken down.
        ColumnCipher::install(std::make_shared<InMemoryColumnKeyStore>());
    }
    void TearDown() override {
        ColumnCipher::install(nullptr);
        test::DocumentSyncFixture::TearDown();
    }
    static const SyncTableConfig& config(const QString& syncKey) {
        const SyncTableConfig* found = configForSyncKey(syncKey);
        // An unknown key fails with its name in the message instead of a null dereference at the
        // return.
        if (!found) throw AppException("not registered: " + syncKey);
        return *found;
    }
    QString storedOn(const QString& sqlTable, const QString& column, const QString& where) {
        // Table, column and condition are pasted into the text because SQL parameters can stand
        // only for values. The first row is read, so the condition must pick out the one wanted.
        return test::await(deviceB().select(QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE %3")
                                                .arg(column, sqlTable, where)))
            .value(0)
            .at(0)
            .toString();
    }

  private:
    // Set before the fixture's SetUp and put back after its TearDown.
    test::ScopedTimeZone _algiers{"Africa/Algiers"};
};

TEST_F(PulledTimesTest, EveryPulledTimeIsStoredAsItsUtcInstant) {
    struct Case {
        const char* what;
        const char* syncKey;
        const char* sqlTable;
        const char* record;
        const char* column;
        const char* stored;
    };
    // Algiers is one hour ahead of UTC with no summer time, so 14:05 on the wall becomes 13:05Z,
    // while the coupon's zoneless time already counts as UTC and keeps its 08:30. The invoice case
    // crosses midnight and a month end: 00:30+01:00 on 1 March is 23:30Z on 28 February.
    const Case cases[] = {
        {"an order's date with an offset", "order", "Order",
         R"({"id":9101,"order_state":"draft","order_date":"2025-03-01T15:05:00+01:00"})",
         "Order_date", "2025-03-01T14:05:00.000Z"},
        {"an invoice's date with an offset and no seconds", "invoice", "Invoice",
         R"({"id":9102,"payment_term":"immediat","payment_mode":"cash","invoice_state":"draft","invoice_date":"2025-03-01T00:30+01:00"})",
         "Invoice_date", "2025-02-28T23:30:00.000Z"},
        {"a payment's date in UTC", "payment", "Payment",
         R"({"id":9103,"state":"draft","payment_mode":"cash","payment_date":"2025-03-03T10:30:00.000Z"})",
         "Payment_date", "2025-03-03T10:30:00.000Z"},
        {"an entry's local wall-clock time", "account_move", "AccountMove",
         R"({"id":9104,"reference":"OD-9","journal":"DIV","creation_time":"2024-03-01T14:05:00.000"})",
         "creationTime", "2024-03-01T13:05:00.000Z"},
        {"a coupon's UTC time without zone", "coupon", "Coupon",
         R"({"id":9105,"code":"ETE25","created_at":"2025-03-01T08:30:00"})", "CreatedAt",
         "2025-03-01T08:30:00.000Z"},
        {"a drawer movement's time with an offset", "cash_movement", "cash_movements",
         R"({"id":9106,"uuid":"m-9106","reference":"M1","register_id":"r","session_id":"s","user_id":"u","kind":"manualIn","direction":"inflow","amount":1000,"payment_mode":"cash","status":"valid","created_at":"2025-03-01T09:00:00.000+01:00"})",
         "created_at", "2025-03-01T08:00:00.000Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        applyOn(deviceB(), config(QString::fromLatin1(c.syncKey)), QString::fromUtf8(c.record));
        // The server's id is taken from the record itself, because the stored row is looked up by
        // Remote_ID and not by its local ID.
        const QString id =
            QString::number(QJsonDocument::fromJson(c.record).object().value("id").toInteger());
        EXPECT_EQ(storedOn(c.sqlTable, c.column, QStringLiteral("\"Remote_ID\" = '%1'").arg(id))
                      .toStdString(),
                  c.stored);
    }
}

// A drawer movement written here before in the older form comes back from the back end as the
// same instant in another form: its text stays, and the frozen movement does not refuse it.
TEST_F(PulledTimesTest, AMovementWrittenInTheOlderFormKeepsItsTextWhenItComesBack) {
    // Written straight into the table, not through a pull, with the Remote_ID and uuid of the
    // record applied below so that the pull meets this row.
    test::await(deviceB().execute(
        "INSERT INTO cash_movements (uuid, Remote_ID, reference, register_id, session_id, "
        "user_id, kind, direction, amount, payment_mode, status, created_at) VALUES ('m-1', "
        "'9201', 'M1', 'r', 's', 'u', 'manualIn', 'inflow', 1000, 'cash', 'valid', "
        "'2025-03-01T10:00:00.000 +01:00')"));
    applyOn(
        deviceB(), config("cash_movement"),
        QStringLiteral(
            R"({"id":9201,"uuid":"m-1","reference":"M1","register_id":"r","session_id":"s","user_id":"u","kind":"manualIn","direction":"inflow","amount":1000,"payment_mode":"cash","status":"valid","created_at":"2025-03-01T09:00:00.000Z"})"));
    // 10:00 +01:00 and 09:00Z are one instant, so the text that was there first must remain.
    EXPECT_EQ(storedOn("cash_movements", "created_at", "uuid = 'm-1'").toStdString(),
              "2025-03-01T10:00:00.000 +01:00");
}

}  // namespace
}  // namespace kordavel
