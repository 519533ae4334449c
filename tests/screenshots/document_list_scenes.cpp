// The documents area's lists: sale orders, invoices with their credit notes and marketplace fees,
// till tickets, quotes, the hub, the marketplace card and the credit note dialog.
#include "apps/core/my_documents/application/invoice_list_provider.h"
#include "apps/core/my_documents/application/order_list_holder.h"
#include "apps/core/my_documents/application/ticket_list_provider.h"
#include "apps/core/my_documents/componenets/credit_note_dialog.h"
#include "apps/core/my_documents/componenets/quote_list_view.h"
#include "apps/core/my_documents/componenets/tamsira_fees_widgets.h"
#include "apps/core/my_documents/presentation/invoice_list_page.h"
#include "apps/core/my_documents/presentation/my_documents_page.h"
#include "apps/core/my_documents/presentation/order_list_page.h"
#include "apps/core/my_documents/presentation/ticket_list_page.h"
#include "core/components/routing/router_location.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "tests/screenshots/shots.h"
#include "tests/support/async.h"
#include "tests/support/sales_rows.h"

#include <QHBoxLayout>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

using namespace kordavel;
using kordavel::shots::shoot;

namespace {

// The pages' moves go nowhere in the pictures.
class StillLocation : public RouterLocation {
  public:
    QUrl location() const override { return {}; }
    void replaceLocation(const QUrl&) override {}
    bool goNamed(const QString&, const QMap<QString, QString>&,
                 const QMap<QString, QString>&) override {
        return false;
    }
};

// Takes a local time at twenty past the hour and stores it as UTC text, so the text depends on the
// machine's time zone. One hour ahead of UTC, day 1 and hour 9 give 2026-06-01T08:20:00.000Z.
QString documentsStamp(int day, int hour) {
    return QDateTime(QDate(2026, 6, day), QTime(hour, 20)).toUTC().toString(Qt::ISODateWithMs);
}

// An overload for the list holders, which tell by their load state when the rows are in.
void waitFor(ListHolderBase& holder) {
    shots::waitFor([&holder] { return !holder.loadState().loading; },
                   QStringLiteral("a document list"));
}

// Rows written for the scene, removed after it.
struct DocumentsSceneRows {
    // Table and id in the order of writing. Parents must be added before their children, because
    // remove relies on it.
    QList<QPair<QString, qint64>> written;
    void add(const char* table, qint64 id) { written.append({QString::fromLatin1(table), id}); }
    // Walks the list backwards, so lines go before the document they belong to and documents
    // before their partner and product. The table name is put into the text because SQL cannot
    // bind one; the id is bound.
    void remove(AppDatabase& db) {
        for (auto it = written.crbegin(); it != written.crend(); ++it)
            test::await(db.execute(
                QStringLiteral("DELETE FROM \"%1\" WHERE \"ID\" = ?").arg(it->first), it->second));
    }
};

}  // namespace

KORDAVEL_SCREENSHOT_SCENE("document-lists", 45) {
    AppDatabase& db = scene.services.database.database();
    test::SalesRows rows(db);
    DocumentsSceneRows written;
    // The old time is kept to be put back at the end. The new one, 18 June 2026, lies after every
    // document date written below but between the two quote validity dates, 10 and 28 June.
    const QDateTime before = scene.seams.clock.now();
    scene.seams.clock.set(QDateTime(QDate(2026, 6, 18), QTime(11, 0)));
    // One product serves all the lines of the scene. It is recorded first and so removed last.
    const qint64 product = rows.product();
    written.add("Product", product);
    const char* names[] = {"Cevital", "Sarl Djurdjura", "Boulangerie El Bahdja", "Épicerie Amine"};
    QList<qint64> partners;
    qint64 credited = 0;
    for (const char* name : names) {
        partners.append(rows.partner(QString::fromUtf8(name)));
        written.add("Partner", partners.last());
    }
    // Repeats every five orders, while the partners repeat every four, so states and partners fall
    // in changing pairs.
    const char* orderStates[] = {"draft", "confirmed", "blocked", "draft", "confirmed"};
    for (int i = 0; i < 14; ++i) {
        // Orders 3, 8 and 13 have no partner, and all three are drafts. The total grows by 213
        // with each order: i = 2 gives 1850 + 426, written 2276.50. The order line below is given
        // the same text, so line and order agree.
        const qint64 order =
            rows.order({.ref = QStringLiteral("CMD/%1/2026").arg(40 + i),
                        .state = QString::fromLatin1(orderStates[i % 5]),
                        .partner = i % 5 == 3 ? std::nullopt : std::optional(partners[i % 4]),
                        .date = documentsStamp(1 + i, 9 + i % 7),
                        .total = QStringLiteral("%1.50").arg(1850 + 213 * i)});
        written.add("Order", order);
        written.add("Order_line",
                    rows.orderLine(order, product, QStringLiteral("%1.50").arg(1850 + 213 * i)));
        // Only the first nine orders are invoiced. The state follows i % 4, so invoices 3 and 7
        // are paid. The commission is set for i = 1, 4 and 7, as 160, 190 and 220.
        if (i < 9) {
            const char* states[] = {"draft", "confirmed", "partiallyPaid", "paid"};
            const qint64 invoice = rows.invoice(
                {.order = order,
                 .ref = QStringLiteral("FAC/%1/2026").arg(20 + i),
                 .state = QString::fromLatin1(states[i % 4]),
                 .commission = i % 3 == 1 ? std::optional(QStringLiteral("%1").arg(150 + i * 10))
                                          : std::nullopt});
            // Sets the partner and the date by a separate update, as they are not given to
            // rows.invoice. The invoice falls one day after its order and has a partner even where
            // the order has none.
            test::await(
                db.execute("UPDATE \"Invoice\" SET \"Partner_ID\" = ?, \"Invoice_date\" = ? "
                           "WHERE \"ID\" = ?",
                           partners[i % 4], documentsStamp(2 + i, 10), invoice));
            written.add("Invoice", invoice);
            written.add("Invoice_line", rows.invoiceLine(invoice, product, QStringLiteral("1850")));
            // Index 3 is the first paid invoice, FAC/23/2026.
            if (i == 3) {
                // The paid invoice the credit note dialog is shown on: three lines, one of
                // several units.
                credited = invoice;
                // The update matches on the invoice and not on a line id, so it has to run while
                // the invoice has a single line. Moved below the next inserts, it would rename
                // those lines too.
                test::await(
                    db.execute("UPDATE \"Invoice_line\" SET \"Description\" = ? "
                               "WHERE \"invoice_ID\" = ?",
                               QStringLiteral("Sucre blanc 1 kg"), invoice));
                written.add("Invoice_line",
                            rows.invoiceLine(invoice, product, QStringLiteral("1200"),
                                             QStringLiteral("Huile de table 5 L")));
                // The id is kept because the update below must touch this line alone. Its 8 units
                // at 120 make 960, the total it was inserted with.
                const qint64 several = rows.invoiceLine(invoice, product, QStringLiteral("960"),
                                                        QStringLiteral("Semoule fine 1 kg"));
                written.add("Invoice_line", several);
                test::await(
                    db.execute("UPDATE \"Invoice_line\" SET \"Quantity\" = '8', "
                               "\"Unit_price\" = '120' WHERE \"ID\" = ?",
                               several));
                // The credit note is a row of the same table, told apart by its kind and tied to
                // the same order as the invoice it goes with. It gets that invoice's partner too.
                const qint64 note = rows.invoice({.order = order,
                                                  .ref = QStringLiteral("AV/2/2026"),
                                                  .kind = QStringLiteral("creditNote")});
                test::await(
                    db.execute("UPDATE \"Invoice\" SET \"Partner_ID\" = ?, \"Invoice_date\" = ? "
                               "WHERE \"ID\" = ?",
                               partners[i % 4], documentsStamp(12, 15), note));
                written.add("Invoice", note);
            }
        }
    }
    const char* modes[] = {"cash", "creditCard", "check", "cash"};
    // Twelve tickets from 1 to 12 June. Those at i = 4 and 9 are canceled, and the line amounts
    // run from 240 to 405 in steps of 15.
    for (int i = 0; i < 12; ++i) {
        const qint64 ticket = rows.ticket({.ref = QStringLiteral("TCK/%1/2026").arg(300 + i),
                                           .date = documentsStamp(1 + i, 8 + i % 9),
                                           .state = i % 5 == 4 ? "canceled" : "confirmed",
                                           .mode = QString::fromLatin1(modes[i % 4])});
        written.add("Ticket", ticket);
        written.add("Ticket_line",
                    rows.ticketLine(ticket, product, QStringLiteral("%1").arg(240 + 15 * i)));
    }
    const char* quoteStates[] = {"open", "open", "accepted", "declined", "open"};
    // Quote dates run from 1 to 17 June and then start again, so none is later than the scene's
    // clock. An odd i is valid until 10 June, already past on the 18th, and an even one until the
    // 28th. Tax is zero, which is why the total and the amount before tax are bound to the same
    // value.
    for (int i = 0; i < 24; ++i) {
        const qint64 quote = test::await(db.insert(
            "INSERT INTO \"Quote\" (\"Quote_ref\", \"Partner_ID\", \"Quote_date\", "
            "\"Valid_until\", "
            "\"CurrencySymbol\", \"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\", "
            "\"Payment_term\", \"Payment_mode\", \"Quote_state\") VALUES (?, ?, ?, ?, 'DA', '0', "
            "?, "
            "'0', ?, 'immediat', 'cash', ?)",
            QStringLiteral("DV/%1/2026").arg(60 + i), partners[i % 4],
            documentsStamp(1 + i % 17, 9), documentsStamp(i % 2 ? 10 : 28, 18),
            QStringLiteral("%1").arg(9800 + 175 * i), QStringLiteral("%1").arg(9800 + 175 * i),
            QString::fromLatin1(quoteStates[i % 5])));
        written.add("Quote", quote);
    }

    // Outlives the block below, whose pages keep using it.
    StillLocation location;
    {
        // Declared before the invoice provider and the fees card, which both use it, so it is
        // destroyed after them. The block as a whole closes the pages and providers before their
        // rows are deleted.
        TamsiraFeesProvider fees(db);
        OrderListHolder orders(scene.services);
        InvoiceListProvider invoices(scene.services, fees);
        TicketListProvider tickets(scene.services);

        auto* orderPage = new OrderListPage(orders, scene.services, location, OrderType::sell);
        KordavelApp orderRoot([orderPage] { return orderPage; });
        orderRoot.show();
        // Waits for the first load; the callback given to shoot makes the same wait again for the
        // picture.
        waitFor(orders);
        shoot(orderRoot, scene, QStringLiteral("order-list"), QStringLiteral("sales"),
              [&orders] { waitFor(orders); });

        auto* invoicePage = new InvoiceListPage(invoices, scene.services, location);
        KordavelApp invoiceRoot([invoicePage] { return invoicePage; });
        invoiceRoot.show();
        waitFor(invoices);
        shoot(invoiceRoot, scene, QStringLiteral("invoice-list"), QStringLiteral("fees"),
              [&invoices] { waitFor(invoices); });

        auto* ticketPage = new TicketListPage(tickets, scene.services, location);
        KordavelApp ticketRoot([ticketPage] { return ticketPage; });
        ticketRoot.show();
        waitFor(tickets);
        shoot(ticketRoot, scene, QStringLiteral("ticket-list"), QStringLiteral("page"),
              [&tickets] { waitFor(tickets); });

        auto* quotePage = new QuoteListPage(scene.services, location);
        KordavelApp quoteRoot([quotePage] { return quotePage; });
        quoteRoot.show();
        // This page is given no holder from outside whose load state could be watched, so the
        // scene waits for the background tasks instead.
        shots::settleTasks();
        shoot(quoteRoot, scene, QStringLiteral("quote-list"), QStringLiteral("page-1"),
              [] { shots::settleTasks(); });

        // The dialog, shown inside the window so that the picture holds it.
        auto* dialogHost = new QWidget;
        auto* dialogColumn = new QVBoxLayout(dialogHost);
        auto* dialog = new CreditNoteDialog(nullptr, scene.services, PaymentMode::cash, credited,
                                            std::nullopt);
        // Centred at its own width; its height follows the wrapped texts at that width.
        auto* dialogRow = new QHBoxLayout;
        // Equal stretches on both sides keep the dialog from being widened to the window.
        dialogRow->addStretch(1);
        dialogRow->addWidget(dialog);
        dialogRow->addStretch(1);
        dialogColumn->addLayout(dialogRow);
        dialogColumn->addStretch(1);
        // Called by hand, because the dialog is placed in a page here and not opened in the usual
        // way.
        dialog->load();
        // The qualified name calls the plain widget version, even if the dialog's class has a show
        // of its own. It appears once the host does.
        dialog->QWidget::show();
        KordavelApp dialogRoot([dialogHost] { return dialogHost; });
        dialogRoot.show();
        // After ten seconds the scene only warns and goes on, so the picture is then taken of a
        // dialog without its data.
        if (!QTest::qWaitFor([dialog] { return dialog->loaded(); }, 10000))
            qWarning("The credit note dialog did not load");
        shoot(dialogRoot, scene, QStringLiteral("credit-note"), QStringLiteral("invoice"));

        auto* hub = new MyDocumentsPage;
        KordavelApp hubRoot([hub] { return hub; });
        hubRoot.show();
        shoot(hubRoot, scene, QStringLiteral("documents-hub"), QStringLiteral("samples"));

        auto* card = new QWidget;
        auto* column = new QVBoxLayout(card);
        // Reads the same fees provider as the invoice list, so the card and the list draw on the
        // same invoices. The stretch below keeps it at its own height.
        column->addWidget(new TamsiraFeesSummary(fees));
        column->addStretch(1);
        KordavelApp cardRoot([card] { return card; });
        cardRoot.show();
        shots::settleTasks();
        shoot(cardRoot, scene, QStringLiteral("tamsira-fees"), QStringLiteral("card"),
              [] { shots::settleTasks(); });
    }
    // Runs after the block, when no page or provider of the scene is left to read the rows.
    written.remove(db);
    // Puts back the time the scene found, so that the scenes after it do not run on 18 June.
    scene.seams.clock.set(before);
}
