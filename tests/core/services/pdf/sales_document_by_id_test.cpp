/*
 * Checks printing by id from database row to page text: rows go in through plain SQL,
 * OrderPdfBuilder or QuotePdfBuilder loads them by id through the services, and PdfFile gives back
 * the text to search. The fixture wires those services over the database that the base fixture
 * opened, so a row inserted with db() is what the builders find. Language and stamp-duty rules are
 * process-wide settings, therefore SetUp puts both in place before a test prints.
 */
#include "core/services/management/current_context/current_context_service_impl.h"
#include "core/services/management/file/file_service_imp.h"
#include "core/services/management/partner/partner_service_impl.h"
#include "core/services/management/quote/quote_service.h"
#include "core/services/management/resources/resources_service_imp.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "core/services/pdf/sales_document_pdf.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/core/services/management/invoice/sales_fixture.h"
#include "tests/core/services/pdf/pdf_probe.h"
#include "tests/support/test_clock.h"

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Orders and quotes printed by id, loaded through the sales services from a real database file.
class SalesDocumentById : public SalesFixture {
  protected:
    void SetUp() override {
        SalesFixture::SetUp();
        // The documents as the French interface prints them.
        Localization::instance().setLanguage(QStringLiteral("fr"));
        // The expected duty amounts rest on these rules, so they are installed here and not left
        // to whatever an earlier test put in force.
        StampDuty::install(StampDutySettings::legacy());
        companies.company = sampleCompany();
        // The clock is set before contexts.init(), so the context service starts from a fixed
        // instant and the results do not depend on the day of the run.
        clock.set(QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC));
        await(contexts.init());
    }

    // Inserts a confirmed cash order with one line and returns its id. The amounts agree with each
    // other: 2 x 500 gives 1000 before tax, 190 of tax makes 1190. An absent partner is stored as
    // SQL NULL. The reference is fixed, so two orders made in one test would share it.
    qint64 cashOrder(std::optional<qint64> partner, const char* type, bool noStampDuty) {
        const qint64 id = await(db().insert(
            "INSERT INTO \"Order\" (\"Order_ref\", \"Partner_ID\", \"Order_date\", "
            "\"CurrencySymbol\", \"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\", "
            "\"Payment_mode\", \"Order_state\", \"OrderType\", \"No_stamp_duty\") VALUES "
            "('CMD/7/2026', ?, '2026-06-01T09:00:00.000Z', 'DA', '0', '1190', '190', '1000', "
            "'cash', 'confirmed', ?, ?)",
            partner ? SqlValue(*partner) : SqlValue(), QString::fromLatin1(type),
            qint64(noStampDuty ? 1 : 0)));
        // The line needs the id that the first insert returned, so the order row has to exist
        // before it.
        await(db().insert(
            "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
            "\"Quantity\", \"Discount\", \"Unit_price\", \"Total_amount\", "
            "\"Total_tax\", \"Total_HT\") VALUES (?, ?, 'Peinture', '2', '0', '500', '1190', "
            "'190', '1000')",
            id, variant(catalogue())));
        return id;
    }
    // Inserts a quote without lines. Given an order, the quote is stored as accepted with its
    // Order_ID set, which is the link an order's print follows back to the quote reference;
    // without one it is open and Order_ID is NULL.
    qint64 quoteOf(std::optional<qint64> order, std::optional<qint64> partner) {
        return await(db().insert(
            "INSERT INTO \"Quote\" (\"Quote_ref\", \"Partner_ID\", \"Quote_date\", "
            "\"CurrencySymbol\", \"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\", "
            "\"Payment_mode\", \"Quote_state\", \"Order_ID\") VALUES ('DV/4/2026', ?, "
            "'2026-05-20T09:00:00.000Z', 'DA', '0', '1190', '190', '1000', 'cash', ?, ?)",
            partner ? SqlValue(*partner) : SqlValue(),
            QString::fromLatin1(order ? "accepted" : "open"),
            order ? SqlValue(*order) : SqlValue()));
    }

    // Members are constructed in declaration order and take earlier ones as arguments: contexts
    // needs storage and clock, quotes needs contexts, layout needs companies, and both builders
    // need layout. Moving one up would hand it an object that is not constructed yet.
    MemorySecureStorage storage;
    ManualClock clock;
    CurrentContextServiceImpl contexts{storage, clock};
    FilesServiceImpl files{service};
    ResourcesServiceImpl resources{service};
    PartnerServiceImpl partners{bus, service, files, resources};
    QuoteService quotes{service, contexts, sales, clock};
    StoredCompany companies;
    SalesDocumentPdf layout{companies};
    OrderPdfBuilder orderPdf{layout, sales, partners, quotes};
    QuotePdfBuilder quotePdf{layout, quotes, partners};
};

// The partner row carries a person's name as well as a company name, and the print is expected to
// show the company.
TEST_F(SalesDocumentById, AnOrderPrintsItsPartnerItsQuoteAndTheStampDutyInForce) {
    const qint64 partner = partnerRow("Amine", "Haddad", "Cevital");
    const qint64 order = cashOrder(partner, "sell", false);
    quoteOf(order, partner);
    const QString text =
        PdfFile(await(orderPdf.build(order)), QStringLiteral("order_by_id")).text();
    for (const char* expected :
         {"BON DE COMMANDE", "CMD/7/2026", "Client : Cevital", "Peinture",
          "Selon notre devis DV/4/2026.", "Ce bon de commande n'est pas une facture.",
          // 1 % of 1190 under the rules in force, and the amount due with it.
          "Droit de timbre : 11,90 DA", "Net à payer : 1 201,90 DA"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
}

// The order is paid in cash, so the payment mode is not what keeps the duty line away. The search
// is case-sensitive, so "Fournisseur :" does not match the capitals of the title and its absence
// shows that no partner box was printed.
TEST_F(SalesDocumentById, APurchaseOrderWithoutQuoteOrStampDuty) {
    const qint64 order = cashOrder(std::nullopt, "buy", true);
    const QString text = PdfFile(await(orderPdf.build(order))).text();
    EXPECT_TRUE(text.contains(QStringLiteral("BON DE COMMANDE FOURNISSEUR")));
    EXPECT_FALSE(text.contains(QStringLiteral("Selon notre devis")));
    EXPECT_FALSE(text.contains(QStringLiteral("Droit de timbre")));
    EXPECT_FALSE(text.contains(QStringLiteral("Fournisseur :")));
}

TEST_F(SalesDocumentById, AQuotePrintsWithItsPartner) {
    const qint64 partner = partnerRow("Amine", "Haddad", "Cevital");
    const qint64 quote = quoteOf(std::nullopt, partner);
    // One roll at 100 less 10 % gives 90. The quote's own totals stay at the 1190 written by
    // quoteOf, since nothing here sums the lines, and the checks below look at the texts and the
    // discount, not at those totals.
    await(db().insert(
        "INSERT INTO \"Quote_line\" (\"Quote_ID\", \"Product_ID\", \"Description\", \"Quantity\", "
        "\"Discount\", \"Unit_price\", \"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES "
        "(?, ?, 'Rouleau', '1', '10', '100', '90', '0', '90')",
        quote, variant(catalogue())));
    const QString text =
        PdfFile(await(quotePdf.build(quote)), QStringLiteral("quote_by_id")).text();
    // The insert in quoteOf leaves the validity date out, which is why the sentence for an offer
    // without one is expected.
    for (const char* expected : {"DEVIS", "DV/4/2026", "Client : Cevital", "Rouleau", "10 %",
                                 "Offre sans date de validité."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
}

// No rows are inserted, so both lookups fail. The two ids differ to show that each message carries
// the id that was asked for.
TEST_F(SalesDocumentById, AMissingDocumentIsNamedInTheFailure) {
    EXPECT_EQ(failureOf(orderPdf.build(404)), QStringLiteral("Order not found: 404"));
    EXPECT_EQ(failureOf(quotePdf.build(405)), QStringLiteral("Quote not found: 405"));
}

}  // namespace
