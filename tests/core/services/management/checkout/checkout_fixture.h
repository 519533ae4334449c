/*
 * Gives checkout tests a fixture that wires both checkouts to one set of services, one context and
 * one fixed clock. Setup brings the document counters to known values, and helpers then create
 * articles, clear sales between cases and read the outcome back as comparable text or values.
 * Counters can be read both from the live context and from the storage it is saved to, so a test
 * can tell whether a number was taken and whether that was persisted.
 */
#pragma once

// The invoice and till checkouts over a real database file, with the real order, invoice,
// ticket, payment, delivery, stock, product, company, context and journal services.
#include "core/services/management/checkout/invoice_checkout_impl.h"
#include "core/services/management/checkout/ticket_checkout_impl.h"
#include "core/services/management/company/company_service_impl.h"
#include "core/services/management/current_context/current_context_service_impl.h"
#include "core/services/management/file/file_service_imp.h"
#include "core/services/management/payment/payment_service_impl.h"
#include "core/services/management/product/product_service_imp.h"
#include "core/services/management/tax_service/taxes/business_tax.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/core/services/management/credit_note/credit_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace kordavel::test {

// The document counters of the context, in the order order, invoice, ticket, delivery.
struct Counters {
    QString order;
    QString invoice;
    QString ticket;
    QString delivery;
    // Compares all four numbers at once, so a test can check that no counter moved with a single
    // assertion.
    bool operator==(const Counters&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when an assertion fails, so it must stay in
// the namespace of the struct.
inline void PrintTo(const Counters& c, std::ostream* out) {
    *out << c.order.toStdString() << " " << c.invoice.toStdString() << " " << c.ticket.toStdString()
         << " " << c.delivery.toStdString();
}

class CheckoutFixture : public CreditFixture {
  protected:
    // The base setup runs first, and the clock is set before the context is initialised. The
    // counters come after that initialisation because they are written into the context it
    // prepares. The date lies in 2026, the year the counter texts carry.
    void SetUp() override {
        CreditFixture::SetUp();
        clock.set(QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC));
        await(contexts.init());
        resetCounters();
        setRegime(TaxRegime::real);
    }

    // The counters every test starts from (the file keeping none of its own yet).
    void resetCounters() {
        await(db().execute("DELETE FROM \"DocumentCounter\""));
        // Each counter starts at a different number, so a document that took its number from the
        // wrong one shows up. The first invoice takes INV/3/2026 and leaves INV/4/2026 as the
        // next.
        contexts.context()->counter(DocumentCounter::order) = QStringLiteral("CMD/5/2026");
        contexts.context()->counter(DocumentCounter::invoice) = QStringLiteral("INV/3/2026");
        contexts.context()->counter(DocumentCounter::ticket) = QStringLiteral("TCK/8/2026");
        contexts.context()->counter(DocumentCounter::delivery) = QStringLiteral("DEL/2/2026");
        contexts.context()->preferredCurrency = QStringLiteral("DA");
        // Saved as well as set, so the stored counters start out equal to the live ones.
        await(contexts.save());
    }
    // Removes every document, entry and payment, for the next case of a table.
    void clearSales() {
        // Lines are deleted before their headers, and payments before the invoices and tickets, so
        // no row is left pointing at a deleted one on the way. Names are quoted because Order is
        // an SQL keyword. Products and counters are not reset here.
        for (const char* table :
             {"AccountMoveLine", "AccountMove", "Delivery_line", "Delivery", "Payment",
              "Invoice_line", "Invoice", "Ticket_line", "Ticket", "Order_line", "Order"})
            await(db().execute(QStringLiteral("DELETE FROM \"%1\"").arg(QLatin1String(table))));
    }

    Counters counters() {
        // Reads the live context, which may be ahead of the storage until a save has finished. The
        // values are filled in by position, so they must follow the field order of the struct.
        const CompanyContext& c = *contexts.context();
        return {c.counter(DocumentCounter::order), c.counter(DocumentCounter::invoice),
                c.counter(DocumentCounter::ticket), c.counter(DocumentCounter::delivery)};
    }
    // The counters as saved in the secure storage, once the saves nobody awaited are done.
    Counters savedCounters() {
        // A fixed number of event loop passes, not a wait on a condition; a save needing more
        // passes would not be seen yet.
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        const QJsonObject saved =
            QJsonDocument::fromJson(
                storage.entries().value(QStringLiteral("user_context")).toUtf8())
                .object();
        // A missing or unreadable entry parses to an empty object, which gives four empty strings
        // rather than an error.
        return {saved.value(QStringLiteral("lastOrderNumber")).toString(),
                saved.value(QStringLiteral("lastInvoiceNumber")).toString(),
                saved.value(QStringLiteral("lastTicketNumber")).toString(),
                saved.value(QStringLiteral("lastDeliveryNumber")).toString()};
    }

    // A variant of a new catalogue, stored with `available` in stock, as the till holds it.
    struct Article {
        // Prices and quantities are decimal text, used both for the database row and for the
        // model. A test names only the fields that matter to it.
        const char* name = "Article";
        const char* price = "100";
        const char* available = "10";
        QList<qint64> taxes{};
        std::optional<UnitOfMesure> unit = UnitOfMesure::kg;
        ProductType type = ProductType::storable;
    };
    // Inserts the catalogue first, as the product row needs its id, then builds the model from the
    // same values without reading it back. The unit and the taxes exist only in the returned
    // model; neither insert writes them.
    ProductModel article(const Article& a) {
        const qint64 catalogueId = await(
            db().insert("INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\") VALUES (?, ?)",
                        QString::fromUtf8(a.name), enumName(a.type)));
        const qint64 id = await(db().insert(
            "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", \"Quantity\", "
            "\"ProductCatalog_ID\") VALUES (?, '1', ?, ?, ?)",
            QStringLiteral("Variant of %1").arg(QString::fromUtf8(a.name)),
            QString::fromLatin1(a.price), QString::fromLatin1(a.available), catalogueId));
        auto catalogue = std::make_shared<const ProductCatalogModel>(
            ProductCatalogModel::Fields{.id = catalogueId,
                                        .name = QString::fromUtf8(a.name),
                                        .productType = a.type,
                                        .unitOfMesure = a.unit,
                                        .taxIds = a.taxes});
        return ProductModel({.id = id,
                             .description = QStringLiteral("Variant of %1").arg(a.name),
                             .productCatalogId = catalogueId,
                             .productCatalog = catalogue,
                             .sellPrice = d(a.price),
                             .quantity = d(a.available)});
    }

    // Counts of every table a sale writes.
    QString written() {
        // Taken before and after a refused operation, equal texts show that no rows were added or
        // removed. Only row counts are compared, so a changed status or amount does not show.
        QStringList parts;
        for (const char* table :
             {"Order", "Order_line", "Invoice", "Invoice_line", "Ticket", "Ticket_line", "Payment",
              "Delivery", "Delivery_line", "AccountMove", "AccountMoveLine"})
            parts << QStringLiteral("%1=%2")
                         .arg(QLatin1String(table))
                         .arg(count(QStringLiteral("\"%1\"").arg(QLatin1String(table))));
        return parts.join(QLatin1Char(' '));
    }
    // Every entry as "<source type> <journal> <reference>" followed by its lines, oldest first,
    // joined by " | ".
    QString journalText() {
        QStringList text;
        QList<AccountMoveModel> moves = await(journal.listAllMoves());
        // Sorted by id so the text does not depend on the order in which the service lists the
        // entries.
        std::sort(
            moves.begin(), moves.end(),
            [](const AccountMoveModel& a, const AccountMoveModel& b) { return a.id() < b.id(); });
        for (const AccountMoveModel& move : moves) {
            text << QStringLiteral("%1 %2 %3")
                        .arg(move.sourceType(), QString(enumName(move.journal())),
                             move.reference());
            // The header and the lines become separate items, so one sale reads "INVOICE_SALE VTE
            // INV/3/2026 | D 411 199 | C 700 180 | C 4457 19".
            text << describeLines(move.lines());
        }
        return text.join(QStringLiteral(" | "));
    }

    // Members are built in declaration order and destroyed in reverse, so each service must stay
    // below the ones it is given: storage before the context service, files before products and
    // companies, and the invoice checkout before the till.
    MemorySecureStorage storage;
    CurrentContextServiceImpl contexts{storage, clock};
    PaymentServiceImpl payments{service};
    FilesServiceImpl files{service};
    ProductServiceImpl products{service, files, bus, &business_tax::loadData};
    CompanyServiceImpl companies{files, service, resources};
    InvoiceCheckoutImpl invoiceCheckout{service, sales, payments, contexts, journal, taxes, clock};
    // The till is given the same invoice checkout, context, journal and clock as the fixture
    // holds, so its effects can be read through the helpers above.
    TicketCheckoutImpl till{{.database = service,
                             .invoices = sales,
                             .invoiceCheckout = invoiceCheckout,
                             .tickets = tickets,
                             .products = products,
                             .stock = stock,
                             .deliveries = deliveryService,
                             .companies = companies,
                             .context = contexts,
                             .accounting = journal,
                             .taxes = taxes,
                             .clock = clock}};
};

}  // namespace kordavel::test
