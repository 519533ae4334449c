/*
 * Pulls small JSON records onto device B one at a time and checks what each leaves in the
 * database. Each case names the configuration that applies its record and the value expected in
 * one column, or a marker for nothing written. The test counts the rows, applies the record
 * through the fixture, sorts the result by the exception that came out, counts again and reads the
 * new row back by its server id. All cases share one device B, so rows of earlier cases are still
 * there for later ones.
 */
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "core/services/sync_service/tables/sync_wire.h"
#include "tests/core/services/sync_service/document_tables/document_sync_fixture.h"

namespace kordavel {
namespace {

using DocumentPullRulesTest = test::DocumentSyncFixture;

// A record pulled onto device B, and what one column of the stored row holds: its text,
// "(null)", or "(error)" (a bad record: nothing written), "(waits)" (its parent is not here
// yet: nothing written, to be tried again) or "(skipped)" (nothing can be written, no error).
// ":name" marks in `stored` stand for device B's local ids.
struct PullCase {
    const char* what;
    const SyncTableConfig& (*config)();
    // The fixture puts this between double quotes in its SQL, which a name such as Order needs,
    // being a keyword. It has to be the table that `config` writes to, since the row counts and
    // the read-back look only here.
    const char* sqlTable;
    // JSON text of one object. Where a row is expected, `id` has to be an integer that no row of
    // the table carries as its server id yet: the row count must grow by one, and the row is then
    // looked up by this number.
    const char* record;
    // Spelled as the table spells it, which differs from table to table: Order_state but state,
    // Invoice_ID but invoice_ID. A refused, waiting or skipped record leaves no row, and then this
    // is not read.
    const char* column;
    // An empty text and "(null)" are different results: "" asks for a column that holds an empty
    // text, "(null)" for one that holds nothing. "(instant T)" asks for the moment T, whatever way
    // the column writes it. Other values are compared as text once their marks are replaced.
    const char* stored;
};

// Ids in the records point at the rows of the fixture's world: 501 and 502 are partners, 301 a
// product, 701 an order, 801 an invoice. 999 is an id that the world gives to no row, and so
// stands for a row this device has not received. A new case needs an `id` of its own, because the
// rows of earlier cases stay in the database while the later ones run.
const QList<PullCase>& pullCases() {
    // Cases that look alike may differ by table. Partner 999 on an order is stored as null, while
    // invoice 999 on a payment makes the payment wait. In a list only the unknown ids go and the
    // others keep the record's order: [999,952,951] becomes move2, then move. A line without
    // product is skipped before its other fields count: 7510 also has the quantity "abc", and 7709
    // an unknown quote and unit, yet neither ends in an error or a wait.
    static const QList<PullCase> cases = {
        // Orders
        {"an order without state is refused", &orderSyncConfig, "Order", R"({"id":7001})",
         "Order_state", "(error)"},
        {"an unknown order state is refused", &orderSyncConfig, "Order",
         R"({"id":7002,"order_state":"shipped"})", "Order_state", "(error)"},
        {"an id that is no integer is refused", &orderSyncConfig, "Order",
         R"({"id":"7003x","order_state":"draft"})", "Order_state", "(error)"},
        {"a fractional id is refused", &orderSyncConfig, "Order",
         R"({"id":7004.5,"order_state":"draft"})", "Order_state", "(error)"},
        {"a reference of the wrong kind is refused", &orderSyncConfig, "Order",
         R"({"id":7005,"order_state":"draft","partner_id":"Cevital"})", "Partner_ID", "(error)"},
        {"a text holding a number is refused", &orderSyncConfig, "Order",
         R"({"id":7006,"order_state":"draft","order_ref":12})", "Order_ref", "(error)"},
        {"an unreadable date is refused", &orderSyncConfig, "Order",
         R"({"id":7007,"order_state":"draft","order_date":"yesterday"})", "Order_date", "(error)"},
        {"an unreadable decimal is refused", &orderSyncConfig, "Order",
         R"({"id":7008,"order_state":"draft","discount":"1,5"})", "Discount", "(error)"},
        {"an unknown nullable enumeration is refused", &orderSyncConfig, "Order",
         R"({"id":7009,"order_state":"draft","payment_term":"later"})", "Payment_term", "(error)"},
        {"a null payment term is none", &orderSyncConfig, "Order",
         R"({"id":7010,"order_state":"draft","payment_term":null})", "Payment_term", "(null)"},
        {"a decimal may come as a number", &orderSyncConfig, "Order",
         R"({"id":7011,"order_state":"draft","discount":12.5})", "Discount", "12.5"},
        {"a decimal may carry an exponent", &orderSyncConfig, "Order",
         R"({"id":7012,"order_state":"draft","total_amount":"1.2e3"})", "Total_amount", "1200"},
        {"the text true is no stamp-duty exemption", &orderSyncConfig, "Order",
         R"({"id":7013,"order_state":"draft","no_stamp_duty":"true"})", "No_stamp_duty", "0"},
        {"a missing exemption is none", &orderSyncConfig, "Order",
         R"({"id":7014,"order_state":"draft"})", "No_stamp_duty", "0"},
        {"the literal true exempts", &orderSyncConfig, "Order",
         R"({"id":7015,"order_state":"draft","no_stamp_duty":true})", "No_stamp_duty", "1"},
        {"an unknown partner is stored empty", &orderSyncConfig, "Order",
         R"({"id":7016,"order_state":"draft","partner_id":999})", "Partner_ID", "(null)"},
        {"the partner is remapped", &orderSyncConfig, "Order",
         R"({"id":7017,"order_state":"draft","partner_id":501})", "Partner_ID", ":partner"},
        {"the origin is stored", &orderSyncConfig, "Order",
         R"({"id":7018,"order_state":"draft","origin":"tamsira"})", "Origin", "tamsira"},
        {"a zone designator is honoured", &orderSyncConfig, "Order",
         R"({"id":7019,"order_state":"draft","order_date":"2025-03-01T15:05:00+01:00"})",
         "Order_date", "(instant 2025-03-01T14:05:00Z)"},
        // Invoices
        {"an unknown kind is an invoice", &invoiceSyncConfig, "Invoice",
         R"({"id":7101,"payment_term":"immediat","payment_mode":"cash","invoice_state":"draft","kind":"refund"})",
         "Kind", "invoice"},
        {"a missing kind is an invoice", &invoiceSyncConfig, "Invoice",
         R"({"id":7102,"payment_term":"immediat","payment_mode":"cash","invoice_state":"draft"})",
         "Kind", "invoice"},
        {"a credit note", &invoiceSyncConfig, "Invoice",
         R"({"id":7103,"payment_term":"immediat","payment_mode":"cash","invoice_state":"draft","kind":"creditNote"})",
         "Kind", "creditNote"},
        {"a missing discount is 0", &invoiceSyncConfig, "Invoice",
         R"({"id":7104,"payment_term":"immediat","payment_mode":"cash","invoice_state":"draft"})",
         "Discount", "0"},
        {"entries unknown here are left out", &invoiceSyncConfig, "Invoice",
         R"({"id":7105,"payment_term":"immediat","payment_mode":"cash","invoice_state":"draft","account_move_ids":[999,952,951]})",
         "AccountMove_IDs", ":move2,:move"},
        {"no entry known here gives an empty list", &invoiceSyncConfig, "Invoice",
         R"({"id":7106,"payment_term":"immediat","payment_mode":"cash","invoice_state":"draft","account_move_ids":[999]})",
         "AccountMove_IDs", ""},
        {"an invoice without payment mode is refused", &invoiceSyncConfig, "Invoice",
         R"({"id":7107,"payment_term":"immediat","invoice_state":"draft"})", "Payment_mode",
         "(error)"},
        // Payments
        {"a payment without date is refused", &paymentSyncConfig, "Payment",
         R"({"id":7201,"state":"draft","payment_mode":"cash"})", "Payment_date", "(error)"},
        {"a payment waits for its invoice", &paymentSyncConfig, "Payment",
         R"({"id":7202,"state":"draft","payment_mode":"cash","payment_date":"2025-03-03T10:30:00.000Z","invoice_id":999})",
         "Invoice_ID", "(waits)"},
        {"a payment's invoice is remapped", &paymentSyncConfig, "Payment",
         R"({"id":7203,"state":"draft","payment_mode":"cash","payment_date":"2025-03-03T10:30:00.000Z","invoice_id":801})",
         "Invoice_ID", ":invoice"},
        // Partners
        {"null partner types are none", &partnerSyncConfig, "Partner",
         R"({"id":7301,"partner_type":null})", "PartnerType", ""},
        {"only commas are no types", &partnerSyncConfig, "Partner",
         R"({"id":7302,"partner_type":",,"})", "PartnerType", ""},
        {"types are split at commas", &partnerSyncConfig, "Partner",
         R"({"id":7303,"partner_type":"customer,,transportProvider"})", "PartnerType",
         "customer,transportProvider"},
        {"an unknown type is refused", &partnerSyncConfig, "Partner",
         R"({"id":7304,"partner_type":"customer,friend"})", "PartnerType", "(error)"},
        {"a partner is active unless told", &partnerSyncConfig, "Partner", R"({"id":7305})",
         "Active", "1"},
        {"a partner is not archived unless told", &partnerSyncConfig, "Partner", R"({"id":7306})",
         "Archived", "0"},
        {"a flag of the wrong kind is refused", &partnerSyncConfig, "Partner",
         R"({"id":7307,"is_company":"yes"})", "IsCompany", "(error)"},
        {"a new partner without known addresses has none", &partnerSyncConfig, "Partner",
         R"({"id":7308,"addresses":[999]})", "Addresses", ""},
        {"addresses of the wrong kind are refused", &partnerSyncConfig, "Partner",
         R"({"id":7309,"addresses":"601"})", "Addresses", "(error)"},
        {"an unknown legal form is none", &partnerSyncConfig, "Partner",
         R"({"id":7310,"company_legal":"sas"})", "Company_legal", "(null)"},
        // Delivery lines
        {"a delivery line without state is refused", &deliveryLineSyncConfig, "Delivery_line",
         R"({"id":7401,"delivery_id":891})", "state", "(error)"},
        {"a delivery line without returned flag has none", &deliveryLineSyncConfig, "Delivery_line",
         R"({"id":7402,"delivery_id":891,"state":"done"})", "Returned", "(null)"},
        {"a delivery line waits for its delivery", &deliveryLineSyncConfig, "Delivery_line",
         R"({"id":7403,"delivery_id":999,"state":"done"})", "delivery_id", "(waits)"},
        {"a returned flag of the wrong kind is refused", &deliveryLineSyncConfig, "Delivery_line",
         R"({"id":7404,"delivery_id":891,"state":"done","returned":1})", "Returned", "(error)"},
        // Order lines
        {"follow-up quantities default to none", &orderLineSyncConfig, "Order_line",
         R"({"id":7501,"order_id":701,"product_id":301})", "Delivred_Quantity", "(null)"},
        {"NOT NULL totals default to 0", &orderLineSyncConfig, "Order_line",
         R"({"id":7502,"order_id":701,"product_id":301})", "Total_HT", "0"},
        {"a missing description is empty", &orderLineSyncConfig, "Order_line",
         R"({"id":7503,"order_id":701,"product_id":301})", "Description", ""},
        {"a null unit is none on an order line", &orderLineSyncConfig, "Order_line",
         R"({"id":7504,"order_id":701,"product_id":301,"unit_of_mesure":null})", "UnitOfMesure",
         "(null)"},
        {"an unknown unit is refused", &orderLineSyncConfig, "Order_line",
         R"({"id":7505,"order_id":701,"product_id":301,"unit_of_mesure":"box"})", "UnitOfMesure",
         "(error)"},
        {"a line waits for its product", &orderLineSyncConfig, "Order_line",
         R"({"id":7506,"order_id":701,"product_id":999})", "Product_ID", "(waits)"},
        {"a line without product cannot be stored", &orderLineSyncConfig, "Order_line",
         R"({"id":7507,"order_id":701})", "Product_ID", "(skipped)"},
        {"a line without product is skipped whatever else it holds", &orderLineSyncConfig,
         "Order_line", R"({"id":7510,"order_id":701,"quantity":"abc"})", "Product_ID", "(skipped)"},
        {"an order line waits for its order", &orderLineSyncConfig, "Order_line",
         R"({"id":7508,"order_id":999,"product_id":301})", "Order_ID", "(waits)"},
        {"taxes unknown here are left out", &orderLineSyncConfig, "Order_line",
         R"({"id":7509,"order_id":701,"product_id":301,"tax_ids":[402,999,401]})", "Tax_ids",
         ":tax2,:tax"},
        // Invoice lines
        {"a null quantity is 0 on an invoice line", &invoiceLineSyncConfig, "Invoice_line",
         R"({"id":7601,"invoice_id":801,"product_id":301,"unit_of_mesure":"unit","quantity":null})",
         "Quantity", "0"},
        {"an invoice line needs its unit", &invoiceLineSyncConfig, "Invoice_line",
         R"({"id":7602,"invoice_id":801,"product_id":301})", "UnitOfMesure", "(error)"},
        {"an unknown order line is stored empty", &invoiceLineSyncConfig, "Invoice_line",
         R"({"id":7603,"invoice_id":801,"product_id":301,"unit_of_mesure":"kg","order_line_id":999})",
         "Order_line_ID", "(null)"},
        {"an invoice line without product is skipped, unit or none", &invoiceLineSyncConfig,
         "Invoice_line", R"({"id":7605,"invoice_id":801,"product_id":null})", "Product_ID",
         "(skipped)"},
        {"an invoice line waits for its invoice", &invoiceLineSyncConfig, "Invoice_line",
         R"({"id":7604,"invoice_id":999,"product_id":301,"unit_of_mesure":"kg"})", "invoice_ID",
         "(waits)"},
        // Quotes and their lines
        {"a missing quote state is open", &quoteSyncConfig, "Quote", R"({"id":7701})",
         "Quote_state", "open"},
        {"an unknown quote state is open", &quoteSyncConfig, "Quote",
         R"({"id":7702,"quote_state":"lost"})", "Quote_state", "open"},
        {"a null quote discount stays none", &quoteSyncConfig, "Quote",
         R"({"id":7703,"discount":null})", "Discount", "(null)"},
        {"an unknown payment mode is refused on a quote", &quoteSyncConfig, "Quote",
         R"({"id":7704,"payment_mode":"barter"})", "Payment_mode", "(error)"},
        {"an empty currency symbol is kept", &quoteSyncConfig, "Quote",
         R"({"id":7705,"currency_symbol":""})", "CurrencySymbol", ""},
        {"a null line discount is 0", &quoteLineSyncConfig, "Quote_line",
         R"({"id":7706,"quote_id":871,"product_id":301,"discount":null})", "Discount", "0"},
        {"a quote line without product cannot be stored", &quoteLineSyncConfig, "Quote_line",
         R"({"id":7707,"quote_id":871})", "Product_ID", "(skipped)"},
        {"a quote line without product is skipped, its quote here or not", &quoteLineSyncConfig,
         "Quote_line", R"({"id":7709,"quote_id":999,"unit_of_mesure":"box"})", "Product_ID",
         "(skipped)"},
        {"a quote line waits for its quote", &quoteLineSyncConfig, "Quote_line",
         R"({"id":7708,"quote_id":999,"product_id":301})", "Quote_ID", "(waits)"},
        // Tickets and their lines
        {"a ticket without payment mode is refused", &ticketSyncConfig, "Ticket",
         R"({"id":7801,"ticket_state":"confirmed"})", "Payment_mode", "(error)"},
        {"a ticket without state is refused", &ticketSyncConfig, "Ticket",
         R"({"id":7802,"payment_mode":"cash"})", "Ticket_state", "(error)"},
        {"moves unknown here are left out", &ticketSyncConfig, "Ticket",
         R"({"id":7803,"payment_mode":"cash","ticket_state":"confirmed","account_move_ids":[951,999]})",
         "AccountMove_IDs", ":move"},
        {"a null in a list of moves is dropped", &ticketSyncConfig, "Ticket",
         R"({"id":7809,"payment_mode":"cash","ticket_state":"confirmed","account_move_ids":[null,951]})",
         "AccountMove_IDs", ":move"},
        {"moves of the wrong kind are refused", &ticketSyncConfig, "Ticket",
         R"({"id":7804,"payment_mode":"cash","ticket_state":"confirmed","account_move_ids":["x"]})",
         "AccountMove_IDs", "(error)"},
        {"a missing ticket line quantity is 0", &ticketLineSyncConfig, "Ticket_line",
         R"({"id":7805,"ticket_id":851,"product_id":301,"unit_of_mesure":"unit"})", "Quantity",
         "0"},
        {"a ticket line needs its unit", &ticketLineSyncConfig, "Ticket_line",
         R"({"id":7806,"ticket_id":851,"product_id":301,"unit_of_mesure":null})", "UnitOfMesure",
         "(error)"},
        {"a ticket line without product is skipped whatever else it holds", &ticketLineSyncConfig,
         "Ticket_line", R"({"id":7808,"ticket_id":851,"discount":"1,5","unit_of_mesure":"box"})",
         "Product_ID", "(skipped)"},
        {"a ticket line waits for its ticket", &ticketLineSyncConfig, "Ticket_line",
         R"({"id":7807,"ticket_id":999,"product_id":301,"unit_of_mesure":"unit"})", "ticket_ID",
         "(waits)"},
        // Deliveries
        {"a delivery without state is refused", &deliverySyncConfig, "Delivery", R"({"id":7901})",
         "state", "(error)"},
        {"a partially returned delivery", &deliverySyncConfig, "Delivery",
         R"({"id":7902,"state":"partiallyReturned"})", "state", "partiallyReturned"},
        {"a weight may come as a number", &deliverySyncConfig, "Delivery",
         R"({"id":7903,"state":"done","weight":1.5})", "Weight", "1.5"},
        {"an unknown carrier is stored empty", &deliverySyncConfig, "Delivery",
         R"({"id":7904,"state":"done","transport_provider_id":999})", "Transport_provider_ID",
         "(null)"},
        {"an unknown delivery method is refused", &deliverySyncConfig, "Delivery",
         R"({"id":7905,"state":"done","delivery_method":"drone"})", "Delivery_method", "(error)"},
        {"the carrier is remapped", &deliverySyncConfig, "Delivery",
         R"({"id":7906,"state":"done","transport_provider_id":502})", "Transport_provider_ID",
         ":carrier"},
        // Coupons and redemptions
        {"a coupon is active unless told", &couponSyncConfig, "Coupon", R"({"id":8001})", "Active",
         "1"},
        {"a coupon's scope is all unless told", &couponSyncConfig, "Coupon", R"({"id":8002})",
         "Scope", "all"},
        {"a coupon's percent is 0 unless told", &couponSyncConfig, "Coupon", R"({"id":8003})",
         "Percent", "0"},
        {"an unreadable percent reads 0", &couponSyncConfig, "Coupon",
         R"({"id":8010,"percent":"ten"})", "Percent", "0"},
        {"a percent given as a number", &couponSyncConfig, "Coupon",
         R"({"id":8011,"percent":12.5})", "Percent", "12.5"},
        {"catalogues unknown here are left out", &couponSyncConfig, "Coupon",
         R"({"id":8004,"product_catalog_ids":[999,311]})", "ProductCatalog_IDs", ":catalogue"},
        {"a time without zone is UTC", &couponSyncConfig, "Coupon",
         R"({"id":8005,"starts_at":"2025-03-01T08:30:00"})", "StartsAt",
         "(instant 2025-03-01T08:30:00Z)"},
        {"a time with an offset", &couponSyncConfig, "Coupon",
         R"({"id":8006,"starts_at":"2025-03-01T09:30:00+01:00"})", "StartsAt",
         "(instant 2025-03-01T08:30:00Z)"},
        {"an empty time is none", &couponSyncConfig, "Coupon", R"({"id":8007,"expires_at":""})",
         "ExpiresAt", "(null)"},
        {"a time that is no text is refused", &couponSyncConfig, "Coupon",
         R"({"id":8008,"starts_at":1740817800})", "StartsAt", "(error)"},
        {"a catalogue id of the wrong kind is refused", &couponSyncConfig, "Coupon",
         R"({"id":8009,"product_catalog_ids":[1.5]})", "ProductCatalog_IDs", "(error)"},
        {"a redemption is pending unless told", &couponRedemptionSyncConfig, "CouponRedemption",
         R"({"id":8101})", "Status", "pending"},
        {"a redemption keeps the coupon's server id", &couponRedemptionSyncConfig,
         "CouponRedemption", R"({"id":8102,"coupon_id":42})", "Coupon_remote_ID", "42"},
        {"a redemption keeps its lines as JSON text", &couponRedemptionSyncConfig,
         "CouponRedemption", R"({"id":8103,"lines":[{"sku":"A","qty":2}]})", "Lines",
         R"([{"qty":2,"sku":"A"}])"},
        {"an unreadable redemption amount reads none", &couponRedemptionSyncConfig,
         "CouponRedemption", R"({"id":8106,"discount_amount":"12,50"})", "DiscountAmount",
         "(null)"},
        {"a redemption amount of the wrong kind reads none", &couponRedemptionSyncConfig,
         "CouponRedemption", R"({"id":8107,"store_subtotal":true})", "StoreSubtotal", "(null)"},
        {"a redemption without history has none", &couponRedemptionSyncConfig, "CouponRedemption",
         R"({"id":8104})", "History", "(null)"},
        {"a redemption's time without zone is UTC", &couponRedemptionSyncConfig, "CouponRedemption",
         R"({"id":8105,"redeemed_at":"2025-03-01 08:30:00"})", "RedeemedAt",
         "(instant 2025-03-01T08:30:00Z)"},
    };
    return cases;
}

// The ways in which applying a record can end. A skipped record has no value of its own: applyOn
// returns as it does after a write, so only the unchanged row count tells the two apart.
enum class Outcome { written, error, waits };

// A failed ASSERT leaves the test body and with it every case still to come; a failed EXPECT is
// noted and the loop goes on. A case added to the table may therefore stay unrun until an earlier
// failure is cleared.
TEST_F(DocumentPullRulesTest, PulledRecords) {
    for (const PullCase& c : pullCases()) {
        SCOPED_TRACE(c.what);
        // Text that is not valid JSON, or is not an object, gives an empty object here. The check
        // below stops on it, so that a typing slip in the table cannot pass for a record the
        // configuration refused.
        const QJsonObject record = QJsonDocument::fromJson(QByteArray(c.record)).object();
        ASSERT_FALSE(record.isEmpty());
        // Taken before the record is applied, and over the whole table: a row stored under the
        // wrong server id, which a search by id would miss, still shows in the count.
        const qint64 before = countOf(deviceB(), c.sqlTable);
        Outcome outcome = Outcome::written;
        try {
            // The record is applied in one unit of work, and what the configuration throws comes
            // out of this call. An exception of some other type is not caught here; GoogleTest
            // reports it as a failure and ends the test.
            applyOn(deviceB(), c.config(), record);
        } catch (const SyncParentMissingError&) {
            // The parent row is not on this device: payment 7202 names invoice 999. Handlers are
            // tried in order, so this one stands first; should the two types be related, a more
            // general one placed before it would take this exception too.
            outcome = Outcome::waits;
        } catch (const SyncRecordError&) {
            // The record itself is bad, as with 7002, whose order_state is "shipped". Unlike a
            // waiting record, it does not become good once another row arrives.
            outcome = Outcome::error;
        }
        // As a QString it is compared by content below; == between two const char pointers would
        // compare addresses.
        const QString expected = c.stored;
        const qint64 after = countOf(deviceB(), c.sqlTable);
        if (expected == "(error)" || expected == "(waits)" || expected == "(skipped)") {
            // The marker is turned into the result it stands for. For "(skipped)" that is
            // Outcome::written: 7507 has no product, applyOn returns without an exception, and the
            // next check finds the count unchanged.
            EXPECT_EQ(outcome, expected == "(error)"   ? Outcome::error
                               : expected == "(waits)" ? Outcome::waits
                                                       : Outcome::written);
            // This is what separates a skip from a write, and it also catches a row inserted
            // before the exception and not taken back.
            EXPECT_EQ(after, before);
            continue;
        }
        ASSERT_EQ(outcome, Outcome::written);
        // Exactly one more row: a record that changed an existing row, or wrote two, fails here
        // even if the column holds the right value.
        EXPECT_EQ(after, before + 1);
        // Server ids are numbers in a record and text in Remote_ID, hence the conversion: 7012 is
        // looked up as "7012". The cases with an unusable id, "7003x" and 7004.5, expect an error
        // and do not get this far.
        const SqlRow row =
            rowByRemoteId(deviceB(), c.sqlTable, QString::number(record.value("id").toInteger()));
        // An empty row, the fixture's answer when no row has this server id, fails here, and so
        // does a column name that the table does not have.
        ASSERT_TRUE(row.contains(c.column));
        const SqlValue value = row[c.column];
        if (expected == "(null)") {
            EXPECT_TRUE(value.isNull()) << value.toString().toStdString();
        } else if (expected.startsWith("(instant ")) {
            // Cuts the time out of the mark: "(instant " has 9 characters and the closing bracket
            // is 1, so "(instant 2025-03-01T14:05:00Z)" gives 2025-03-01T14:05:00Z.
            const QString instant = expected.mid(9).chopped(1);
            ASSERT_FALSE(value.isNull());
            // Both sides become milliseconds since the epoch, so the way the column writes its
            // time does not matter. Order 7019 arrives as 15:05 at +01:00 and matches 14:05 UTC;
            // coupon 8005 arrives without a zone and has to be read as UTC to match 08:30Z.
            EXPECT_EQ(sql::parseDateTime(value.toString()).toMSecsSinceEpoch(),
                      QDateTime::fromString(instant, Qt::ISODate).toMSecsSinceEpoch());
        } else {
            // Without this a null could pass where an empty text is expected, if both print as
            // nothing; the empty list of 7106 has to be an empty text.
            EXPECT_FALSE(value.isNull());
            // Marks become device B's ids, because the row was stored there. If move is 2 and
            // move2 is 3 on device B, ":move2,:move" expects "3,2". A text without marks is
            // compared as it stands: 7012 sends "1.2e3" and has to be stored as "1200". The lines
            // of 8103 come back with qty before sku, since QJsonObject keeps its keys sorted.
            EXPECT_EQ(value.toString(), test::withLocalIds(expected, worldB));
        }
    }
}

}  // namespace
}  // namespace kordavel
