// The sales journal over a month of orders and till tickets.
#include "apps/core/my_documents/application/sales_journal_state.h"
#include "apps/core/my_documents/presentation/sales_journal_page.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "tests/screenshots/shots.h"
#include "tests/support/async.h"
#include "tests/support/sales_rows.h"

#include <QTest>

using namespace kordavel;
using kordavel::shots::shoot;

namespace {

// Fills March 2025 with orders, invoices and till tickets, then takes the sales journal in four
// states: the month, a second page with cancelled rows, a three-day range and a month without
// sales. The dates come from the loop counter, and the clock is set just after the last of them.
// One window stays open while the filters are changed on the holder, with a wait for its load
// after a change of filter. The ids kept while storing drive the cleanup at the end, which also
// puts the clock back.
QString stored(int day, int hour) {
    return QDateTime(QDate(2025, 3, day), QTime(hour, 15)).toUTC().toString(Qt::ISODateWithMs);
}

}  // namespace

KORDAVEL_SCREENSHOT_SCENE("sales-journal", 40) {
    AppDatabase& db = scene.services.database.database();
    test::SalesRows rows(db);
    const QDateTime before = scene.seams.clock.now();
    // The rows fall on 1 to 19 March 2025 while the ground starts its clock in 2026, so the clock
    // has to move before the journal opens for the current month to be theirs.
    scene.seams.clock.set(QDateTime(QDate(2025, 3, 20), QTime(10, 0)));
    const qint64 product = rows.product();
    const char* customers[] = {"Cevital", "Sarl Djurdjura", "Boulangerie El Bahdja",
                               "Épicerie Amine"};
    const char* modes[] = {"cash", "creditCard", "check", "cash"};
    QList<qint64> partners, orders, tickets, invoices;
    for (const char* name : customers) partners.append(rows.partner(QString::fromUtf8(name)));
    for (int i = 0; i < 64; ++i) {
        // Every third pass stores an order and the others a ticket: 22 orders and 42 tickets. Even
        // order passes add an invoice, so i = 12 gives CMD/112/2025 on 13 March at 13:15 for
        // 1644.50 with a paid invoice, and i = 6 a confirmed one.
        if (i % 3 == 0) {
            const qint64 order = rows.order({.ref = QStringLiteral("CMD/%1/2025").arg(100 + i),
                                             .partner = partners.at(i % 4),
                                             .date = stored(1 + i % 19, 9 + i % 8),
                                             .total = QStringLiteral("%1.50").arg(1200 + 37 * i)});
            orders.append(order);
            if (i % 2 == 0)
                invoices.append(rows.invoice({.order = order,
                                              .ref = QStringLiteral("FAC/%1/2025").arg(40 + i),
                                              .state = i % 4 == 0 ? "paid" : "confirmed"}));
        } else {
            // Multiples of 11 that are not multiples of 3 are canceled: i = 11, 22, 44 and 55.
            const qint64 ticket = rows.ticket({.ref = QStringLiteral("TCK/%1/2025").arg(500 + i),
                                               .date = stored(1 + i % 19, 8 + i % 10),
                                               .state = i % 11 == 0 ? "canceled" : "confirmed",
                                               .mode = QString::fromLatin1(modes[i % 4])});
            tickets.append(ticket);
            rows.ticketLine(ticket, product, QStringLiteral("%1").arg(150 + 11 * i));
        }
    }
    {
        // Declared before the root, so the state outlives the window whose page reads it.
        SalesJournalHolder holder(db, scene.services.orderProgress, scene.seams.clock);
        auto* page = new SalesJournalPage(holder, scene.services, [](qint64) {});
        KordavelApp root([page] { return page; });
        root.show();
        auto loaded = [&holder] {
            if (!QTest::qWaitFor([&holder] { return !holder.state().loading; }, 10000))
                qWarning("The sales journal did not load");
        };
        loaded();
        shoot(root, scene, QStringLiteral("sales-journal"), QStringLiteral("month"), loaded);
        holder.setIncludeCancelled(true);
        loaded();
        holder.setPage(1);
        shoot(root, scene, QStringLiteral("sales-journal"), QStringLiteral("cancelled-page-2"),
              [] {});
        // Twelve rows fall on these days, such as i = 2, 21 and 42, and the canceled ticket of i =
        // 22 is among them because the filter set above still holds.
        holder.setCustomRange({QDate(2025, 3, 3), QDate(2025, 3, 5)});
        loaded();
        shoot(root, scene, QStringLiteral("sales-journal"), QStringLiteral("custom-range"), [] {});
        // With the clock on 20 March, last month is February, where nothing was stored.
        holder.setPeriod(SalesJournalPeriod::lastMonth);
        loaded();
        shoot(root, scene, QStringLiteral("sales-journal"), QStringLiteral("empty"), [] {});
    }
    // Lines go before tickets, invoices before orders, orders before partners, and the product
    // last, so no row left behind points at a deleted one.
    for (qint64 id : tickets) {
        test::await(db.execute("DELETE FROM \"Ticket_line\" WHERE \"ticket_ID\" = ?", id));
        test::await(db.execute("DELETE FROM \"Ticket\" WHERE \"id\" = ?", id));
    }
    for (qint64 id : invoices)
        test::await(db.execute("DELETE FROM \"Invoice\" WHERE \"id\" = ?", id));
    for (qint64 id : orders) test::await(db.execute("DELETE FROM \"Order\" WHERE \"id\" = ?", id));
    for (qint64 id : partners)
        test::await(db.execute("DELETE FROM \"Partner\" WHERE \"id\" = ?", id));
    test::await(db.execute("DELETE FROM \"Product\" WHERE \"id\" = ?", product));
    scene.seams.clock.set(before);
}
