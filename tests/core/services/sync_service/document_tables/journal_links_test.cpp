/*
 * Checks the links between journal entries and the documents they were posted for, in both
 * directions of the sync, and what a pulled null does to a parent link. On device A an entry gets
 * its server id, and an invoice or ticket that lists it must enter the outbox again. On device B
 * entries are pulled before their documents, and the link is made when the document arrives. The
 * last test pulls records without a parent over local rows that have one.
 */
#include "core/services/sync_service/tables/core_sync_configs.h"
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "core/services/sync_service/tables/sync_tables.h"
#include "tests/core/services/sync_service/document_tables/document_sync_fixture.h"

namespace kordavel {
namespace {

// Being a function, it fits the function pointer in the case table below, like the accessors of
// the other tables. The lookup result is dereferenced directly, so the key has to be a known one.
const SyncTableConfig& productConfig() {
    return *configForSyncKey(QStringLiteral("product"));
}

class JournalLinksTest : public test::DocumentSyncFixture {
  protected:
    // The markers in the SQL become local row ids, which mean something on one device only. The
    // address of the device picks the matching world: worldA for device A, otherwise worldB.
    qint64 insert(AppDatabase& device, const QString& sql) {
        return test::await(
            device.insert(test::withLocalIds(sql, &device == &deviceA() ? worldA : worldB)));
    }
    // The query has to name its column v and take the row id as its one parameter. A NULL comes
    // back as an empty string, which the last test reads as no link.
    QString value(AppDatabase& device, const QString& sql, qint64 id) {
        return test::await(device.select(sql, id)).value(0).value("v").toString();
    }
    // The server id given to the entry by a push, as the push engine writes it.
    void giveServerId(AppDatabase& device, qint64 move, const QString& remoteId) {
        // The entry is read and its id written in one unit of work. first() needs a row, so move
        // must be the local id of an entry that already exists on this device.
        test::await(device.unitOfWork([&](SqlSession& s) {
            const SyncTableConfig& config = accountMoveSyncConfig();
            config.setRemoteId(s, config.rowsByIds(s, {move}).first(), remoteId);
        }));
    }
    // Counts waiting upserts only; other operations and claimed rows are left out. A count instead
    // of a yes or no also shows a document that was queued twice.
    qint64 queued(AppDatabase& device, const char* key, qint64 row) {
        return test::await(device.select("SELECT count(*) AS n FROM \"SyncOutbox\" WHERE "
                                         "\"SyncKey\" = ? AND \"RowID\" = ? AND \"Operation\" = "
                                         "'upsert' AND \"Claimed\" = 0",
                                         QString::fromLatin1(key), row))
            .value(0)
            .value("n")
            .toLongLong();
    }
};

// A document lists the entries posted for it (they name it as their source), and the first
// server id of such an entry sends the document again, so that the server learns of it.
TEST_F(JournalLinksTest, ADocumentListsItsEntriesAndGoesAgainOnceTheyHaveServerIds) {
    struct Case {
        const char* what;
        const SyncTableConfig& (*config)();
        const char* key;
        const char* document;
        const char* sourceType;
        bool requeued;
    };
    // Each document already has a server id and names no parent, so its record is not held back
    // and wireOf has something to return.
    const QList<Case> cases = {
        {"invoice", &invoiceSyncConfig, "invoice",
         "INSERT INTO \"Invoice\" (\"Discount\", \"Payment_term\", \"Payment_mode\", "
         "\"Invoice_state\", \"Remote_ID\") VALUES ('0', 'immediat', 'cash', 'paid', '880')",
         "INVOICE_SALE", true},
        {"ticket", &ticketSyncConfig, "ticket",
         "INSERT INTO \"Ticket\" (\"Payment_mode\", \"Ticket_state\", \"Remote_ID\") VALUES "
         "('cash', 'confirmed', '881')",
         "TICKET_PAYMENT", true},
        {"payment", &paymentSyncConfig, "payment",
         "INSERT INTO \"Payment\" (\"State\", \"Payment_date\", \"Payment_mode\", \"Remote_ID\") "
         "VALUES ('confirmed', '2025-03-03T10:30:00.000Z', 'cash', '882')",
         "INVOICE_PAYMENT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 document = insert(deviceA(), QString::fromLatin1(c.document));
        // Source_id holds the local id of the document, and the entry starts without a server id.
        const qint64 move = test::await(deviceA().insert(
            "INSERT INTO \"AccountMove\" (\"Reference\", \"Source_type\", \"Source_id\") VALUES "
            "('r', ?, ?)",
            QString::fromLatin1(c.sourceType), document));
        const bool lists = QString(c.key) != "payment";
        if (lists) {
            // The entry is linked but cannot be named to the server yet, so the list is present
            // and empty.
            EXPECT_EQ(wireOf(deviceA(), c.config(), document)->value("account_move_ids"),
                      QJsonArray());
        }
        // The inserts above may have queued the document themselves. Without emptying the outbox,
        // the count below could not be put down to the entry's server id.
        test::await(deviceA().execute("DELETE FROM \"SyncOutbox\""));
        // Adding the local id keeps the server ids apart: an entry with local id 5 gets 995, the
        // next one 996.
        giveServerId(deviceA(), move, QString::number(990 + move));
        EXPECT_EQ(queued(deviceA(), c.key, document), c.requeued ? 1 : 0);
        if (lists) {
            EXPECT_EQ(wireOf(deviceA(), c.config(), document)->value("account_move_ids"),
                      (QJsonArray{990 + move}));
        }
        // The same id again (a repeated answer) queues nothing more.
        giveServerId(deviceA(), move, QString::number(990 + move));
        EXPECT_EQ(queued(deviceA(), c.key, document), c.requeued ? 1 : 0);
    }
}

// Entries come down before their documents (bootstrap and pulls by id go table by table): each
// is linked to its document when the document arrives, never to another document.
TEST_F(JournalLinksTest, EntriesPulledBeforeTheirDocumentsAreLinkedWhenTheyArrive) {
    // In a pulled entry source_id is the server id of the document, here 8801, not a local row id.
    applyOn(
        deviceB(), accountMoveSyncConfig(),
        R"({"id":9701,"reference":"INV/4/2026","source_type":"INVOICE_SALE","source_id":8801})");
    applyOn(deviceB(), accountMoveSyncConfig(),
            R"({"id":9702,"reference":"TCK/4/2026","source_type":"TICKET_SALE","source_id":8802})");
    applyOn(
        deviceB(), accountMoveSyncConfig(),
        R"({"id":9703,"reference":"INV/4/2026","source_type":"INVOICE_PAYMENT","source_id":8803})");
    // Carries the same number 8801 as the first entry, so a match by number that ignored the
    // source type would tie it to the invoice.
    applyOn(deviceB(), accountMoveSyncConfig(),
            R"({"id":9704,"reference":"DIV","source_type":"MANUAL","source_id":8801})");
    const QString sourceOf =
        QStringLiteral("SELECT \"Source_id\" AS v FROM \"AccountMove\" WHERE \"Remote_ID\" = ?");
    // The column must stay NULL until the document arrives. The server's number kept there would
    // read as a local row id and could point to another document.
    for (const char* move : {"9701", "9702", "9703"})
        EXPECT_EQ(test::await(deviceB().select(sourceOf, QString::fromLatin1(move)))
                      .value(0)
                      .value("v")
                      .isNull(),
                  true)
            << move;

    // The list holds a null beside 9701. It must be dropped, as the check of AccountMove_IDs below
    // expects the local id of 9701 alone.
    applyOn(
        deviceB(), invoiceSyncConfig(),
        R"({"id":8801,"payment_term":"immediat","payment_mode":"cash","invoice_state":"paid","account_move_ids":[9701,null]})");
    applyOn(
        deviceB(), ticketSyncConfig(),
        R"({"id":8802,"payment_mode":"cash","ticket_state":"confirmed","account_move_ids":[9702]})");
    applyOn(
        deviceB(), paymentSyncConfig(),
        R"({"id":8803,"state":"confirmed","payment_date":"2026-03-03T10:30:00.000Z","payment_mode":"cash"})");
    const auto localOf = [this](const char* table, const char* remote) {
        return rowByRemoteId(deviceB(), table, remote)["ID"].toLongLong();
    };
    // Reads the database at each call, so it also serves for 9705, which is pulled later.
    const auto sourceNow = [&](const char* move) {
        return rowByRemoteId(deviceB(), "AccountMove", move)["Source_id"];
    };
    EXPECT_EQ(sourceNow("9701").toLongLong(), localOf("Invoice", "8801"));
    EXPECT_EQ(sourceNow("9702").toLongLong(), localOf("Ticket", "8802"));
    // The source type INVOICE_PAYMENT leads to the payment, not to an invoice, although its name
    // begins that way.
    EXPECT_EQ(sourceNow("9703").toLongLong(), localOf("Payment", "8803"));
    // An entry of a kind without a document keeps no number another document could match.
    EXPECT_TRUE(sourceNow("9704").isNull());
    EXPECT_EQ(rowByRemoteId(deviceB(), "Invoice", "8801")["AccountMove_IDs"].toString(),
              QString::number(localOf("AccountMove", "9701")));
    // No row may be left here once the documents have arrived, not even for the MANUAL entry 9704.
    EXPECT_EQ(rowsOf(deviceB(), "SyncMoveSource").size(), 0);

    // An entry pulled once its document is here is linked at once.
    applyOn(
        deviceB(), accountMoveSyncConfig(),
        R"({"id":9705,"reference":"INV/4/2026","source_type":"INVOICE_SALE_CANCEL","source_id":8801})");
    EXPECT_EQ(sourceNow("9705").toLongLong(), localOf("Invoice", "8801"));
    EXPECT_EQ(rowsOf(deviceB(), "SyncMoveSource").size(), 0);
}

// The echo of a row this device pushed before the row's parent had a server id names no parent:
// the local link stays. A null for a parent the server knows is a link taken away.
TEST_F(JournalLinksTest, APulledNullKeepsALinkToAParentNotSentYet) {
    struct Case {
        const char* what;
        const SyncTableConfig& (*config)();
        const char* table;
        const char* column;
        const char* row;
        const char* record;
        bool kept;
    };
    // What decides is whether the parent has a server id: order 7401 keeps its unsent partner and
    // order 7402 loses its known one, though both records say partner_id null. Order 7403 gets a
    // record without the key at all, and its unsent address stays too.
    const QList<Case> cases = {
        {"an order and its unsent partner", &orderSyncConfig, "Order", "Partner_ID",
         "INSERT INTO \"Order\" (\"Order_state\", \"Partner_ID\", \"Remote_ID\") VALUES "
         "('draft', :localPartner, '7401')",
         R"({"id":7401,"order_state":"draft","partner_id":null})", true},
        {"an order and its known partner", &orderSyncConfig, "Order", "Partner_ID",
         "INSERT INTO \"Order\" (\"Order_state\", \"Partner_ID\", \"Remote_ID\") VALUES "
         "('draft', :partner, '7402')",
         R"({"id":7402,"order_state":"draft","partner_id":null})", false},
        {"an order and its unsent address", &orderSyncConfig, "Order", "Invoice_address_ID",
         "INSERT INTO \"Order\" (\"Order_state\", \"Invoice_address_ID\", \"Remote_ID\") VALUES "
         "('draft', :localAddress, '7403')",
         R"({"id":7403,"order_state":"draft"})", true},
        {"a variant and its unsent catalogue", &productConfig, "Product", "ProductCatalog_ID",
         "INSERT INTO \"Product\" (\"BuyPrice\", \"SellPrice\", \"ProductCatalog_ID\", "
         "\"Remote_ID\") VALUES ('1', '2', :localCatalogue, '3401')",
         R"({"id":3401,"buy_price":"1","sell_price":"2","product_catalog_id":null})", true},
        {"a variant and its known catalogue", &productConfig, "Product", "ProductCatalog_ID",
         "INSERT INTO \"Product\" (\"BuyPrice\", \"SellPrice\", \"ProductCatalog_ID\", "
         "\"Remote_ID\") VALUES ('1', '2', :catalogue, '3402')",
         R"({"id":3402,"buy_price":"1","sell_price":"2","product_catalog_id":null})", false},
        {"a delivery and its unsent carrier", &deliverySyncConfig, "Delivery",
         "Transport_provider_ID",
         "INSERT INTO \"Delivery\" (\"state\", \"Transport_provider_ID\", \"Remote_ID\") VALUES "
         "('draft', :localPartner, '8901')",
         R"({"id":8901,"state":"draft","transport_provider_id":null})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 row = insert(deviceA(), QString::fromLatin1(c.row));
        // Table and column names cannot be bound as SQL parameters, so arg puts them into the
        // text; only the row id is bound.
        const QString before =
            value(deviceA(),
                  QStringLiteral("SELECT \"%1\" AS v FROM \"%2\" WHERE \"ID\" = ?")
                      .arg(QLatin1String(c.column), QLatin1String(c.table)),
                  row);
        // If the link were empty from the start, the cases that expect it to be kept would pass
        // without proving anything.
        ASSERT_FALSE(before.isEmpty());
        test::await(deviceA().execute("DELETE FROM \"SyncOutbox\""));
        // The record's id equals the Remote_ID of the row just inserted, so the pull meets that
        // row.
        applyOn(deviceA(), c.config(), QString::fromUtf8(c.record));
        const QString after =
            value(deviceA(),
                  QStringLiteral("SELECT \"%1\" AS v FROM \"%2\" WHERE \"ID\" = ?")
                      .arg(QLatin1String(c.column), QLatin1String(c.table)),
                  row);
        // A link taken away is NULL in the row, which value returns as an empty string, equal to
        // QString().
        EXPECT_EQ(after, c.kept ? before : QString());
    }
}

}  // namespace
}  // namespace kordavel
