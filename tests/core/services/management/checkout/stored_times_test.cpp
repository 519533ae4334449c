#include "core/services/database/db_definition/tables/cash_movements.g.h"
#include "tests/core/services/management/accounting/accounting_fixture.h"
#include "tests/core/services/management/checkout/checkout_fixture.h"

#include "core/services/management/sales_report/sales_report.h"
#include "tests/support/time_zone.h"

#include <QRegularExpression>

#include <ctime>
#include <functional>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Every writer of a date-time stores it in one form, the UTC instant ending in "Z", whatever the
// zone of the value it was given: here local times of Algiers (UTC+1) from the clock and from
// the caller.
class StoredTimesTest : public CheckoutFixture {
  protected:
    void SetUp() override {
        CheckoutFixture::SetUp();
        clock.set(QDateTime(QDate(2026, 6, 15), QTime(0, 30), Qt::LocalTime));
        vat = taxId("TVA_19");
        oil = article({.name = "Olive oil", .price = "100", .available = "50", .taxes = {vat}});
        customer = await(db().insert(
            "INSERT INTO \"Partner\" (\"CompanyName\", \"PartnerType\") VALUES ('Sonatrach', "
            "'customer')"));
    }

    // Every date-time column of every table as "table.column: text" for each stored value that
    // is not in the one form.
    QStringList otherForms() {
        static const QRegularExpression form(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
        QStringList found;
        for (const TableInfo* table : db().allTables())
            for (const ColumnInfo& column : table->columns()) {
                if (column.type != SqlType::DateTime) continue;
                for (const SqlRow& row : await(db().select(
                         QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE \"%1\" IS NOT NULL")
                             .arg(column.name, table->actualTableName())))) {
                    const QString text = row.at(0).toString();
                    if (!form.match(text).hasMatch())
                        found << table->actualTableName() + QLatin1Char('.') + column.name +
                                     QStringLiteral(": ") + text;
                }
            }
        return found;
    }
    QStringList stored(const char* table, const char* column) {
        QStringList texts;
        for (const SqlRow& row : await(db().select(
                 QStringLiteral(
                     "SELECT \"%1\" FROM \"%2\" WHERE \"%1\" IS NOT NULL ORDER BY \"ID\"")
                     .arg(QLatin1String(column), QLatin1String(table)))))
            texts << row.at(0).toString();
        return texts;
    }

    qint64 vat = 0;
    ProductModel oil{ProductModel::Fields{}};
    qint64 customer = 0;

  private:
    // Set before the fixture's SetUp and put back after its TearDown.
    test::ScopedTimeZone _algiers{"Africa/Algiers"};
};

TEST_F(StoredTimesTest, EveryWriterStoresTheUtcInstant) {
    // 15 June 2026 at 00:30 in Algiers is 14 June at 23:30 UTC.
    const QString atClock = QStringLiteral("2026-06-14T23:30:00.000Z");
    const QDateTime given(QDate(2026, 6, 2), QTime(0, 15), Qt::LocalTime);
    const QString atGiven = QStringLiteral("2026-06-01T23:15:00.000Z");
    struct Writer {
        const char* name;
        std::function<void()> write;
        const char* table;
        const char* column;
        QString expected;
    };
    const QList<Writer> writers = {
        {"till sale: its order",
         [&] { await(till.checkout({TicketCartLine(oil, d("1"))}, PaymentMode::cash, true)); },
         "Order", "Order_date", atClock},
        {"till sale: its ticket",
         [&] { await(till.checkout({TicketCartLine(oil, d("1"))}, PaymentMode::cash, true)); },
         "Ticket", "Ticket_date", atClock},
        {"till sale: its entry",
         [&] { await(till.checkout({TicketCartLine(oil, d("1"))}, PaymentMode::cash, true)); },
         "AccountMove", "creationTime", atClock},
        {"till sale to a customer: its invoice",
         [&] {
             await(till.checkoutForCustomer({TicketCartLine(oil, d("1"))}, customer,
                                            PaymentMode::cash, true));
         },
         "Invoice", "Invoice_date", atClock},
        {"till sale to a customer: its payment",
         [&] {
             await(till.checkoutForCustomer({TicketCartLine(oil, d("1"))}, customer,
                                            PaymentMode::cash, true));
         },
         "Payment", "Payment_date", atClock},
        {"till sale for delivery: its delivery",
         [&] {
             await(till.checkoutForDelivery({TicketCartLine(oil, d("1"))}, std::nullopt, customer,
                                            true));
         },
         // Dated by the system's clock: only its form is known.
         "Delivery", "Delivery_date", QString()},
        {"invoice dated by the user",
         [&] {
             const OrderModel order = storeOrder({}, {{*oil.id(), "1", "119", "100", {vat}}});
             await(invoiceCheckout.create(*order.id(), given));
         },
         "Invoice", "Invoice_date", atGiven},
        {"payment dated by the user",
         [&] {
             const OrderModel order =
                 storeOrder({.mode = PaymentMode::check}, {{*oil.id(), "1", "119", "100", {vat}}});
             const InvoiceModel invoice = await(invoiceCheckout.create(*order.id(), given));
             await(invoiceCheckout.pay(invoice, d("119"), given, PaymentMode::check));
         },
         "Payment", "Payment_date", atGiven},
        {"journal entry dated by the user",
         [&] {
             await(journal.addAccountMove(AccountMoveModel(
                 {.reference = QStringLiteral("OD-1"),
                  .journal = JournalEnum::DIV,
                  .createdAt = given,
                  .lines = {moveLine("512", "10", nullptr), moveLine("108", nullptr, "10")}})));
         },
         "AccountMove", "creationTime", atGiven},
        {"journal entry: its last write",
         [&] {
             await(journal.addAccountMove(AccountMoveModel(
                 {.reference = QStringLiteral("OD-2"),
                  .journal = JournalEnum::DIV,
                  .createdAt = given,
                  .lines = {moveLine("512", "10", nullptr), moveLine("108", nullptr, "10")}})));
         },
         "AccountMove", "updatedTime", atClock},
        {"order dated by the user",
         [&] {
             storeOrder({}, {{*oil.id(), "1", "119", "100", {vat}}});
         },
         "Order", "Order_date", QStringLiteral("2026-03-02T09:00:00.000Z")},
        {"cash movement",
         [&] {
             await(db().insertInto(
                 db().cashMovements(),
                 CashMovementsCompanion::insert(
                     "M-1", "r1", "s1", "u1", MovementKind::manualIn, MovementDirection::inflow,
                     100, CashPaymentMode::cash, MovementStatus::valid, given)));
         },
         "cash_movements", "created_at", atGiven},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        clearSales();
        await(db().execute("DELETE FROM \"AccountMoveLine\""));
        w.write();
        const QStringList texts = stored(w.table, w.column);
        ASSERT_FALSE(texts.isEmpty());
        if (!w.expected.isEmpty()) {
            EXPECT_EQ(texts.last().toStdString(), w.expected.toStdString());
        }
    }
    EXPECT_EQ(otherForms().join(QStringLiteral("; ")).toStdString(), "");
}

// A file written before holds local times followed by their offset beside the UTC ones, and
// their texts sort otherwise than their instants: 10:30 +01:00 (09:30 UTC) comes after 09:45Z
// as text. Lists, periods, the journal's cut-off and the kept months go by the instant.
TEST_F(StoredTimesTest, AFileHoldingBothFormsIsReadInTheOrderOfTime) {
    const QString older = QStringLiteral("2026-06-01T10:30:00.000 +01:00");
    const QString newer = QStringLiteral("2026-06-01T09:45:00.000Z");
    ASSERT_GT(older, newer);
    QStringList refs;
    for (const QString& text : {older, newer}) {
        const OrderModel order = storeOrder({.ref = QStringLiteral("CMD/%1").arg(refs.size())},
                                            {{*oil.id(), "1", "119", "100", {vat}}});
        const InvoiceModel invoice =
            await(invoiceCheckout.create(*order.id(), QDateTime::currentDateTime()));
        await(db().execute("UPDATE \"Invoice\" SET \"Invoice_date\" = ? WHERE \"ID\" = ?", text,
                           *invoice.id()));
        await(db().execute("UPDATE \"Order\" SET \"Order_date\" = ? WHERE \"ID\" = ?", text,
                           *order.id()));
        refs << invoice.invoiceRef();
    }

    // The invoice list sorted by date, both ways.
    for (const SortingMode mode : {SortingMode::Ascending, SortingMode::Descending}) {
        QStringList listed;
        // Held by name: a range over a member of a temporary would read it after it is gone.
        const auto page = await(sales.fetchInvoicesList(
            {}, 0, 10, {}, {}, {SortingProperty(QStringLiteral("date"), mode)}));
        for (const InvoiceModel& invoice : page.items()) listed << invoice.invoiceRef();
        EXPECT_EQ(listed.join(u' ').toStdString(),
                  (mode == SortingMode::Ascending ? refs : QStringList{refs[1], refs[0]})
                      .join(u' ')
                      .toStdString());
    }

    // A period that starts between them (10:40 in Algiers, 09:40 UTC) holds the later one only.
    const SalesReport report =
        await(SalesReport::load(db(), QDateTime(QDate(2026, 6, 1), QTime(10, 40), Qt::LocalTime),
                                QDateTime(QDate(2026, 6, 2), QTime(0, 0), Qt::LocalTime),
                                QDateTime(QDate(2026, 6, 20), QTime(12, 0), Qt::LocalTime)));
    EXPECT_EQ(report.count, 1);
    EXPECT_EQ(report.total, d("119"));

    // Two entries on the last evening of June in UTC, the first written as 1 July 00:30 in
    // Algiers: a trial balance as of 00:40 in Algiers (23:40 UTC) holds the first only, and both
    // are kept under June, the month of their UTC instant.
    clearSales();
    for (const auto& [time, amount] : {std::pair{"2026-07-01T00:30:00.000 +01:00", "10"},
                                       std::pair{"2026-06-30T23:45:00.000Z", "25"}}) {
        const qint64 move =
            await(db().insert("INSERT INTO \"AccountMove\" (\"Reference\", \"Journal\", "
                              "\"creationTime\") VALUES ('OD', 'DIV', ?)",
                              QString::fromLatin1(time)));
        for (const auto& [account, debit, credit] :
             {std::tuple{"512", amount, "0"}, std::tuple{"108", "0", amount}})
            await(
                db().insert("INSERT INTO \"AccountMoveLine\" (\"Account\", "
                            "\"AccountMove_ID\", \"Debit\", \"Credit\") VALUES (?, ?, ?, ?)",
                            QString::fromLatin1(account), move, QString::fromLatin1(debit),
                            QString::fromLatin1(credit)));
    }
    QStringList balance;
    for (const TrialBalanceRowModel& row : await(
             journal.fetchTrialBalance(QDateTime(QDate(2026, 7, 1), QTime(0, 40), Qt::LocalTime))))
        balance << row.account() + QLatin1Char(' ') + row.debit().toString() + QLatin1Char(' ') +
                       row.credit().toString();
    EXPECT_EQ(balance.join(QStringLiteral(" | ")).toStdString(), "108 0 10 | 512 10 0");
    QStringList months;
    for (const SqlRow& row : await(db().select(
             "SELECT \"Account\", \"Month\", \"Lines\" FROM \"AccountBalance\" ORDER BY "
             "\"Account\", \"Month\"")))
        months << QStringLiteral("%1 %2 %3")
                      .arg(row.at(0).toString(), row.at(1).toString(), row.at(2).toString());
    EXPECT_EQ(months.join(QStringLiteral(" | ")).toStdString(), "108 202606 2 | 512 202606 2");
}

}  // namespace
