/*
 * Applies server records to rows that device B already has and checks, column by column, whether
 * the old value is replaced, cleared or kept. Most tests first plant a row with a known server id,
 * then apply a record with the same id and read the row back. The answer depends on the column: an
 * absent plain value is usually cleared, a reference to something B does not have keeps the old
 * link, and some partner columns keep their value unless a usable one arrives. Parent rows come
 * from the fixture, whose local ids differ in role from the server ids used in the records.
 */
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "core/services/sync_service/tables/sync_wire.h"
#include "tests/core/services/sync_service/document_tables/document_sync_fixture.h"

namespace kordavel {
namespace {

// Pulled updates of rows that device B already holds: what the update replaces, and what it
// keeps.
using DocumentPullMergeTest = test::DocumentSyncFixture;

TEST_F(DocumentPullMergeTest, AnUnknownServerReferenceKeepsTheLinkTheRowHas) {
    test::await(deviceB().execute(
        "INSERT INTO \"Order\" (\"Remote_ID\", \"Order_state\", \"Partner_ID\", "
        "\"Invoice_address_ID\", \"Foreign_currency\", \"Exchange_rate\") VALUES ('7001', "
        "'draft', ?, ?, 'EUR', '148.5')",
        worldB.partner, worldB.address));
    applyOn(deviceB(), orderSyncConfig(),
            R"({"id":7001,"order_state":"confirmed","partner_id":999,"invoice_address_id":null})");
    const SqlRow row = rowByRemoteId(deviceB(), "Order", "7001");
    EXPECT_EQ(row["Order_state"].toString(), "confirmed");
    EXPECT_EQ(row["Partner_ID"].toLongLong(), worldB.partner);  // 999 is not here: kept
    EXPECT_TRUE(row["Invoice_address_ID"].isNull());            // null from the server: cleared
    // Columns that do not travel stay as they are.
    EXPECT_EQ(row["Foreign_currency"].toString(), "EUR");
    EXPECT_EQ(row["Exchange_rate"].toString(), "148.5");
    // The planted row is already counted here, so a record stored as a second row would give 5.
    EXPECT_EQ(countOf(deviceB(), "Order"), 4);
}

TEST_F(DocumentPullMergeTest, AKeyMissingFromTheRecordClearsItsColumn) {
    test::await(deviceB().execute(
        "INSERT INTO \"Order_line\" (\"Remote_ID\", \"Order_ID\", \"Product_ID\", "
        "\"Description\", \"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\", "
        "\"Delivred_Quantity\", \"Invoiced_Quantity\", \"Cancelled_quantity\") VALUES ('7002', "
        "?, ?, 'old', '5', '10', '1', '9', '1', '2', '3')",
        worldB.order, worldB.product));
    // Only the id and the two parents are sent, so every other planted value tests what absence
    // does.
    applyOn(deviceB(), orderLineSyncConfig(), R"({"id":7002,"order_id":701,"product_id":301})");
    const SqlRow row = rowByRemoteId(deviceB(), "Order_line", "7002");
    EXPECT_TRUE(row["Delivred_Quantity"].isNull());
    EXPECT_TRUE(row["Invoiced_Quantity"].isNull());
    EXPECT_TRUE(row["Cancelled_quantity"].isNull());
    // Clearing does not mean null for every column: the description becomes empty text, and the
    // discount goes from 5 to 0.
    EXPECT_EQ(row["Description"].toString(), "");
    EXPECT_EQ(row["Discount"].toString(), "0");
}

TEST_F(DocumentPullMergeTest, ALineThatCannotBeStoredLeavesTheLocalLineAlone) {
    test::await(deviceB().execute(
        "INSERT INTO \"Quote_line\" (\"Remote_ID\", \"Quote_ID\", \"Product_ID\", "
        "\"Description\", \"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES "
        "('7003', ?, ?, 'kept', '0', '1', '0', '1')",
        worldB.quote, worldB.product));
    // Two kinds of unusable line: one names no product and is passed over without an error, the
    // other names product 999, which B does not have, and throws. The description "new" is written
    // in neither case.
    applyOn(deviceB(), quoteLineSyncConfig(), R"({"id":7003,"quote_id":871,"description":"new"})");
    EXPECT_THROW(applyOn(deviceB(), quoteLineSyncConfig(),
                         R"({"id":7003,"quote_id":871,"product_id":999,"description":"new"})"),
                 SyncParentMissingError);
    EXPECT_EQ(rowByRemoteId(deviceB(), "Quote_line", "7003")["Description"].toString(), "kept");
}

TEST_F(DocumentPullMergeTest, APulledPartnerIsMergedWithTheOneItUpdates) {
    // Addresses holds local ids joined by commas, whereas the records carry server ids, so each
    // one has to be translated before it is stored.
    test::await(deviceB().execute(
        "INSERT INTO \"Partner\" (\"Remote_ID\", \"CompanyName\", \"Email\", \"LogoId\", "
        "\"ListBankInfo\", \"Default_Address_ID\", \"Addresses\", \"Company_legal\") VALUES "
        "('7004', 'Old', 'old@x.dz', 'logo-1', '[]', ?, ?, 'spa')",
        worldB.address, QString("%1,%2").arg(worldB.address).arg(worldB.address2)));
    // Three ways of giving nothing usable: keys left out, values that B cannot resolve or accept,
    // and nulls. All must leave the row in the same state, so one planted row serves the whole
    // loop.
    const struct {
        const char* what;
        const char* record;
    } updates[] = {
        {"nothing said", R"({"id":7004,"company_name":"New"})"},
        {"unknown or null values",
         R"({"id":7004,"company_name":"New","default_address_id":999,"addresses":[999],"company_legal":"sas"})"},
        {"nulls",
         R"({"id":7004,"company_name":"New","default_address_id":null,"addresses":null,"company_legal":null})"},
    };
    for (const auto& update : updates) {
        SCOPED_TRACE(update.what);
        applyOn(deviceB(), partnerSyncConfig(), update.record);
        const SqlRow row = rowByRemoteId(deviceB(), "Partner", "7004");
        EXPECT_EQ(row["CompanyName"].toString(), "New");
        EXPECT_TRUE(row["Email"].isNull());  // a text key missing from the record clears it
        // Unlike the order's invoice address above, an explicit null does not clear this link.
        EXPECT_EQ(row["Default_Address_ID"].toLongLong(), worldB.address);
        EXPECT_EQ(row["Addresses"].toString(),
                  QString("%1,%2").arg(worldB.address).arg(worldB.address2));
        EXPECT_EQ(row["Company_legal"].toString(), "spa");
        EXPECT_EQ(row["LogoId"].toString(), "logo-1");
        EXPECT_EQ(row["ListBankInfo"].toString(), "[]");
    }
    // Here the values are usable: server id 602 stands for worldB.address2. The list is replaced
    // and not extended, so two ids become one.
    applyOn(deviceB(), partnerSyncConfig(),
            R"({"id":7004,"default_address_id":602,"addresses":[602],"company_legal":"eurl"})");
    const SqlRow row = rowByRemoteId(deviceB(), "Partner", "7004");
    EXPECT_EQ(row["Default_Address_ID"].toLongLong(), worldB.address2);
    EXPECT_EQ(row["Addresses"].toString(), QString::number(worldB.address2));
    EXPECT_EQ(row["Company_legal"].toString(), "eurl");
}

TEST_F(DocumentPullMergeTest, APulledRecordIsUpdatedInPlaceUnderItsServerId) {
    applyOn(deviceB(), deliverySyncConfig(), R"({"id":7005,"state":"draft","weight":"2"})");
    const qint64 id = rowByRemoteId(deviceB(), "Delivery", "7005")["ID"].toLongLong();
    // The second record leaves out the weight, so the 2 stored by the first is cleared while the
    // local ID stays the same.
    applyOn(deviceB(), deliverySyncConfig(), R"({"id":7005,"state":"done"})");
    const SqlRow row = rowByRemoteId(deviceB(), "Delivery", "7005");
    EXPECT_EQ(row["ID"].toLongLong(), id);
    EXPECT_EQ(row["state"].toString(), "done");
    EXPECT_TRUE(row["Weight"].isNull());
}

TEST_F(DocumentPullMergeTest, ACouponWithoutCreationTimeIsCreatedNow) {
    // The window is one second wider on each side, so a creation time stored with less precision
    // than the clock still fits.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    applyOn(deviceB(), couponSyncConfig(), R"({"id":7006,"name":"n"})");
    const QDateTime created =
        sql::parseDateTime(rowByRemoteId(deviceB(), "Coupon", "7006")["CreatedAt"].toString());
    EXPECT_GE(created, before);
    EXPECT_LE(created, QDateTime::currentDateTimeUtc().addSecs(1));
}

}  // namespace
}  // namespace kordavel
