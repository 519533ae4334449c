/*
 * Gives a test two devices, A and B, each with its own database file, and the helpers that carry a
 * record between them. The first test to ask for them has two template files built, holding the
 * same server rows; SetUp then copies both files for each test and takes over the lists of local
 * ids, which stay true because a copied file keeps its rows. wireOf and wireText turn a row into
 * its record, applyOn stores a record, and the other helpers read rows back or load the record a
 * test expects.
 */
#pragma once

#include "core/errors/app_exception.h"
#include "core/services/database/connection/lazy_connection.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/sync_service/tables/sync_table_config.h"
#include "tests/support/async.h"
#include "tests/support/temp_app_support.h"
#include "tests/support/test_paths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kordavel::test {

// The local ids of the rows that the records refer to, on one device. Both devices hold the
// same server rows; device B's local ids differ from device A's, so that a record that crosses
// from one to the other shows its references remapped.
struct SyncWorld {
    qint64 partner = 0;       // server 501
    qint64 carrier = 0;       // server 502
    qint64 address = 0;       // server 601
    qint64 address2 = 0;      // server 602
    qint64 tax = 0;           // server 401
    qint64 tax2 = 0;          // server 402
    qint64 move = 0;          // server 951
    qint64 move2 = 0;         // server 952
    qint64 catalogue = 0;     // server 311
    qint64 product = 0;       // server 301
    qint64 order = 0;         // server 701
    qint64 orderLine = 0;     // server 711
    qint64 invoice = 0;       // server 801
    qint64 ticket = 0;        // server 851
    qint64 quote = 0;         // server 871
    qint64 delivery = 0;      // server 891
    qint64 localPartner = 0;  // never pushed
    qint64 localProduct = 0;  // never pushed
    qint64 localOrder = 0;    // never pushed
    // This row and those below also have no Remote_ID, so a reference to one of them has no server
    // id to send.
    qint64 localInvoice = 0;
    qint64 localTicket = 0;
    qint64 localQuote = 0;
    qint64 localDelivery = 0;
    qint64 localMove = 0;
    qint64 localAddress = 0;
    qint64 localCatalogue = 0;
    qint64 localOrderLine = 0;
};

// The SQL of a test with each ":name" mark replaced by the local id of the world's row `name`.
inline QString withLocalIds(QString sql, const SyncWorld& w) {
    // Longest names first, so that ":address" does not eat ":address2".
    const QList<std::pair<QString, qint64>> marks = {{":localOrderLine", w.localOrderLine},
                                                     {":localPartner", w.localPartner},
                                                     {":localProduct", w.localProduct},
                                                     {":localOrder", w.localOrder},
                                                     {":localInvoice", w.localInvoice},
                                                     {":localTicket", w.localTicket},
                                                     {":localQuote", w.localQuote},
                                                     {":localDelivery", w.localDelivery},
                                                     {":localMove", w.localMove},
                                                     {":localAddress", w.localAddress},
                                                     {":localCatalogue", w.localCatalogue},
                                                     {":address2", w.address2},
                                                     {":address", w.address},
                                                     {":partner", w.partner},
                                                     {":carrier", w.carrier},
                                                     {":orderLine", w.orderLine},
                                                     {":order", w.order},
                                                     {":invoice", w.invoice},
                                                     {":ticket", w.ticket},
                                                     {":quote", w.quote},
                                                     {":delivery", w.delivery},
                                                     {":product", w.product},
                                                     {":tax2", w.tax2},
                                                     {":tax", w.tax},
                                                     {":move2", w.move2},
                                                     {":move", w.move},
                                                     {":catalogue", w.catalogue}};
    // The order of the list counts here, as each mark is replaced everywhere in the text before
    // the next is tried. With order 7, replacing ":order" first would turn ":orderLine" into
    // "7Line"; the same holds for ":tax2" and ":move2". A replaced mark leaves only digits, so it
    // cannot form a new mark. A new entry whose name starts with an existing name has to go above
    // it.
    for (const auto& [mark, id] : marks) sql.replace(mark, QString::number(id));
    return sql;
}

// Two devices, each a database file of its own in a temporary folder. Both files are copies of
// files made once per test program (schema, seeds and the world's rows), so that a test pays
// for a copy, not for building a database.
class DocumentSyncFixture : public ::testing::Test {
  protected:
    // Runs before each test, so a test may change both databases without touching the next one.
    // The folder of `support` must have no files of these names yet, because QFile::copy does not
    // overwrite.
    void SetUp() override {
        const Templates& made = templates();
        worldA = made.worldA;
        worldB = made.worldB;
        _deviceA = openCopy(made.deviceA, support.path() + "/device_a.sqlite");
        _deviceB = openCopy(made.deviceB, support.path() + "/device_b.sqlite");
    }
    // Waits until both databases are closed, so that their files are no longer in use when the
    // members are destroyed.
    void TearDown() override {
        await(_deviceA->close());
        await(_deviceB->close());
    }

    AppDatabase& deviceA() { return *_deviceA; }
    AppDatabase& deviceB() { return *_deviceB; }

    // The record pushed for the row `id`, as the push engine builds it; none while it waits.
    std::optional<OrderedJson> wireOf(AppDatabase& device, const SyncTableConfig& config,
                                      qint64 id) {
        return await(device.unitOfWork([&](SqlSession& s) -> std::optional<OrderedJson> {
            const QList<SyncRow> rows = config.rowsByIds(s, {id});
            // A missing row is a mistake in the test and throws, so that it cannot be taken for a
            // row that waits, which is what an empty result means.
            if (rows.size() != 1) throw AppException("no row " + QString::number(id));
            return config.toWire(s, rows.first());
        }));
    }
    // "(waits)" is no JSON, so it cannot equal an expected record, and a failed comparison shows
    // that the row was held back.
    QString wireText(AppDatabase& device, const SyncTableConfig& config, qint64 id) {
        const std::optional<OrderedJson> wire = wireOf(device, config, id);
        return wire ? wire->toJsonString() : QStringLiteral("(waits)");
    }

    // Applies a pulled record as the pull does: in one unit of work.
    void applyOn(AppDatabase& device, const SyncTableConfig& config, const QJsonObject& record) {
        await(device.unitOfWork([&](SqlSession& s) { config.applyPulled(s, record); }));
    }
    void applyOn(AppDatabase& device, const SyncTableConfig& config, const QString& json) {
        applyOn(device, config, QJsonDocument::fromJson(json.toUtf8()).object());
    }

    SqlRows rowsOf(AppDatabase& device, const QString& sqlTable) {
        return await(device.select("SELECT * FROM \"" + sqlTable + "\" ORDER BY \"ID\""));
    }
    // The row holding the server id; an empty row when none does.
    SqlRow rowByRemoteId(AppDatabase& device, const QString& sqlTable, const QString& remoteId) {
        const SqlRows rows = await(
            device.select("SELECT * FROM \"" + sqlTable + "\" WHERE \"Remote_ID\" = ?", remoteId));
        return rows.isEmpty() ? SqlRow() : rows.first();
    }
    qint64 countOf(AppDatabase& device, const QString& sqlTable) {
        // COUNT gives one row even for an empty table, so first() has a row to return.
        return await(device.select("SELECT COUNT(*) AS n FROM \"" + sqlTable + "\""))
            .first()["n"]
            .toLongLong();
    }

    // An expected record, kept one key a line: the line breaks and indents are dropped.
    static QString expectedWire(const QString& name) {
        QFile file(sourceDir() + "/tests/core/services/sync_service/document_tables/wire/" + name +
                   ".json");
        // The text returned here equals no record, so a failed comparison names the file, and no
        // exception is needed to report it.
        if (!file.open(QIODevice::ReadOnly)) return "(missing " + name + ".json)";
        // Removes a line break and the blanks that start the next line, but not blanks within a
        // line. A line such as "name": "A B" keeps the blank after its colon and the one in A B,
        // so the files have to space their keys and values just as toJsonString does.
        static const QRegularExpression breaks("\\n\\s*");
        return QString::fromUtf8(file.readAll()).trimmed().replace(breaks, "");
    }

    // Declared before the databases, so it is destroyed after them: members go in reverse order,
    // and the database files lie in its folder.
    TempAppSupport support;
    SyncWorld worldA;
    SyncWorld worldB;

  private:
    struct Templates {
        QTemporaryDir folder;
        QString deviceA;
        QString deviceB;
        SyncWorld worldA;
        SyncWorld worldB;
    };

    // The connection is given a function that returns the path. The function holds its own copy of
    // the path, so it can be called after the caller's string is gone.
    static std::unique_ptr<AppDatabase> open(const QString& path) {
        return std::make_unique<AppDatabase>(
            std::make_unique<LazyConnection>([path] { return path; }));
    }
    static std::unique_ptr<AppDatabase> openCopy(const QString& from, const QString& to) {
        // QFile::copy returns false, without an exception, if the target exists or the source
        // cannot be read; opening the path anyway could start a new, empty database.
        if (!QFile::copy(from, to)) throw AppException("cannot copy " + from);
        QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return open(to);
    }
    // Builds the template files on the first call and returns the same object after that, which
    // also keeps their temporary folder until the program ends. If building throws, the static
    // stays unset and the next call tries again.
    static const Templates& templates() {
        static const std::unique_ptr<Templates> made = [] {
            auto t = std::make_unique<Templates>();
            t->deviceA = t->folder.filePath("device_a.sqlite");
            t->deviceB = t->folder.filePath("device_b.sqlite");
            std::unique_ptr<AppDatabase> a = open(t->deviceA);
            std::unique_ptr<AppDatabase> b = open(t->deviceB);
            t->worldA = seedWorld(*a, false);
            t->worldB = seedWorld(*b, true);
            // Has to happen before the files are copied. openCopy takes only the main file, and
            // SQLite may hold changes in a file beside it, such as a write-ahead log, until the
            // last connection is closed.
            await(a->close());
            await(b->close());
            return t;
        }();
        return *made;
    }

    // Returns the new row's local id. It is read in the same unit of work as the INSERT, since
    // SQLite keeps the last id per connection and a later insert would replace it.
    static qint64 add(AppDatabase& device, const QString& sql, const SqlArgs& args = {}) {
        return await(device.unitOfWork([&](SqlSession& s) {
            SqlStatement st = s.prepare(sql);
            st.bindArgs(args).run();
            return st.lastInsertId();
        }));
    }

    // Adds the world's rows in the same order on both devices. With `shifted`, some tables first
    // get one more row, so the rows after it get higher local ids: if the partner is 1 on device
    // A, it is 2 on device B.
    static SyncWorld seedWorld(AppDatabase& device, bool shifted) {
        SyncWorld w;
        // An empty QVariant stores NULL in Remote_ID, which marks a row the server does not know;
        // the lambdas below use it the same way.
        const auto partner = [&](const QString& name, const QVariant& remote) {
            return add(device,
                       "INSERT INTO \"Partner\" (\"CompanyName\", \"Remote_ID\") VALUES (?, ?)",
                       {name, remote});
        };
        const auto address = [&](const QString& line, const QVariant& remote) {
            return add(device,
                       "INSERT INTO \"Address\" (\"Address1\", \"Remote_ID\") VALUES (?, ?)",
                       {line, remote});
        };
        const auto tax = [&](const QString& name, const QVariant& remote) {
            return add(device,
                       "INSERT INTO \"Tax\" (\"Name\", \"TaxType\", \"Remote_ID\") VALUES (?, "
                       "'selling', ?)",
                       {name, remote});
        };
        const auto move = [&](const QVariant& remote) {
            return add(device, "INSERT INTO \"AccountMove\" (\"Remote_ID\") VALUES (?)", {remote});
        };
        const auto product = [&](const QVariant& remote) {
            return add(device,
                       "INSERT INTO \"Product\" (\"BuyPrice\", \"SellPrice\", \"Remote_ID\") "
                       "VALUES ('100', '150', ?)",
                       {remote});
        };
        const auto order = [&](const QVariant& remote) {
            return add(device,
                       "INSERT INTO \"Order\" (\"Order_state\", \"Remote_ID\") VALUES "
                       "('confirmed', ?)",
                       {remote});
        };
        // Has to come before the world's rows: added after them, these rows would not move their
        // local ids.
        if (shifted) {
            // Rows of device B alone, so that its local ids are not device A's.
            partner("Other", QVariant());
            address("Other", QVariant());
            tax("Other", QVariant());
            move(QVariant());
            product(QVariant());
            order(QVariant());
        }
        w.partner = partner("Cevital", "501");
        w.carrier = partner("Yalidine", "502");
        w.address = address("Rue Didouche Mourad", "601");
        w.address2 = address("Boulevard Zighout", "602");
        w.tax = tax("TVA 19", "401");
        w.tax2 = tax("TVA 9", "402");
        w.move = move("951");
        w.move2 = move("952");
        w.catalogue = add(device, "INSERT INTO \"ProductCatalog\" (\"Remote_ID\") VALUES ('311')");
        w.product = product("301");
        w.order = order("701");
        // Comes after the order and the product because it needs their local ids on this device.
        w.orderLine = add(device,
                          "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", "
                          "\"Description\", \"Discount\", \"Total_amount\", \"Total_tax\", "
                          "\"Total_HT\", \"Remote_ID\") VALUES (?, ?, 'x', '0', '0', '0', '0', "
                          "'711')",
                          {w.order, w.product});
        w.invoice = add(device,
                        "INSERT INTO \"Invoice\" (\"Discount\", \"Payment_term\", "
                        "\"Payment_mode\", \"Invoice_state\", \"Remote_ID\") VALUES ('0', "
                        "'immediat', 'cash', 'confirmed', '801')");
        w.ticket = add(device,
                       "INSERT INTO \"Ticket\" (\"Payment_mode\", \"Ticket_state\", "
                       "\"Remote_ID\") VALUES ('cash', 'confirmed', '851')");
        w.quote = add(device,
                      "INSERT INTO \"Quote\" (\"Quote_state\", \"Remote_ID\") VALUES ('open', "
                      "'871')");
        w.delivery = add(device,
                         "INSERT INTO \"Delivery\" (\"state\", \"Remote_ID\") VALUES ('pending', "
                         "'891')");
        // The rows without a server id come last, so that adding one does not move the local ids
        // of the rows above.
        w.localPartner = partner("Not pushed", QVariant());
        w.localProduct = product(QVariant());
        w.localOrder = order(QVariant());
        w.localInvoice = add(device,
                             "INSERT INTO \"Invoice\" (\"Discount\", \"Payment_term\", "
                             "\"Payment_mode\", \"Invoice_state\") VALUES ('0', 'immediat', "
                             "'cash', 'draft')");
        w.localTicket = add(device,
                            "INSERT INTO \"Ticket\" (\"Payment_mode\", \"Ticket_state\") "
                            "VALUES ('cash', 'confirmed')");
        w.localQuote = add(device, "INSERT INTO \"Quote\" (\"Quote_state\") VALUES ('open')");
        w.localDelivery = add(device, "INSERT INTO \"Delivery\" (\"state\") VALUES ('draft')");
        w.localMove = move(QVariant());
        w.localAddress = address("Not pushed", QVariant());
        w.localCatalogue = add(device, "INSERT INTO \"ProductCatalog\" DEFAULT VALUES");
        w.localOrderLine = add(device,
                               "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", "
                               "\"Description\", \"Discount\", \"Total_amount\", "
                               "\"Total_tax\", \"Total_HT\") VALUES (?, ?, 'y', '0', '0', "
                               "'0', '0')",
                               {w.order, w.product});
        return w;
    }

    // Empty until SetUp opens the copies; deviceA() and deviceB() may be called only after that.
    std::unique_ptr<AppDatabase> _deviceA;
    std::unique_ptr<AppDatabase> _deviceB;
};

}  // namespace kordavel::test
