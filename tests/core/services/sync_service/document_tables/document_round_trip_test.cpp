/*
 * Sends one row for each case from device A to device B and checks that nothing is lost or changed
 * on the way. The row is written on A as SQL, turned into its record, compared with an expected
 * record kept in a file, applied on B and read back there. B then has to produce the same record
 * from its own row, and the two rows are compared column by column. The record comparison covers
 * the columns with local ids, which may differ between devices; the column comparison covers the
 * other values as stored.
 */
#include "core/services/database/tables/table_support.h"
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "tests/core/services/sync_service/document_tables/document_sync_fixture.h"

#include <functional>

namespace kordavel {
namespace {

using DocumentRoundTripTest = test::DocumentSyncFixture;

// One row of device A, written as SQL whose ":name" marks stand for the local ids of the world's
// rows on device A.
struct RoundTripCase {
    const char* syncKey;  // also the name of the expected record's file
    const SyncTableConfig& (*config)();
    const char* sqlTable;
    // Sets Remote_ID in each case, since the row on device B is found by it; the numbers 9001 to
    // 9013 are apart from the server ids of the fixture's world.
    const char* insert;
    // Columns that hold local ids (or lists of them), or that never travel: compared through
    // the record only.
    QStringList notCompared;
};

// The rows refer to the world's rows and not to each other, so a case does not depend on those
// before it. A row that points into its own table, such as the invoice with an Origin_invoice_ID,
// names the world's invoice too.
const QList<RoundTripCase>& roundTripCases() {
    // The marks are replaced as plain text before the SQL is run, so they also work inside quotes:
    // with moves 1 and 2 on device A, ':move,:move2' becomes the list '1,2', where a bound
    // parameter would not be seen. The quote line has a null Quantity and an empty Tax_ids, and
    // the two have to stay different on device B.
    static const QList<RoundTripCase> cases = {
        {"order",
         &orderSyncConfig,
         "Order",
         "INSERT INTO \"Order\" (\"Remote_ID\", \"Order_ref\", \"Partner_ID\", \"Order_date\", "
         "\"Invoice_address_ID\", \"Delivery_address_ID\", \"CurrencySymbol\", \"Discount\", "
         "\"Total_amount\", \"Total_tax\", \"Total_HT\", \"Payment_term\", \"Payment_mode\", "
         "\"Order_state\", \"OrderType\", \"No_stamp_duty\") VALUES ('9001', 'CMD/7/2025', "
         ":partner, '2025-03-01T14:05:00.000Z', :address, :address2, 'DA', '2.5', '1200', "
         "'190.05', '1009.95', 'delayed', 'creditCard', 'confirmed', 'sell', 1)",
         {"Partner_ID", "Invoice_address_ID", "Delivery_address_ID"}},
        {"invoice",
         &invoiceSyncConfig,
         "Invoice",
         "INSERT INTO \"Invoice\" (\"Remote_ID\", \"Invoice_ref\", \"Partner_ID\", \"Order_ID\", "
         "\"Invoice_date\", \"CurrencySymbol\", \"Discount\", \"AccountMove_IDs\", "
         "\"Payment_term\", \"Payment_mode\", \"Invoice_state\", \"Kind\", \"Origin_invoice_ID\", "
         "\"Origin_ticket_ID\") VALUES ('9002', 'FAC/3/2025', :partner, :order, "
         "'2025-03-02T09:00:00.000Z', 'DA', '0', ':move,:move2', 'immediat', 'cash', "
         "'partiallyPaid', 'creditNote', :invoice, :ticket)",
         {"Partner_ID", "Order_ID", "AccountMove_IDs", "Origin_invoice_ID", "Origin_ticket_ID"}},
        {"payment",
         &paymentSyncConfig,
         "Payment",
         "INSERT INTO \"Payment\" (\"Remote_ID\", \"amount_payment\", \"transaction_ref\", "
         "\"State\", \"Partner_ID\", \"Invoice_ID\", \"Payment_date\", \"Payment_mode\") VALUES "
         "('9003', '1500.75', 'VIR-42', 'confirmed', :partner, :invoice, "
         "'2025-03-03T10:30:00.000Z', 'virement')",
         {"Partner_ID", "Invoice_ID"}},
        {"partner",
         &partnerSyncConfig,
         "Partner",
         "INSERT INTO \"Partner\" (\"Remote_ID\", \"PartnerType\", \"CompanyName\", "
         "\"FirstName\", \"LastName\", \"SectorOfActivity\", \"NIF\", \"NIS\", \"RC\", \"ART\", "
         "\"RIB\", \"Email\", \"PhoneNumber\", \"ActivityCategory\", \"Default_Address_ID\", "
         "\"Addresses\", \"Company_legal\", \"Active\", \"Archived\", \"IsCompany\") VALUES "
         "('9004', 'customer,provider', 'Sarl Amel', 'Amel', 'Haddad', 'Commerce', "
         "'000016001234567', '000016001234', '16/00-1234567B', '16012345678', "
         "'00799999000123456789', 'contact@amel.dz', '+213555000111', 'retail', :address, "
         "':address,:address2', 'sarl', 1, 0, 1)",
         {"Default_Address_ID", "Addresses"}},
        {"delivery_line",
         &deliveryLineSyncConfig,
         "Delivery_line",
         "INSERT INTO \"Delivery_line\" (\"Remote_ID\", \"Delivred_Quantity\", "
         "\"Quantity_To_Deliver\", \"Quantity_To_Returned\", \"Returned\", \"delivery_id\", "
         "\"Order_Line_ID\", \"state\") VALUES ('9005', '3', '5', '0.5', 0, :delivery, "
         ":orderLine, 'partiallyReturned')",
         {"delivery_id", "Order_Line_ID"}},
        {"order_line",
         &orderLineSyncConfig,
         "Order_line",
         "INSERT INTO \"Order_line\" (\"Remote_ID\", \"Order_ID\", \"Product_ID\", "
         "\"Description\", \"Quantity\", \"Discount\", \"UnitOfMesure\", \"Unit_price\", "
         "\"Tax_ids\", \"Total_amount\", \"Total_tax\", \"Total_HT\", \"Delivred_Quantity\", "
         "\"Invoiced_Quantity\", \"Cancelled_quantity\") VALUES ('9006', :order, :product, "
         "'Huile 5L', '12', '0', 'litre', '650.5', ':tax,:tax2', '9289.14', '1483.14', '7806', "
         "'4', '0', NULL)",
         {"Order_ID", "Product_ID", "Tax_ids"}},
        {"invoice_line",
         &invoiceLineSyncConfig,
         "Invoice_line",
         "INSERT INTO \"Invoice_line\" (\"Remote_ID\", \"Description\", \"Quantity\", "
         "\"Discount\", \"Total_amount\", \"UnitOfMesure\", \"Unit_price\", \"Tax_ids\", "
         "\"Order_line_ID\", \"invoice_ID\", \"Product_ID\") VALUES ('9007', 'Huile 5L', '2', "
         "'1.5', '1300', 'unit', '650', ':tax', :orderLine, :invoice, :product)",
         {"Tax_ids", "Order_line_ID", "invoice_ID", "Product_ID"}},
        {"quote",
         &quoteSyncConfig,
         "Quote",
         "INSERT INTO \"Quote\" (\"Remote_ID\", \"Quote_ref\", \"Partner_ID\", \"Quote_date\", "
         "\"Valid_until\", \"Invoice_address_ID\", \"Delivery_address_ID\", \"CurrencySymbol\", "
         "\"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\", \"Payment_term\", "
         "\"Payment_mode\", \"Quote_state\", \"Order_ID\", \"Note\") VALUES ('9008', "
         "'DV/2/2025', :partner, '2025-04-01T08:00:00.000Z', '2025-05-01T08:00:00.000Z', "
         ":address, NULL, 'DA', NULL, '100', '19', '81', NULL, 'check', 'accepted', :order, "
         "'Livraison sous 48h')",
         {"Partner_ID", "Invoice_address_ID", "Order_ID"}},
        {"quote_line",
         &quoteLineSyncConfig,
         "Quote_line",
         "INSERT INTO \"Quote_line\" (\"Remote_ID\", \"Quote_ID\", \"Product_ID\", "
         "\"Description\", \"Quantity\", \"Discount\", \"UnitOfMesure\", \"Unit_price\", "
         "\"Tax_ids\", \"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES ('9009', :quote, "
         ":product, 'Sucre', NULL, '0', 'kg', NULL, '', '0', '0', '0')",
         {"Quote_ID", "Product_ID"}},
        {"ticket",
         &ticketSyncConfig,
         "Ticket",
         "INSERT INTO \"Ticket\" (\"Remote_ID\", \"Ticket_ref\", \"Order_ID\", \"Ticket_date\", "
         "\"CurrencySymbol\", \"AccountMove_IDs\", \"Payment_mode\", \"Ticket_state\") VALUES "
         "('9010', 'TK/5/2025', :order, '2025-04-02T12:00:00.000Z', 'DA', ':move', 'cash', "
         "'canceled')",
         {"Order_ID", "AccountMove_IDs"}},
        {"ticket_line",
         &ticketLineSyncConfig,
         "Ticket_line",
         "INSERT INTO \"Ticket_line\" (\"Remote_ID\", \"Description\", \"Quantity\", "
         "\"Discount\", \"Total_amount\", \"UnitOfMesure\", \"Unit_price\", \"Tax_ids\", "
         "\"Order_line_ID\", \"ticket_ID\", \"Product_ID\") VALUES ('9011', 'Pain', '3', '0', "
         "'45', 'unit', '15', ':tax2', :orderLine, :ticket, :product)",
         {"Tax_ids", "Order_line_ID", "ticket_ID", "Product_ID"}},
        {"delivery",
         &deliverySyncConfig,
         "Delivery",
         "INSERT INTO \"Delivery\" (\"Remote_ID\", \"Delivery_ref\", \"DeliveryType\", "
         "\"Delivery_date\", \"Delivery_address_ID\", \"Order_ID\", \"state\", "
         "\"Delivery_method\", \"Transport_provider_ID\", \"Transport_cost\", \"Weight\", "
         "\"Tracking_ref\", \"Driver_name\", \"Driver_phone\") VALUES ('9012', 'BL/4/2025', "
         "'outgoing', '2025-04-03T16:45:00.000Z', :address2, :order, 'sent', "
         "'externalTransport', :carrier, '400', '1.5', 'yal-ABC123', 'Karim', '0555 12 34 56')",
         {"Delivery_address_ID", "Order_ID", "Transport_provider_ID"}},
        {"coupon",
         &couponSyncConfig,
         "Coupon",
         "INSERT INTO \"Coupon\" (\"Remote_ID\", \"Code\", \"Name\", \"Description\", "
         "\"Percent\", \"Scope\", \"ProductCatalog_IDs\", \"UsageLimit\", \"StartsAt\", "
         "\"ExpiresAt\", \"AllowReuse\", \"Active\", \"Automatic\", \"MinAmount\", "
         "\"CreatedAt\", \"CreatedByUserId\") VALUES ('9013', 'RAMADAN25', 'Ramadan', NULL, "
         "'25', 'products', ':catalogue', 100, '2025-03-01T08:30:00.000Z', NULL, 0, 1, 1, "
         "'2000', '2025-02-20T10:00:00.000Z', 'user-7')",
         {"ProductCatalog_IDs"}},
    };
    return cases;
}

TEST_F(DocumentRoundTripTest, EveryRecordCrossesToAnotherDeviceUnchanged) {
    // If the two devices gave a row the same local id, a record that carried the bare local id
    // would still look right on device B. These checks make sure that partners and orders do
    // differ before the cases rely on it.
    ASSERT_NE(worldA.partner, worldB.partner);
    ASSERT_NE(worldA.order, worldB.order);
    for (const RoundTripCase& c : roundTripCases()) {
        SCOPED_TRACE(c.syncKey);
        const SyncTableConfig& config = c.config();
        // Ties the case to its configuration: with the wrong function in the table, the next steps
        // would compare the record with another table's file.
        ASSERT_EQ(config.syncKey, c.syncKey);
        const qint64 id = test::await(deviceA().insert(test::withLocalIds(c.insert, worldA)));

        const QString expected = expectedWire(c.syncKey);
        // A record that waits gives "(waits)" here and fails the comparison, since the references
        // in these rows all point at rows that have a server id.
        const QString sent = wireText(deviceA(), config, id);
        EXPECT_EQ(sent, expected);

        // Device B gets the text that device A produced, not the expected one, so the two ends are
        // tested against each other.
        applyOn(deviceB(), config, sent);
        // Read back instead of taken from the INSERT, so that columns the statement does not name,
        // and their defaults, are compared as well.
        const SqlRow onA = test::await(deviceA().select(
            "SELECT * FROM \"" + QString(c.sqlTable) + "\" WHERE \"ID\" = ?", id))[0];
        const SqlRow onB = rowByRemoteId(deviceB(), c.sqlTable, onA["Remote_ID"].toString());
        // When device B has no such row, onB is empty and the test ends here; otherwise both rows
        // must have the same number of columns.
        ASSERT_EQ(onB.size(), onA.size());

        // Device B sends the very same record: its local ids map back to the same server ids.
        EXPECT_EQ(wireText(deviceB(), config, onB["ID"].toLongLong()), expected);

        const TableInfo& table = config.table(deviceA());
        for (const ColumnInfo& column : table.columns()) {
            // ID is handed out by each device for itself. The columns listed in the case may
            // differ for the same reason: order 9001 may have partner 1 on A and 2 on B, and the
            // record that B sent back has already been checked for server id 501.
            if (column.name == "ID" || c.notCompared.contains(column.name)) continue;
            SCOPED_TRACE(column.name.toStdString());
            const SqlValue left = onA[column.name];
            const SqlValue right = onB[column.name];
            // Times are compared as instants, because the devices may write the same moment in
            // different texts. A null on the left goes to the other branch, which requires a null
            // on the right too.
            if (column.type == SqlType::DateTime && !left.isNull()) {
                ASSERT_FALSE(right.isNull());
                EXPECT_EQ(sql::parseDateTime(right.toString()).toMSecsSinceEpoch(),
                          sql::parseDateTime(left.toString()).toMSecsSinceEpoch());
            } else {
                // Checked apart from the text, so that a null that became an empty text, or the
                // reverse, is noticed even if both print as nothing.
                EXPECT_EQ(right.isNull(), left.isNull());
                // Decimals are compared as text as well, so '2.5' has to come back as '2.5' and
                // not as '2.50'.
                EXPECT_EQ(right.toString(), left.toString());
            }
        }
    }
}

}  // namespace
}  // namespace kordavel
