/*
 * Checks, one JSON key at a time, what a locally inserted document row turns into when it is made
 * into the record pushed to the server. A table of cases pairs an INSERT with the expected text of
 * one key; a single test runs each INSERT on device A, builds the record through the case's sync
 * configuration and compares. Rows stay in the database while the loop goes on, so a case must not
 * count on an empty table. A second test follows one ticket line, which stays unsent until both
 * its ticket and its product have a server id.
 */
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "core/services/sync_service/tables/sync_wire.h"
#include "tests/core/services/sync_service/document_tables/document_sync_fixture.h"

#include <QJsonArray>

namespace kordavel {
namespace {

using DocumentWireRulesTest = test::DocumentSyncFixture;

// A row of device A and one key of the record it is pushed as: the key's JSON value, "absent"
// when the key is left out, or "(waits)" when the row stays in the outbox.
struct PushCase {
    // Names the rule under test in a failure message, as all cases run inside one test.
    const char* what;
    // A pointer to the accessor, not the configuration itself: it is called when the case runs,
    // not while the static table is being built.
    const SyncTableConfig& (*config)();
    // SQL with named markers such as :order or ':localMove,:move2', which withLocalIds fills in
    // from worldA before the insert. Markers that begin with local lead to rows without a server
    // id.
    const char* insert;
    // The key as the record spells it, which is not the column name of the SQL: Partner_ID travels
    // as partner_id, StartsAt as starts_at.
    const char* key;
    // Compact JSON text, so the type is checked along with the value: "1200" in quotes is a
    // string, 502 is a number, and null, [] and the quoted empty text are three different
    // outcomes.
    const char* sent;
};

// A link to a row without server id is treated in one of three ways. A required parent holds the
// row back: an order waits for its partner, a quote line for its quote. An optional link lets the
// row go, either as null (the invoice address of an order) or with the key left out (the default
// address of a partner). In a list the unsent members drop out: ':localMove,:move2' gives [952]. A
// payment with no invoice at all still goes out, so there the wait comes from a link that is set,
// not from an empty one.
const QList<PushCase>& pushCases() {
    // For coupons the scope decides: ':localCatalogue' without a Scope is sent as [], but with
    // Scope 'products' one unsent catalogue beside a sent one holds the coupon back. A missing
    // server id also differs from one that is no number: a product with 'p-1' gives product_id
    // null, while a product without any server id makes an order line wait. Values are normalised
    // on the way: '1200.000' becomes "1200", and 09:30 at +01:00 becomes 08:30 in UTC.
    static const QList<PushCase> cases = {
        {"a row never pushed travels without id", &orderSyncConfig,
         "INSERT INTO \"Order\" (\"Order_state\") VALUES ('draft')", "id", "absent"},
        {"a server id that is no number is sent null", &orderSyncConfig,
         "INSERT INTO \"Order\" (\"Order_state\", \"Remote_ID\") VALUES ('draft', 'x7')", "id",
         "null"},
        {"an empty currency symbol is none", &orderSyncConfig,
         "INSERT INTO \"Order\" (\"Order_state\", \"CurrencySymbol\") VALUES ('draft', '')",
         "currency_symbol", "null"},
        {"an order waits for its partner", &orderSyncConfig,
         "INSERT INTO \"Order\" (\"Order_state\", \"Partner_ID\") VALUES ('draft', "
         ":localPartner)",
         "partner_id", "(waits)"},
        {"an order is not held back for an address", &orderSyncConfig,
         "INSERT INTO \"Order\" (\"Order_state\", \"Invoice_address_ID\") VALUES ('draft', "
         ":localAddress)",
         "invoice_address_id", "null"},
        {"decimals in plain text", &orderSyncConfig,
         "INSERT INTO \"Order\" (\"Order_state\", \"Total_amount\") VALUES ('draft', '1200.000')",
         "total_amount", "\"1200\""},
        {"the stamp-duty flag is always sent", &orderSyncConfig,
         "INSERT INTO \"Order\" (\"Order_state\") VALUES ('draft')", "no_stamp_duty", "false"},
        {"an order never sends its origin", &orderSyncConfig,
         "INSERT INTO \"Order\" (\"Order_state\", \"Origin\") VALUES ('draft', 'tamsira')",
         "origin", "absent"},
        {"entries not pushed yet are left out", &invoiceSyncConfig,
         "INSERT INTO \"Invoice\" (\"Discount\", \"Payment_term\", \"Payment_mode\", "
         "\"Invoice_state\", \"AccountMove_IDs\") VALUES ('0', 'immediat', 'cash', 'draft', "
         "':localMove,:move2')",
         "account_move_ids", "[952]"},
        {"an invoice waits for its order", &invoiceSyncConfig,
         "INSERT INTO \"Invoice\" (\"Discount\", \"Payment_term\", \"Payment_mode\", "
         "\"Invoice_state\", \"Order_ID\") VALUES ('0', 'immediat', 'cash', 'draft', "
         ":localOrder)",
         "order_id", "(waits)"},
        {"an invoice waits for its partner", &invoiceSyncConfig,
         "INSERT INTO \"Invoice\" (\"Discount\", \"Payment_term\", \"Payment_mode\", "
         "\"Invoice_state\", \"Partner_ID\", \"Order_ID\") VALUES ('0', 'immediat', 'cash', "
         "'draft', :localPartner, :order)",
         "partner_id", "(waits)"},
        {"an invoice without entries sends an empty list", &invoiceSyncConfig,
         "INSERT INTO \"Invoice\" (\"Discount\", \"Payment_term\", \"Payment_mode\", "
         "\"Invoice_state\") VALUES ('0', 'immediat', 'cash', 'draft')",
         "account_move_ids", "[]"},
        {"an invoice never sends the commission", &invoiceSyncConfig,
         "INSERT INTO \"Invoice\" (\"Discount\", \"Payment_term\", \"Payment_mode\", "
         "\"Invoice_state\", \"Tamsira_commission\") VALUES ('0', 'immediat', 'cash', 'draft', "
         "'3')",
         "tamsira_commission", "absent"},
        {"a payment waits for its invoice", &paymentSyncConfig,
         "INSERT INTO \"Payment\" (\"State\", \"Invoice_ID\", \"Payment_date\", "
         "\"Payment_mode\") VALUES ('draft', :localInvoice, '2025-03-03T10:30:00.000Z', 'cash')",
         "invoice_id", "(waits)"},
        {"a payment without invoice goes out", &paymentSyncConfig,
         "INSERT INTO \"Payment\" (\"State\", \"Payment_date\", \"Payment_mode\") VALUES "
         "('draft', '2025-03-03T10:30:00.000Z', 'cash')",
         "invoice_id", "null"},
        {"a partner without types sends the empty text", &partnerSyncConfig,
         "INSERT INTO \"Partner\" (\"CompanyName\") VALUES ('x')", "partner_type", "\"\""},
        {"a default address not pushed yet is left out", &partnerSyncConfig,
         "INSERT INTO \"Partner\" (\"Default_Address_ID\") VALUES (:localAddress)",
         "default_address_id", "absent"},
        {"addresses not pushed yet are left out", &partnerSyncConfig,
         "INSERT INTO \"Partner\" (\"Addresses\") VALUES (':localAddress,:address2')", "addresses",
         "[602]"},
        {"a partner without addresses sends an empty list", &partnerSyncConfig,
         "INSERT INTO \"Partner\" (\"CompanyName\") VALUES ('x')", "addresses", "[]"},
        {"a delivery line waits for its delivery", &deliveryLineSyncConfig,
         "INSERT INTO \"Delivery_line\" (\"delivery_id\", \"state\") VALUES (:localDelivery, "
         "'draft')",
         "delivery_id", "(waits)"},
        {"an unset returned flag is null", &deliveryLineSyncConfig,
         "INSERT INTO \"Delivery_line\" (\"delivery_id\", \"state\", \"Returned\") VALUES "
         "(:delivery, 'draft', NULL)",
         "returned", "null"},
        {"an order line without quantity sends null", &orderLineSyncConfig,
         "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
         "\"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES (:order, "
         ":product, 'd', '0', '0', '0', '0')",
         "quantity", "null"},
        {"an order line waits for its order", &orderLineSyncConfig,
         "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
         "\"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES (:localOrder, "
         ":product, 'd', '0', '0', '0', '0')",
         "order_id", "(waits)"},
        {"an order line waits for its product", &orderLineSyncConfig,
         "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
         "\"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES (:order, "
         ":localProduct, 'd', '0', '0', '0', '0')",
         "product_id", "(waits)"},
        {"taxes not pushed yet are left out", &orderLineSyncConfig,
         "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
         "\"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\", \"Tax_ids\") VALUES "
         "(:order, :product, 'd', '0', '0', '0', '0', '1,:tax2')",
         "tax_ids", "[402]"},
        {"an invoice line always sends its quantity", &invoiceLineSyncConfig,
         "INSERT INTO \"Invoice_line\" (\"Description\", \"Quantity\", \"Discount\", "
         "\"Total_amount\", \"UnitOfMesure\", \"Unit_price\", \"invoice_ID\", \"Product_ID\") "
         "VALUES ('d', '0', '0', '0', 'unit', '0', :invoice, :product)",
         "quantity", "\"0\""},
        {"an invoice line is not held back for its order line", &invoiceLineSyncConfig,
         "INSERT INTO \"Invoice_line\" (\"Description\", \"Quantity\", \"Discount\", "
         "\"Total_amount\", \"UnitOfMesure\", \"Unit_price\", \"invoice_ID\", \"Product_ID\", "
         "\"Order_line_ID\") VALUES ('d', '1', '0', '0', 'unit', '0', :invoice, :product, "
         ":localOrderLine)",
         "order_line_id", "null"},
        {"an invoice line waits for its invoice", &invoiceLineSyncConfig,
         "INSERT INTO \"Invoice_line\" (\"Description\", \"Quantity\", \"Discount\", "
         "\"Total_amount\", \"UnitOfMesure\", \"Unit_price\", \"invoice_ID\", \"Product_ID\") "
         "VALUES ('d', '1', '0', '0', 'unit', '0', :localInvoice, :product)",
         "invoice_id", "(waits)"},
        {"a quote waits for its order", &quoteSyncConfig,
         "INSERT INTO \"Quote\" (\"Quote_state\", \"Order_ID\", \"CurrencySymbol\") VALUES "
         "('open', :localOrder, '')",
         "order_id", "(waits)"},
        {"a quote waits for its partner", &quoteSyncConfig,
         "INSERT INTO \"Quote\" (\"Quote_state\", \"Partner_ID\") VALUES ('open', "
         ":localPartner)",
         "partner_id", "(waits)"},
        {"a quote line waits for its quote", &quoteLineSyncConfig,
         "INSERT INTO \"Quote_line\" (\"Quote_ID\", \"Product_ID\", \"Description\", "
         "\"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES (:localQuote, "
         ":product, 'd', '0', '0', '0', '0')",
         "quote_id", "(waits)"},
        {"a product whose server id is no number is sent null", &quoteLineSyncConfig,
         "INSERT INTO \"Quote_line\" (\"Quote_ID\", \"Product_ID\", \"Description\", "
         "\"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES (:quote, "
         "(SELECT \"ID\" FROM \"Product\" WHERE \"Remote_ID\" = 'p-1'), 'd', '0', '0', '0', "
         "'0')",
         "product_id", "null"},
        {"moves without server id are left out", &ticketSyncConfig,
         "INSERT INTO \"Ticket\" (\"Payment_mode\", \"Ticket_state\", \"AccountMove_IDs\") "
         "VALUES ('cash', 'confirmed', ':move,:localMove,:move2')",
         "account_move_ids", "[951,952]"},
        {"a ticket waits for its order", &ticketSyncConfig,
         "INSERT INTO \"Ticket\" (\"Payment_mode\", \"Ticket_state\", \"Order_ID\") VALUES "
         "('cash', 'confirmed', :localOrder)",
         "order_id", "(waits)"},
        {"a ticket without moves sends an empty list", &ticketSyncConfig,
         "INSERT INTO \"Ticket\" (\"Payment_mode\", \"Ticket_state\", \"CurrencySymbol\") "
         "VALUES ('cash', 'confirmed', '')",
         "account_move_ids", "[]"},
        {"a ticket line waits for its ticket", &ticketLineSyncConfig,
         "INSERT INTO \"Ticket_line\" (\"Description\", \"Quantity\", \"Discount\", "
         "\"Total_amount\", \"UnitOfMesure\", \"Unit_price\", \"ticket_ID\", \"Product_ID\") "
         "VALUES ('d', '1', '0', '0', 'unit', '0', :localTicket, :product)",
         "ticket_id", "(waits)"},
        {"a ticket line carries its ticket's server id", &ticketLineSyncConfig,
         "INSERT INTO \"Ticket_line\" (\"Description\", \"Quantity\", \"Discount\", "
         "\"Total_amount\", \"UnitOfMesure\", \"Unit_price\", \"ticket_ID\", \"Product_ID\") "
         "VALUES ('d', '1', '0', '0', 'unit', '0', :ticket, :product)",
         "ticket_id", "851"},
        {"a delivery waits for its order", &deliverySyncConfig,
         "INSERT INTO \"Delivery\" (\"state\", \"Order_ID\") VALUES ('draft', :localOrder)",
         "order_id", "(waits)"},
        {"a delivery waits for its carrier", &deliverySyncConfig,
         "INSERT INTO \"Delivery\" (\"state\", \"Transport_provider_ID\") VALUES ('draft', "
         ":localPartner)",
         "transport_provider_id", "(waits)"},
        {"a delivery waits for its address", &deliverySyncConfig,
         "INSERT INTO \"Delivery\" (\"state\", \"Delivery_address_ID\") VALUES ('draft', "
         ":localAddress)",
         "delivery_address_id", "(waits)"},
        {"a delivery names its order, carrier and address", &deliverySyncConfig,
         "INSERT INTO \"Delivery\" (\"state\", \"Order_ID\", \"Transport_provider_ID\", "
         "\"Delivery_address_ID\") VALUES ('draft', :order, :carrier, :address)",
         "transport_provider_id", "502"},
        {"a delivery without method sends null", &deliverySyncConfig,
         "INSERT INTO \"Delivery\" (\"state\") VALUES ('draft')", "delivery_method", "null"},
        {"catalogues not pushed yet are left out", &couponSyncConfig,
         "INSERT INTO \"Coupon\" (\"Name\", \"Percent\", \"ProductCatalog_IDs\", \"CreatedAt\") "
         "VALUES ('n', '5', ':localCatalogue', '2025-02-20T10:00:00.000Z')",
         "product_catalog_ids", "[]"},
        {"a coupon for some products waits for their catalogues", &couponSyncConfig,
         "INSERT INTO \"Coupon\" (\"Name\", \"Percent\", \"Scope\", \"ProductCatalog_IDs\", "
         "\"CreatedAt\") VALUES ('n', '5', 'products', ':catalogue,:localCatalogue', "
         "'2025-02-20T10:00:00.000Z')",
         "product_catalog_ids", "(waits)"},
        {"coupon times travel in UTC", &couponSyncConfig,
         "INSERT INTO \"Coupon\" (\"Name\", \"Percent\", \"StartsAt\", \"CreatedAt\") VALUES "
         "('n', '5', '2025-03-01T09:30:00.000 +01:00', '2025-02-20T10:00:00.000Z')",
         "starts_at", "\"2025-03-01T08:30:00.000Z\""},
    };
    // The list is a function-local static, built on the first call, so the returned reference
    // stays valid after the function ends.
    return cases;
}

// Turns one key of a record into the notation of PushCase::sent. The words for a missing record
// and a missing key carry no JSON quotes, so a string value that reads the same cannot be mistaken
// for them.
QString sentValue(const std::optional<OrderedJson>& record, const QString& key) {
    // Has to come first: the lookups below dereference the optional, which is empty when the row
    // must wait.
    if (!record) return "(waits)";
    // Absence is reported apart from null because the cases turn on that difference:
    // default_address_id is left out where invoice_address_id is sent as null.
    if (!record->contains(key)) return "absent";
    const QJsonValue value = record->value(key);
    // QJsonDocument takes an array or an object at its top level, not a bare string, number or
    // null, so the value is wrapped in an array of one element to be serialised.
    QJsonArray wrapped{value};
    const QByteArray text = QJsonDocument(wrapped).toJson(QJsonDocument::Compact);
    // Drops the brackets of the wrapping array. Compact output adds no spaces or line ends, so
    // exactly one character goes at each end: ["1200"] becomes "1200", and a list wrapped as
    // [[952]] becomes [952].
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// The expectation in the loop does not end the test, so a case that fails does not hide the ones
// after it.
TEST_F(DocumentWireRulesTest, PushedRecords) {
    // The last quote line case finds this product by its Remote_ID 'p-1' in a subquery, so the row
    // has to exist before the loop starts. It has a server id, but one that cannot be sent as a
    // number.
    test::await(deviceA().execute(
        "INSERT INTO \"Product\" (\"BuyPrice\", \"SellPrice\", \"Remote_ID\") VALUES ('1', '1', "
        "'p-1')"));
    for (const PushCase& c : pushCases()) {
        SCOPED_TRACE(c.what);
        // The insert hands back the local row id, from which the record is built; a server id,
        // where there is one, is just a column of the row.
        const qint64 id = test::await(deviceA().insert(test::withLocalIds(c.insert, worldA)));
        EXPECT_EQ(sentValue(wireOf(deviceA(), c.config(), id), c.key), c.sent);
    }
}

// Whether a row waits is worked out anew at each call of wireOf: the line itself is not changed
// here, only its two parents are.
TEST_F(DocumentWireRulesTest, ALineGoesOutOnceItsParentHasAServerId) {
    // Both parents start without a server id, so that the steps below can supply the ids one at a
    // time.
    const qint64 line = test::await(deviceA().insert(test::withLocalIds(
        "INSERT INTO \"Ticket_line\" (\"Description\", \"Quantity\", \"Discount\", "
        "\"Total_amount\", \"UnitOfMesure\", \"Unit_price\", \"ticket_ID\", \"Product_ID\") "
        "VALUES ('d', '1', '0', '0', 'unit', '0', :localTicket, :localProduct)",
        worldA)));
    // With neither parent known to the server there is no record at all, rather than one with null
    // in ticket_id.
    EXPECT_EQ(wireOf(deviceA(), ticketLineSyncConfig(), line), std::nullopt);
    test::await(deviceA().update("UPDATE \"Ticket\" SET \"Remote_ID\" = '860' WHERE \"ID\" = ?",
                                 worldA.localTicket))
        .ignored();
    // One known parent is not enough. Without this middle check, a rule that looked only at the
    // ticket would still pass the test.
    EXPECT_EQ(wireOf(deviceA(), ticketLineSyncConfig(), line), std::nullopt);
    // The product is the last parent missing, so after this update nothing holds the line back.
    test::await(deviceA().update("UPDATE \"Product\" SET \"Remote_ID\" = '310' WHERE \"ID\" = ?",
                                 worldA.localProduct))
        .ignored();
    const std::optional<OrderedJson> sent = wireOf(deviceA(), ticketLineSyncConfig(), line);
    // ASSERT and not EXPECT, because the test must end here when the optional is empty: the next
    // lines dereference it.
    ASSERT_TRUE(sent);
    // toInteger gives 0 for a JSON string, so this also proves that the text '860' from the
    // database travels as a number.
    EXPECT_EQ(sent->value("ticket_id").toInteger(), 860);
    EXPECT_EQ(sent->value("product_id").toInteger(), 310);
}

}  // namespace
}  // namespace kordavel
