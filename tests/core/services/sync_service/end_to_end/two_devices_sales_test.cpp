/*
 * Runs two full devices against one local back end and checks that their data converges. A test
 * changes rows or sells on one device, sweeps until nothing moves, then compares both databases
 * with the server. Local ids differ from device to device, so rows are matched through Remote_ID,
 * and deviceLinks() and serverLinks() turn whole databases into sorted text that can be compared
 * directly. Device a exists from SetUp on; the second is created by the first call of deviceB(),
 * and the moment of that call decides how much it has to download.
 */
#include "core/helpers/label_translator.h"
#include "core/services/bus_service/events/company_wiped_event.h"
#include "core/services/sync_service/tables/core_sync_configs.h"
#include "tests/core/services/sync_service/end_to_end/sales_device.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <sqlite3.h>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Rows of a table in a database file other than the open one, read with SQLite itself.
qint64 rowsInFile(const QString& path, const char* table) {
    sqlite3* file = nullptr;
    // Stays -1 when the file cannot be opened or the table cannot be read, so a failure is not
    // mistaken for an empty table, which gives 0.
    qint64 n = -1;
    // Read-only mode also keeps SQLite from creating a missing file, which would otherwise look
    // like an existing database without tables.
    if (sqlite3_open_v2(path.toUtf8().constData(), &file, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // A table name cannot be a bound parameter, so it is quoted and pasted into the statement.
        const QByteArray sql = QByteArray("SELECT count(*) FROM \"") + table + "\"";
        if (sqlite3_prepare_v2(file, sql.constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        // Finalising a null statement does nothing, so this also holds when the prepare step
        // failed.
        sqlite3_finalize(st);
    }
    // Runs after a failed open too, because SQLite can hand out a handle even then and it has to
    // be released.
    sqlite3_close(file);
    return n;
}

// The devices' references, links and stock are compared by server id: what a device holds must
// be what the server holds and what the other device holds.
class TwoDevicesSalesTest : public SyncEngineFixture {
  protected:
    void SetUp() override {
        SyncEngineFixture::SetUp();
        // The stamp duty settings are installed globally and hold for both devices, so they are
        // set before any device exists.
        StampDuty::install(StampDutySettings::legacy());
        // The English texts that ship, so that a notice reads as the user sees it.
        QFile file(QStringLiteral(":/i18n/en/sync_status.json"));
        // An ASSERT that fails in SetUp makes the test framework skip the test body, so no test
        // runs on keys instead of texts.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject texts = QJsonDocument::fromJson(file.readAll()).object();
        // The texts are captured by copy because the translator outlives this function. An unknown
        // key is shown as itself, with the arguments still filled in.
        setLabelTranslator([texts](const QString& key, const TranslationArgs& args) {
            const auto it = texts.find(key);
            return fillArguments(it == texts.end() ? key : it->toString(), args);
        });
        // Both devices read this clock, and the references expected in the tests end in the year
        // set here, 2026.
        clock.set(QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC));
        // The company's regime as the owner set it on the server (the record pull writes it).
        const PeerReply patched = peer().request(
            "PATCH", peer().url("/companies/1"),
            QJsonDocument(QJsonObject{{"tax_regime", "real"}}).toJson(QJsonDocument::Compact),
            {{"Content-Type", "application/json"},
             {"Authorization", "Bearer " + tokens.token.toUtf8()}});
        ASSERT_EQ(patched.status, 200) << patched.body.toStdString();
        await(db().select("SELECT 1"));  // the fixture's own folder is taken first
        // Built only after the fixture's database is open, with the account, HTTP client and clock
        // that the second device will share.
        a = std::make_unique<SalesDevice>(tokens, http, clock);
        a->open();
    }
    void TearDown() override {
        // The devices go before the fixture because they hold references to its tokens and HTTP
        // client. The translator is global and is cleared so that it does not carry over into
        // other tests.
        b.reset();
        a.reset();
        setLabelTranslator({});
        SyncEngineFixture::TearDown();
    }

    SalesDevice& deviceB() {
        // Created once and then reused. A test that calls this late gets a device that downloads
        // whatever the company holds by then; a test that calls it early gets one that follows the
        // changes.
        if (!b) {
            b = std::make_unique<SalesDevice>(tokens, http, clock);
            b->open();
        }
        return *b;
    }

    // Sweeps on both devices until a round moves nothing; every sweep must end without error.
    void syncUntilQuiet() {
        // One round is seldom enough: what a sends in a round can reach b in the same round, but
        // what b then sends reaches a only in the next. The limit of eight turns an exchange that
        // never settles into a failure instead of an endless loop.
        for (int round = 0; round < 8; ++round) {
            qint64 moved = 0;
            // Uses the pointers themselves and not deviceB(), so synchronising never creates the
            // second device as a side effect.
            for (SalesDevice* device : {a.get(), b.get()}) {
                if (!device) continue;
                const SyncSummary s = device->sweep();
                // A failed ASSERT leaves only this function; the calling test goes on with its
                // next statement.
                ASSERT_FALSE(s.error) << "round " << round << ": " << s.error->toStdString();
                // Pending rows count as movement, so a round that sent nothing but still has
                // something waiting is not taken for quiet.
                moved += s.sent + s.received + s.pending;
            }
            if (moved == 0) return;
        }
        ADD_FAILURE() << "the devices did not become quiet";
    }

    // A storable variant of a new catalogue taxed with VAT, with that stock.
    qint64 newArticle(SalesDevice& d, const char* name, const char* price, const char* stock) {
        // The tax is looked up by name because its local ID can differ between devices, and
        // Tax_ids below stores local IDs.
        const qint64 vat =
            await(d.db().select("SELECT \"ID\" FROM \"Tax\" WHERE \"Name\" = 'TVA_19'"))
                .value(0)
                .value("ID")
                .toLongLong();
        // The catalogue comes first because the product row needs its ID. Tax_ids is a
        // comma-separated text of IDs, so a single tax is simply its number as text.
        const qint64 catalogue = await(d.db().insert(
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\", \"UnitOfMesure\", "
            "\"Tax_ids\") VALUES (?, 'storable', 'unit', ?)",
            QString::fromUtf8(name), QString::number(vat)));
        return await(d.db().insert(
            "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", \"Quantity\", "
            "\"ProductCatalog_ID\") VALUES (?, '1', ?, ?, ?)",
            QString::fromUtf8(name), QString::fromLatin1(price), QString::fromLatin1(stock),
            catalogue));
    }
    static qint64 localOf(SalesDevice& d, const char* table, const QString& remoteId) {
        // Gives 0 when the device has no row with that server id, so callers check for a value
        // above 0 before using it.
        return localIdOn(d.db(), QString::fromLatin1(table), remoteId).value_or(0);
    }
    static QString remoteOf(SalesDevice& d, const char* table, qint64 id) {
        // Empty when the row is absent or has not yet received a server id, so a sync has to come
        // between inserting a row and asking for this.
        return await(d.db().select(QStringLiteral("SELECT \"Remote_ID\" AS r FROM \"%1\" WHERE "
                                                  "\"ID\" = ?")
                                       .arg(QLatin1String(table)),
                                   id))
            .value(0)
            .value("r")
            .toString();
    }
    static QList<TicketCartLine> cart(SalesDevice& device, qint64 product, const char* quantity) {
        // The product is read afresh from the device that sells, so a cart belongs to that device
        // and its product must be given by that device's local ID.
        const std::optional<ProductModel> p = await(device.products.getProduct(product));
        EXPECT_TRUE(p && p->productCatalog());
        return {TicketCartLine(*p, d(quantity))};
    }
    static QString quantityOf(AppDatabase& db, qint64 product) {
        // Returned as the stored text, so the tests compare the exact spelling: "13" would not
        // equal "13.0".
        return await(
                   db.select("SELECT \"Quantity\" AS q FROM \"Product\" WHERE \"ID\" = ?", product))
            .value(0)
            .value("q")
            .toString();
    }

    // The references of one kind held on the server.
    QStringList serverReferences(const QString& table, const QString& key) {
        QStringList refs;
        for (const QJsonValue& row : serverRows(table)) refs.append(row[key].toString());
        // Sorted so that row order does not matter, with duplicates kept: the check for a
        // reference taken twice depends on seeing both.
        refs.sort();
        return refs;
    }
    static QStringList references(SalesDevice& d, const char* table, const char* column) {
        QStringList refs;
        for (const SqlRow& row :
             await(d.db().select(QStringLiteral("SELECT \"%1\" AS r FROM \"%2\"")
                                     .arg(QLatin1String(column), QLatin1String(table)))))
            refs.append(row["r"].toString());
        // The same sorting as in serverReferences(), so the two lists can be compared as they are.
        refs.sort();
        return refs;
    }

    // Every document's links as server ids, one line per row, sorted: partner and order of the
    // headers, parent, product, order line and taxes of the lines, the entries a document lists
    // and the entries that name it as their source, and each entry's lines.
    static QStringList deviceLinks(SalesDevice& d);
    QStringList serverLinks();

    // A request to the back end as another device of the company would make it.
    QJsonValue asOtherDevice(const char* path, QJsonObject body) {
        // The body is taken by value so that company and device can be added to it. The device id
        // given is that of neither device under test.
        body.insert("company_id", kCompany);
        body.insert("device_id", "other-device");
        const PeerReply reply =
            peer().request("POST", peer().url(QString::fromLatin1(path)),
                           QJsonDocument(body).toJson(QJsonDocument::Compact),
                           {{"Content-Type", "application/json"},
                            {"Authorization", "Bearer " + tokens.token.toUtf8()}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.json();
    }
    // The revenue booked on the device: credits less debits of the class 7 accounts.
    static Decimal revenue(SalesDevice& device) {
        // Debits count against credits, so a reversal lowers the sum: a sale credited with 400 and
        // later debited with 400 leaves 0. An empty amount is read as "0" before parsing, since a
        // line may fill only one of its two sides.
        Decimal total;
        for (const SqlRow& line :
             await(device.db().select("SELECT \"Debit\", \"Credit\" FROM \"AccountMoveLine\" WHERE "
                                      "\"Account\" LIKE '7%'")))
            total +=
                Decimal::parse(line["Credit"].toString().isEmpty() ? "0"
                                                                   : line["Credit"].toString()) -
                Decimal::parse(line["Debit"].toString().isEmpty() ? "0" : line["Debit"].toString());
        return total;
    }
    static void addAddressOn(SalesDevice& device, const char* line) {
        await(device.db().insert("INSERT INTO \"Address\" (\"Address1\") VALUES (?)",
                                 QString::fromUtf8(line)));
    }
    static QString column(SalesDevice& device, const QString& sql, qint64 id) {
        // The statement must name its result column v and hold exactly one placeholder, for the
        // ID. No matching row gives an empty text.
        return await(device.db().select(sql, id)).value(0).value("v").toString();
    }

    // Declared before the devices so that it outlives them; each device keeps a reference to it.
    ManualClock clock;
    std::unique_ptr<SalesDevice> a;
    // Null until deviceB() is first called, which syncUntilQuiet() allows for.
    std::unique_ptr<SalesDevice> b;
};

QString idsText(QList<QString> ids) {
    // Works on its own copy of the list. Empty entries, which stand for rows without a server id,
    // are dropped. The rest are sorted as text, so "9", "" and "10" become "10,9"; the order is
    // not numeric, but it is the same for device and server.
    ids.removeAll(QString());
    std::sort(ids.begin(), ids.end());
    return ids.join(u',');
}

QStringList TwoDevicesSalesTest::deviceLinks(SalesDevice& d) {
    AppDatabase& db = d.db();
    // Server id of every row of the tables linked, by local id.
    const auto remoteIds = [&db](const char* table) {
        QHash<qint64, QString> ids;
        for (const SqlRow& row :
             await(db.select(QStringLiteral("SELECT \"ID\", \"Remote_ID\" FROM \"%1\"")
                                 .arg(QLatin1String(table)))))
            ids.insert(row["ID"].toLongLong(), row["Remote_ID"].toString());
        return ids;
    };
    const QHash<qint64, QString> partners = remoteIds("Partner");
    const QHash<qint64, QString> orders = remoteIds("Order");
    const QHash<qint64, QString> orderLines = remoteIds("Order_line");
    const QHash<qint64, QString> invoices = remoteIds("Invoice");
    const QHash<qint64, QString> tickets = remoteIds("Ticket");
    const QHash<qint64, QString> payments = remoteIds("Payment");
    const QHash<qint64, QString> products = remoteIds("Product");
    const QHash<qint64, QString> taxes = remoteIds("Tax");
    const QHash<qint64, QString> moves = remoteIds("AccountMove");
    // Keeps two cases apart: "-" means the row has no link, "?" means it has one but the local row
    // it points to is absent.
    const auto of = [](const QHash<qint64, QString>& ids, const SqlValue& id) {
        return id.isNull() ? QStringLiteral("-") : ids.value(id.toLongLong(), QStringLiteral("?"));
    };
    // Translates a comma-separated list of local IDs. If 3 maps to 41 and 5 is unknown, "3,5"
    // becomes "41,?", so a broken link stays visible in the text.
    const auto listOf = [](const QHash<qint64, QString>& ids, const SqlValue& list) {
        QList<QString> remote;
        for (const QString& id : list.toString().split(u',', Qt::SkipEmptyParts))
            remote.append(ids.value(id.toLongLong(), QStringLiteral("?")));
        return idsText(remote);
    };
    // The entries naming each document as their source, by document table and server id.
    QHash<QString, QList<QString>> sourced;
    QStringList lines;
    // Entries are read before the documents because this loop fills sourced, which the invoice,
    // ticket and payment lines below look up.
    for (const SqlRow& m : await(db.select(
             "SELECT \"Remote_ID\", \"Source_type\", \"Source_id\" FROM \"AccountMove\""))) {
        const std::optional<QString> table = accountMoveSourceTable(m["Source_type"].toString());
        // All branches are lasting hashes, so the reference binds without a copy. Without a source
        // table the choice does not matter, since source then becomes "-" and docs is not
        // consulted.
        const QHash<qint64, QString>& docs = !table                               ? payments
                                             : *table == QLatin1String("Invoice") ? invoices
                                             : *table == QLatin1String("Ticket")  ? tickets
                                                                                  : payments;
        const QString source = table ? of(docs, m["Source_id"]) : QStringLiteral("-");
        // The key joins table and server id, as in "Invoice41", because ids are unique only within
        // a table: invoice 41 and ticket 41 must keep their entries apart.
        sourced[table.value_or(QString()) + source].append(m["Remote_ID"].toString());
        lines << QStringLiteral("move %1 %2 of %3")
                     .arg(m["Remote_ID"].toString(), m["Source_type"].toString(), source);
    }
    // Debit and credit do not go into the text; the lines compare links, while amounts are
    // compared through revenue().
    for (const SqlRow& l :
         await(db.select("SELECT \"Remote_ID\", \"AccountMove_ID\", \"Debit\", \"Credit\" FROM "
                         "\"AccountMoveLine\"")))
        lines << QStringLiteral("move line %1 of %2")
                     .arg(l["Remote_ID"].toString(), of(moves, l["AccountMove_ID"]));
    const QHash<qint64, QString> catalogues = remoteIds("ProductCatalog");
    // Ties each product to its catalogue by server id, so a product attached to the wrong
    // catalogue shows up as a differing line.
    for (const SqlRow& p :
         await(db.select("SELECT \"Remote_ID\", \"ProductCatalog_ID\" FROM \"Product\"")))
        lines << QStringLiteral("product %1 of %2")
                     .arg(p["Remote_ID"].toString(), of(catalogues, p["ProductCatalog_ID"]));
    for (const SqlRow& o :
         await(db.select("SELECT \"Remote_ID\", \"Partner_ID\", \"Order_ref\" FROM \"Order\"")))
        lines << QStringLiteral("order %1 %2 partner %3")
                     .arg(o["Remote_ID"].toString(), o["Order_ref"].toString(),
                          of(partners, o["Partner_ID"]));
    // Taxes are kept as a list of local IDs on the device, hence listOf() here and of() for the
    // single links.
    for (const SqlRow& l : await(db.select("SELECT \"Remote_ID\", \"Order_ID\", \"Product_ID\", "
                                           "\"Tax_ids\" FROM \"Order_line\"")))
        lines << QStringLiteral("order line %1 of %2 product %3 taxes %4")
                     .arg(l["Remote_ID"].toString(), of(orders, l["Order_ID"]),
                          of(products, l["Product_ID"]), listOf(taxes, l["Tax_ids"]));
    // Shows both directions of the link between invoice and entries: "lists" is what the invoice
    // row names, "sourced" is what the entries name as their source. The first test demands that
    // the two agree.
    for (const SqlRow& i : await(db.select("SELECT \"Remote_ID\", \"Invoice_ref\", \"Partner_ID\", "
                                           "\"Order_ID\", \"AccountMove_IDs\" FROM \"Invoice\"")))
        lines << QStringLiteral("invoice %1 %2 partner %3 order %4 lists %5 sourced %6")
                     .arg(i["Remote_ID"].toString(), i["Invoice_ref"].toString(),
                          of(partners, i["Partner_ID"]), of(orders, i["Order_ID"]),
                          listOf(moves, i["AccountMove_IDs"]),
                          idsText(sourced.value("Invoice" + i["Remote_ID"].toString())));
    for (const SqlRow& l : await(db.select("SELECT \"Remote_ID\", \"invoice_ID\", \"Product_ID\", "
                                           "\"Order_line_ID\", \"Tax_ids\" FROM \"Invoice_line\"")))
        lines << QStringLiteral("invoice line %1 of %2 product %3 order line %4 taxes %5")
                     .arg(l["Remote_ID"].toString(), of(invoices, l["invoice_ID"]),
                          of(products, l["Product_ID"]), of(orderLines, l["Order_line_ID"]),
                          listOf(taxes, l["Tax_ids"]));
    // A ticket line has no partner field; the customer, if there is one, can be seen through the
    // order.
    for (const SqlRow& t : await(db.select("SELECT \"Remote_ID\", \"Ticket_ref\", \"Order_ID\", "
                                           "\"AccountMove_IDs\" FROM \"Ticket\"")))
        lines << QStringLiteral("ticket %1 %2 order %3 lists %4 sourced %5")
                     .arg(t["Remote_ID"].toString(), t["Ticket_ref"].toString(),
                          of(orders, t["Order_ID"]), listOf(moves, t["AccountMove_IDs"]),
                          idsText(sourced.value("Ticket" + t["Remote_ID"].toString())));
    for (const SqlRow& l : await(db.select("SELECT \"Remote_ID\", \"ticket_ID\", \"Product_ID\", "
                                           "\"Order_line_ID\", \"Tax_ids\" FROM \"Ticket_line\"")))
        lines << QStringLiteral("ticket line %1 of %2 product %3 order line %4 taxes %5")
                     .arg(l["Remote_ID"].toString(), of(tickets, l["ticket_ID"]),
                          of(products, l["Product_ID"]), of(orderLines, l["Order_line_ID"]),
                          listOf(taxes, l["Tax_ids"]));
    // Payments print only the entries that name them, as no list of entries is read from the
    // payment row.
    for (const SqlRow& p :
         await(db.select("SELECT \"Remote_ID\", \"Invoice_ID\", \"Partner_ID\" FROM \"Payment\"")))
        lines << QStringLiteral("payment %1 of %2 partner %3 sourced %4")
                     .arg(p["Remote_ID"].toString(), of(invoices, p["Invoice_ID"]),
                          of(partners, p["Partner_ID"]),
                          idsText(sourced.value("Payment" + p["Remote_ID"].toString())));
    // Rows come in each database's own order, so the lines are sorted; they contain server ids and
    // references but no local IDs, which makes the lists of two devices comparable.
    lines.sort();
    return lines;
}

// Builds from the server's rows the same text that deviceLinks() builds from a database. The two
// functions have to stay in step: a change of wording, field order or placeholder in one without
// the other makes every comparison fail.
QStringList TwoDevicesSalesTest::serverLinks() {
    // A null and an absent field both become "-", the mark deviceLinks() gives to a NULL column.
    const auto id = [](const QJsonValue& v) {
        return v.isNull() || v.isUndefined() ? QStringLiteral("-") : QString::number(v.toInteger());
    };
    // A null or absent list counts as an empty array and yields an empty text, like an empty list
    // column on the device.
    const auto list = [](const QJsonValue& v) {
        QList<QString> ids;
        for (const QJsonValue& e : v.toArray()) ids.append(QString::number(e.toInteger()));
        return idsText(ids);
    };
    QHash<QString, QList<QString>> sourced;
    QStringList lines;
    // Comes first for the same reason as on the device: the documents below read what this loop
    // gathers in sourced.
    for (const QJsonValue& m : serverRows("account_move")) {
        const std::optional<QString> table = accountMoveSourceTable(m["source_type"].toString());
        // The server's links are already server ids, so nothing is looked up here. An id the
        // device could not resolve appears there as "?" and so differs from the number printed
        // here.
        const QString source = table ? id(m["source_id"]) : QStringLiteral("-");
        sourced[table.value_or(QString()) + source].append(id(m["id"]));
        lines << QStringLiteral("move %1 %2 of %3")
                     .arg(id(m["id"]), m["source_type"].toString(), source);
    }
    // From here on each loop mirrors the one of the same table in deviceLinks(), with the server's
    // field names.
    for (const QJsonValue& l : serverRows("account_move_line"))
        lines << QStringLiteral("move line %1 of %2").arg(id(l["id"]), id(l["account_move_id"]));
    for (const QJsonValue& p : serverRows("product"))
        lines << QStringLiteral("product %1 of %2").arg(id(p["id"]), id(p["product_catalog_id"]));
    for (const QJsonValue& o : serverRows("order"))
        lines << QStringLiteral("order %1 %2 partner %3")
                     .arg(id(o["id"]), o["order_ref"].toString(), id(o["partner_id"]));
    for (const QJsonValue& l : serverRows("order_line"))
        lines << QStringLiteral("order line %1 of %2 product %3 taxes %4")
                     .arg(id(l["id"]), id(l["order_id"]), id(l["product_id"]), list(l["tax_ids"]));
    for (const QJsonValue& i : serverRows("invoice"))
        lines << QStringLiteral("invoice %1 %2 partner %3 order %4 lists %5 sourced %6")
                     .arg(id(i["id"]), i["invoice_ref"].toString(), id(i["partner_id"]),
                          id(i["order_id"]), list(i["account_move_ids"]),
                          idsText(sourced.value("Invoice" + id(i["id"]))));
    for (const QJsonValue& l : serverRows("invoice_line"))
        lines << QStringLiteral("invoice line %1 of %2 product %3 order line %4 taxes %5")
                     .arg(id(l["id"]), id(l["invoice_id"]), id(l["product_id"]),
                          id(l["order_line_id"]), list(l["tax_ids"]));
    for (const QJsonValue& t : serverRows("ticket"))
        lines << QStringLiteral("ticket %1 %2 order %3 lists %4 sourced %5")
                     .arg(id(t["id"]), t["ticket_ref"].toString(), id(t["order_id"]),
                          list(t["account_move_ids"]),
                          idsText(sourced.value("Ticket" + id(t["id"]))));
    for (const QJsonValue& l : serverRows("ticket_line"))
        lines << QStringLiteral("ticket line %1 of %2 product %3 order line %4 taxes %5")
                     .arg(id(l["id"]), id(l["ticket_id"]), id(l["product_id"]),
                          id(l["order_line_id"]), list(l["tax_ids"]));
    for (const QJsonValue& p : serverRows("payment"))
        lines << QStringLiteral("payment %1 of %2 partner %3 sourced %4")
                     .arg(id(p["id"]), id(p["invoice_id"]), id(p["partner_id"]),
                          idsText(sourced.value("Payment" + id(p["id"]))));
    // Uses the same text order as deviceLinks(), so equal content gives equal lists.
    lines.sort();
    return lines;
}

// Both devices sell offline (a till ticket and an invoiced sale each), then synchronise: no
// reference is taken twice in the company, the stock is the same and right everywhere, and every
// document links the same rows by server id on both devices and on the server.
TEST_F(TwoDevicesSalesTest, OfflineSalesOnTwoDevicesEndWithOneNumberingOneStockAndTheSameLinks) {
    // The first sweep of a happens before the second device exists, which makes a the first to be
    // bound and gives it the empty series code.
    ASSERT_FALSE(a->sweep().error);
    EXPECT_EQ(await(a->series.code()), QString());  // bound first: the plain series
    const qint64 couscousA = newArticle(*a, "Couscous", "100", "20");
    const qint64 customerA = await(a->db().insert(
        "INSERT INTO \"Partner\" (\"CompanyName\", \"PartnerType\") VALUES ('Atlas', 'customer')"));
    // Gives the article and the customer their server ids; without them remoteOf() below would
    // return nothing to look up on the other device.
    syncUntilQuiet();

    SalesDevice& second = deviceB();
    syncUntilQuiet();
    // The second device to join gets a code of its own, which later keeps its references apart
    // from those of the first.
    EXPECT_EQ(await(second.series.code()), QStringLiteral("2"));
    // Goes from the local ID on a to the server id and from there to the local ID on the second
    // device, as the two local IDs need not be equal.
    const qint64 couscousB = localOf(second, "Product", remoteOf(*a, "Product", couscousA));
    const qint64 customerB = localOf(second, "Partner", remoteOf(*a, "Partner", customerA));
    ASSERT_GT(couscousB, 0);
    ASSERT_GT(customerB, 0);
    // Both devices start from the same 20 before they sell, so the final stock can be worked out
    // by hand.
    EXPECT_EQ(quantityOf(second.db(), couscousB), "20");

    // Offline: each device sells from its own copy.
    const TicketModel ticketA =
        await(a->till.checkout(cart(*a, couscousA, "2"), PaymentMode::cash, true));
    // No sweep runs between the four sales, so neither device knows of the other's numbers or
    // stock while it sells.
    const InvoicedSale saleA = await(
        a->till.checkoutForCustomer(cart(*a, couscousA, "1"), customerA, PaymentMode::cash, true));
    const TicketModel ticketB =
        await(second.till.checkout(cart(second, couscousB, "3"), PaymentMode::cash, true));
    const InvoicedSale saleB = await(second.till.checkoutForCustomer(
        cart(second, couscousB, "1"), customerB, PaymentMode::cash, true));
    // Each device counts from 0 on its own without asking the server. Both therefore issue number
    // 0, and only the "-2" in the prefix of the second device keeps the references distinct.
    EXPECT_EQ(ticketA.ticketRef(), "TCK/0/2026");
    EXPECT_EQ(saleA.invoice.invoiceRef(), "INV/0/2026");
    EXPECT_EQ(ticketB.ticketRef(), "TCK-2/0/2026");
    EXPECT_EQ(saleB.invoice.invoiceRef(), "INV-2/0/2026");

    syncUntilQuiet();

    // Holds the names one kind of document goes by: its table and field on the server, then its
    // table and column on the device.
    struct Kind {
        const char* key;
        const char* wire;
        const char* table;
        const char* column;
    };
    for (const Kind& k : {Kind{"order", "order_ref", "Order", "Order_ref"},
                          Kind{"invoice", "invoice_ref", "Invoice", "Invoice_ref"},
                          Kind{"ticket", "ticket_ref", "Ticket", "Ticket_ref"}}) {
        SCOPED_TRACE(k.key);
        const QStringList onServer = serverReferences(k.key, k.wire);
        // A set drops repeats, so its size equals that of the list only if no reference occurs
        // twice. Two documents both called INV/0/2026 would give a set one smaller than the list.
        EXPECT_EQ(QSet<QString>(onServer.begin(), onServer.end()).size(), onServer.size())
            << onServer.join(", ").toStdString();
        // The comparison also catches a document that is absent from one device or was stored
        // there twice.
        EXPECT_EQ(references(*a, k.table, k.column), onServer);
        EXPECT_EQ(references(second, k.table, k.column), onServer);
    }
    // Each of the four sales has an order behind it, the two till tickets included.
    EXPECT_EQ(serverReferences("order", "order_ref").size(), 4);

    // 20 less 2, 1, 3 and 1 sold.
    EXPECT_EQ(quantityOf(a->db(), couscousA), "13");
    EXPECT_EQ(quantityOf(second.db(), couscousB), "13");
    const QJsonArray products = serverRows("product");
    // One row proves that the second device took over the article and did not create another on
    // the server.
    ASSERT_EQ(products.size(), 1);
    EXPECT_EQ(products.first()["quantity"].toString(), "13");

    const QStringList links = serverLinks();
    // Both devices are compared with one snapshot of the server, which also makes them equal to
    // each other.
    EXPECT_EQ(deviceLinks(*a), links);
    EXPECT_EQ(deviceLinks(second), links);
    // Nothing unlinked: every document names its entries and every entry its document, and no
    // row refers to one the server does not hold.
    static const QRegularExpression listed(QStringLiteral(" lists (\\S*) sourced (\\S*)$"));
    for (const QString& line : links) {
        SCOPED_TRACE(line.toStdString());
        // " of -" marks a row without its parent, such as an invoice line without an invoice. A
        // "partner -" is allowed, since a till sale need not have a customer.
        EXPECT_FALSE(line.contains(" of -") || line.contains(u'?'));
        const QRegularExpressionMatch entries = listed.match(line);
        // Only invoice and ticket lines have a "lists" part; the other kinds end their check here.
        if (!entries.hasMatch()) continue;
        // The pattern also matches an empty list, so a document without entries gets this far and
        // fails here instead of being passed over.
        EXPECT_FALSE(entries.captured(1).isEmpty());
        // Both parts went through idsText(), so they have the same order and equal sets are equal
        // texts, as in "lists 41,42 sourced 41,42".
        EXPECT_EQ(entries.captured(1), entries.captured(2));
    }
}

// A device that downloads a company with sales in it links every entry to its document, so that
// cancelling a document made on the other device reverses its sale there, and the reversal
// reaches the first device linked the same way.
TEST_F(TwoDevicesSalesTest, ADeviceThatBootstrapsLinksEntriesAndDocumentsAndCanCancelTheirSales) {
    ASSERT_FALSE(a->sweep().error);
    const qint64 oil = newArticle(*a, "Huile", "200", "10");
    const qint64 customer = await(a->db().insert(
        "INSERT INTO \"Partner\" (\"CompanyName\", \"PartnerType\") VALUES ('Atlas', 'customer')"));
    // A ticket and an invoice are both made, so that the later cancellation of the invoice leaves
    // other revenue standing.
    await(a->till.checkout(cart(*a, oil, "1"), PaymentMode::cash, true));
    const InvoicedSale sale =
        await(a->till.checkoutForCustomer(cart(*a, oil, "2"), customer, PaymentMode::cash, true));
    // Only device a exists at this point, so this just uploads its sales.
    syncUntilQuiet();
    const Decimal booked = revenue(*a);
    // Without revenue the comparisons below would prove nothing, as 0 equals 0 on a device that
    // received no entries.
    ASSERT_GT(booked, Decimal());

    // First opened here, after the sales are on the server, so everything it knows about them
    // comes from the download.
    SalesDevice& second = deviceB();
    syncUntilQuiet();
    const QStringList links = serverLinks();
    EXPECT_EQ(deviceLinks(second), links);
    EXPECT_EQ(revenue(second), booked);

    // The invoice's id on a means nothing on the other device, so it is translated through the
    // server id.
    const qint64 invoiceOnB =
        localOf(second, "Invoice", remoteOf(*a, "Invoice", *sale.invoice.id()));
    ASSERT_GT(invoiceOnB, 0);
    // Runs only on the second device's own database; a learns of it in the sync further down.
    await(second.cancellations.cancelInvoice(invoiceOnB));
    EXPECT_EQ(column(second, "SELECT \"Invoice_state\" AS v FROM \"Invoice\" WHERE \"ID\" = ?",
                     invoiceOnB),
              "canceled");
    // The invoice's sale is reversed on B.
    EXPECT_LT(revenue(second), booked);
    // The credit note is itself a row of the Invoice table, found through the invoice it
    // originates from.
    const QString credit = column(
        second, "SELECT \"Invoice_ref\" AS v FROM \"Invoice\" WHERE \"Origin_invoice_ID\" = ?",
        invoiceOnB);
    // The "-2" shows that the credit note is numbered in the series of the device that cancels,
    // not in that of the device that made the sale.
    EXPECT_EQ(credit, "AV-2/1/2026");

    syncUntilQuiet();
    // The reversal entries have travelled to a, so both devices now book the same lower revenue.
    EXPECT_EQ(revenue(*a), revenue(second));
    EXPECT_EQ(column(*a, "SELECT \"Invoice_state\" AS v FROM \"Invoice\" WHERE \"ID\" = ?",
                     *sale.invoice.id()),
              "canceled");
    // The links are read from the server again, because the credit note and its entries have added
    // rows since the first snapshot.
    const QStringList after = serverLinks();
    EXPECT_EQ(deviceLinks(*a), after);
    EXPECT_EQ(deviceLinks(second), after);
    // The list is sorted, so the credit note stands before the invoice; exactly these two rows may
    // exist.
    EXPECT_EQ(serverReferences("invoice", "invoice_ref"),
              (QStringList{"AV-2/1/2026", "INV/0/2026"}));
}

// An edit on one device reaches the other; two devices editing the same row offline end with
// the same row, the server's.
TEST_F(TwoDevicesSalesTest, EditsFollowAndSimultaneousEditsEndEqual) {
    ASSERT_FALSE(a->sweep().error);
    const qint64 partner = await(a->db().insert(
        "INSERT INTO \"Partner\" (\"CompanyName\", \"PartnerType\") VALUES ('Atlas', 'customer')"));
    // Opened before the edits, so the second device already holds the partner when the changes
    // arrive and has to update a row, not insert one.
    SalesDevice& second = deviceB();
    syncUntilQuiet();
    const qint64 onB = localOf(second, "Partner", remoteOf(*a, "Partner", partner));
    ASSERT_GT(onB, 0);
    // Kept as texts for column(), which binds the ID; the same statement serves both devices with
    // their different local IDs.
    const QString phoneOf =
        QStringLiteral("SELECT \"PhoneNumber\" AS v FROM \"Partner\" WHERE \"ID\" = ?");
    const QString mailOf =
        QStringLiteral("SELECT \"Email\" AS v FROM \"Partner\" WHERE \"ID\" = ?");

    // The change is plain SQL with no call to a service, so the sync has to notice the edit in the
    // database itself.
    await(a->db().execute(
        "UPDATE \"Partner\" SET \"PhoneNumber\" = '0550 12 34 56' WHERE \"ID\" = ?", partner));
    syncUntilQuiet();
    EXPECT_EQ(column(second, phoneOf, onB), "0550 12 34 56");

    // No sweep runs between this edit and the next, so each device changes the address without
    // having seen the other's change.
    await(a->db().execute("UPDATE \"Partner\" SET \"Email\" = 'a@atlas.dz' WHERE \"ID\" = ?",
                          partner));
    await(second.db().execute("UPDATE \"Partner\" SET \"Email\" = 'b@atlas.dz' WHERE \"ID\" = ?",
                              onB));
    syncUntilQuiet();
    // Which of the two addresses wins is left open. What counts is that the server holds one and
    // that both devices end with the same.
    const QString onServer = serverRows("partner").first()["email"].toString();
    EXPECT_FALSE(onServer.isEmpty());
    EXPECT_EQ(column(*a, mailOf, partner), onServer);
    EXPECT_EQ(column(second, mailOf, onB), onServer);
    // The earlier phone number has to survive the conflict over the email address on the same row.
    EXPECT_EQ(column(second, phoneOf, onB), "0550 12 34 56");
}

// The owner resets the company on the server: B's data is wiped, a copy of its file kept, and B
// downloads the company again as it now is.
TEST_F(TwoDevicesSalesTest, ACompanyResetWipesTheOtherDeviceKeepingACopyAndItDownloadsAgain) {
    ASSERT_FALSE(a->sweep().error);
    addAddressOn(*a, "Rue Didouche Mourad");
    SalesDevice& second = deviceB();
    syncUntilQuiet();
    // Makes sure the second device holds a row to lose, otherwise the empty table after the reset
    // would prove nothing.
    ASSERT_EQ(count(second.db(), "Address"), 1);

    // Declared before the subscription whose handler refers to it, so it is still alive when the
    // subscription is destroyed.
    int wipedB = 0;
    const BusSubscription wiped =
        second.bus.on<CompanyWipedEvent>([&wipedB](const CompanyWipedEvent&) { ++wipedB; });
    // The reset is made directly on the server, so neither device knows of it until its next
    // sweep.
    const PeerReply reset = peer().request("POST", peer().url("/companies/1/reset"), "{}",
                                           {{"Content-Type", "application/json"},
                                            {"Authorization", "Bearer " + tokens.token.toUtf8()}});
    ASSERT_EQ(reset.status, 200) << reset.body.toStdString();

    second.sweep();
    // The wipe may finish only after the sweep has returned, so the event loop is run until the
    // event arrives, for at most ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&wipedB] { return wipedB == 1; }, 10000));
    EXPECT_EQ(count(second.db(), "Address"), 0);
    const QFileInfoList copies =
        QDir(second.support.path()).entryInfoList({QStringLiteral("*.bak")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    // The copy still has the address while the live table is empty, which shows that it was taken
    // before the wipe.
    EXPECT_EQ(rowsInFile(copies.first().absoluteFilePath(), "Address"), 1);

    // A is told the same way; both choose the company again, as after a sign-in.
    a->sweep();
    // Waits on the table itself, since no event is subscribed to on a.
    ASSERT_TRUE(QTest::qWaitFor([this] { return count(a->db(), "Address") == 0; }, 10000));
    for (SalesDevice* device : {a.get(), &second}) {
        device->contexts.context()->selectedCompanyId = 1;
        // Each device must be able to sweep without error again before new data is exchanged.
        ASSERT_FALSE(device->sweep().error);
    }
    addAddressOn(*a, "Rue Ben M'hidi");
    syncUntilQuiet();
    // Reads the whole table with no condition: exactly one row means that the address from before
    // the reset did not come back with the download.
    const SqlRows onB = await(second.db().select("SELECT \"Address1\" FROM \"Address\""));
    ASSERT_EQ(onB.size(), 1);
    EXPECT_EQ(onB.first()["Address1"].toString(), "Rue Ben M'hidi");
    // The binding is read from the second device's database, so this checks that the device
    // belongs to the company again after its data was wiped.
    EXPECT_EQ(await(DeviceBinding(second.service).boundCompanyId()), kCompany);
}

// A change of the feed that the database refuses for good (the delete of a cash movement) is
// tried a few times, then recorded and passed over: the cursor moves on, a later change of
// another table is written, and the sweep tells how many were skipped.
TEST_F(TwoDevicesSalesTest, AChangeThatCanNeverBeAppliedIsSkippedAndCountedAndTheFeedGoesOn) {
    ASSERT_FALSE(a->sweep().error);
    SalesDevice& second = deviceB();
    syncUntilQuiet();
    const QJsonObject movement = QJsonDocument::fromJson(R"({
        "uuid":"c0000000000000000000000000000006","reference":"M-CAISSE-01-000001",
        "register_id":"c0000000000000000000000000000003",
        "session_id":"c0000000000000000000000000000004",
        "user_id":"c0000000000000000000000000000002","kind":"cashSale","direction":"inflow",
        "amount":125000,"payment_mode":"cash","status":"valid",
        "created_at":"2026-06-15T08:00:00.000Z"})")
                                     .object();
    // Both rows are put on the server first, so that the second device holds the movement whose
    // delete it will refuse and the address whose change comes after it.
    const qint64 movementId = seed("cash_movement", {movement}).value(0);
    const qint64 addressId = seed("address", {QJsonObject{{"address1", "Rue 1"}}}).value(0);
    ASSERT_FALSE(second.sweep().error);
    // The delete needs a local row to act on; without one there would be nothing for the database
    // to refuse.
    ASSERT_EQ(count(second.db(), "cash_movements"), 1);

    // The order matters: the delete enters the feed before the address change, so the address can
    // be updated only once the feed has got past the delete.
    asOtherDevice("/sync/delete", {{"table", "cash_movement"}, {"ids", QJsonArray{movementId}}});
    asOtherDevice("/sync/push",
                  {{"table", "address"},
                   {"rows", QJsonArray{QJsonObject{{"id", addressId}, {"address1", "Rue 2"}}}}});
    const QString addressOf =
        QStringLiteral("SELECT \"Address1\" AS v FROM \"Address\" WHERE \"ID\" = ?");
    const qint64 local = localOf(second, "Address", QString::number(addressId));
    // Runs one sweep fewer than the limit; with a limit of 3 it would sweep twice. In each of them
    // the delete is refused and the feed waits there, so nothing is counted as skipped and the
    // address keeps its old text.
    for (int attempt = 1; attempt < TableSyncEngine::kFeedChangeAttempts; ++attempt) {
        const SyncSummary held = second.sweep();
        EXPECT_EQ(held.skipped, 0);
        EXPECT_EQ(column(second, addressOf, local), "Rue 1") << "attempt " << attempt;
    }
    // The attempt that reaches the limit. The same sweep gives up on the delete and goes on to the
    // address change, without reporting an error.
    const SyncSummary skipped = second.sweep();
    EXPECT_FALSE(skipped.error);
    EXPECT_EQ(skipped.skipped, 1);
    // The English wording comes from the texts loaded in SetUp; without the translator the key
    // would not be resolved to this sentence.
    EXPECT_EQ(skipped.skippedNotice(),
              "Changes from the server that could not be applied and were skipped: 1");
    // The published progress has to carry the same count as the summary returned to the caller.
    EXPECT_EQ(second.coordinator.progress().value().skipped, 1);
    EXPECT_EQ(column(second, addressOf, local), "Rue 2");
    EXPECT_EQ(count(second.db(), "cash_movements"), 1);  // refused, so still here
    // The condition on SkippedAt selects the refusals that were finally passed over.
    const SqlRows recorded = await(second.db().select(
        "SELECT \"SyncKey\", \"ServerID\", \"Refusal\" FROM \"SyncFeedRefusal\" WHERE "
        "\"SkippedAt\" IS NOT NULL"));
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded.first()["SyncKey"].toString(), "cash_movement");
    // The table key and the server's id together identify the change that was skipped, and the
    // reason for the refusal is kept with them.
    EXPECT_EQ(recorded.first()["ServerID"].toLongLong(), movementId);
    EXPECT_FALSE(recorded.first()["Refusal"].toString().isEmpty());
    // Later changes keep coming; the count stays.
    asOtherDevice("/sync/push",
                  {{"table", "address"},
                   {"rows", QJsonArray{QJsonObject{{"id", addressId}, {"address1", "Rue 3"}}}}});
    const SyncSummary next = second.sweep();
    // This sweep skips nothing new, yet the count is still 1: it tells how many changes stand
    // recorded as skipped, not how many this sweep passed over.
    EXPECT_EQ(next.skipped, 1);
    EXPECT_EQ(column(second, addressOf, local), "Rue 3");
}

}  // namespace
