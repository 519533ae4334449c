/*
 * Writes single rows straight into the sales tables, so that a test chooses the stored values
 * itself. Each method runs one INSERT, waits for it and returns its number. Parents go in first,
 * because their ids are passed to the rows that refer to them: partner, then order, then its
 * lines, invoice or ticket. Nothing here adds up or cross-checks amounts, so an order's total and
 * its lines' totals agree only if the test makes them agree.
 */
#pragma once

#include "core/services/database/db_definition/app_database.h"
#include "tests/support/async.h"

#include <QString>

#include <optional>

namespace kordavel::test {

// Rows of the sales tables written as they are stored, for the reads over them.
class SalesRows {
  public:
    // The defaults describe a confirmed cash sale, so a test sets only the fields its read depends
    // on. Optional fields left alone reach the insert unset, not as empty texts. Amounts are
    // texts, which keeps their digits as written.
    struct Order {
        std::optional<QString> ref{};
        QString state = QStringLiteral("confirmed");
        QString type = QStringLiteral("sell");
        std::optional<qint64> partner{};
        std::optional<QString> date{};
        std::optional<QString> total{};
        QString mode = QStringLiteral("cash");
        std::optional<QString> origin{};
    };
    // It has no total of its own: the amounts of an invoice are in the rows invoiceLine() writes.
    struct Invoice {
        std::optional<qint64> order{};
        std::optional<QString> ref{};
        QString state = QStringLiteral("confirmed");
        QString kind = QStringLiteral("invoice");
        QString discount = QStringLiteral("0");
        std::optional<QString> commission{};
    };
    struct Ticket {
        std::optional<qint64> order{};
        std::optional<QString> ref{};
        std::optional<QString> date{};
        QString state = QStringLiteral("confirmed");
        QString mode = QStringLiteral("cash");
    };

    // Only a reference is kept, so the database must outlive this object.
    explicit SalesRows(AppDatabase& db) : _db(db) {}

    // Pass an unset company with a first and last name to get a partner known only by a person's
    // name.
    qint64 partner(std::optional<QString> company, std::optional<QString> first = {},
                   std::optional<QString> last = {}) {
        return await(
            _db.insert("INSERT INTO \"Partner\" (\"CompanyName\", \"FirstName\", \"LastName\") "
                       "VALUES (?, ?, ?)",
                       company, first, last));
    }
    qint64 catalog(const QString& name) {
        return await(_db.insert("INSERT INTO \"ProductCatalog\" (\"Name\") VALUES (?)", name));
    }
    // The prices are fixed at 1 and 2 and do not enter the line methods, which take their own
    // totals.
    qint64 product(std::optional<qint64> catalog = {}) {
        return await(
            _db.insert("INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", "
                       "\"ProductCatalog_ID\") VALUES ('P', '1', '2', ?)",
                       catalog));
    }
    qint64 order(const Order& o) {
        return await(_db.insert(
            "INSERT INTO \"Order\" (\"Order_ref\", \"Order_state\", \"OrderType\", \"Partner_ID\", "
            "\"Order_date\", \"Total_amount\", \"Payment_mode\", \"Origin\") VALUES (?, ?, ?, ?, "
            "?, ?, ?, ?)",
            o.ref, o.state, o.type, o.partner, o.date, o.total, o.mode, o.origin));
    }
    // The line has quantity 1, no discount and no tax, so one value serves both totals: "120" is
    // stored as Total_amount and as Total_HT, with Total_tax 0.
    qint64 orderLine(qint64 order, qint64 product, const QString& total) {
        return await(_db.insert(
            "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
            "\"Quantity\", \"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES "
            "(?, ?, 'L', '1', '0', ?, '0', ?)",
            order, product, total, total));
    }
    // The payment term and mode are fixed here, while order() and ticket() take the mode from
    // their struct.
    qint64 invoice(const Invoice& i) {
        return await(_db.insert(
            "INSERT INTO \"Invoice\" (\"Order_ID\", \"Invoice_ref\", \"Invoice_state\", \"Kind\", "
            "\"Discount\", \"Tamsira_commission\", \"Payment_term\", \"Payment_mode\") VALUES (?, "
            "?, ?, ?, ?, ?, 'immediat', 'cash')",
            i.order, i.ref, i.state, i.kind, i.discount, i.commission));
    }
    // With quantity 1 and no discount, the total is also the unit price: "50" fills both columns.
    // The description can be set, unlike in the order and ticket lines.
    qint64 invoiceLine(qint64 invoice, qint64 product, const QString& total,
                       const QString& description = QStringLiteral("L")) {
        return await(_db.insert(
            "INSERT INTO \"Invoice_line\" (\"invoice_ID\", \"Product_ID\", \"Description\", "
            "\"Total_amount\", \"Quantity\", \"Discount\", \"UnitOfMesure\", \"Unit_price\") "
            "VALUES (?, ?, ?, ?, '1', '0', 'unit', ?)",
            invoice, product, description, total, total));
    }
    qint64 ticket(const Ticket& t) {
        return await(
            _db.insert("INSERT INTO \"Ticket\" (\"Order_ID\", \"Ticket_ref\", \"Ticket_date\", "
                       "\"Ticket_state\", \"Payment_mode\") VALUES (?, ?, ?, ?, ?)",
                       t.order, t.ref, t.date, t.state, t.mode));
    }
    qint64 ticketLine(qint64 ticket, qint64 product, const QString& total) {
        return await(_db.insert(
            "INSERT INTO \"Ticket_line\" (\"ticket_ID\", \"Product_ID\", \"Description\", "
            "\"Total_amount\", \"Quantity\", \"Discount\", \"UnitOfMesure\", \"Unit_price\") "
            "VALUES (?, ?, 'L', ?, '1', '0', 'unit', ?)",
            ticket, product, total, total));
    }

  private:
    AppDatabase& _db;
};

}  // namespace kordavel::test
