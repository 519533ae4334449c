/*
 * Prints till receipts and checks their text and page size. A ticket model holds the lines and an
 * order id but no total and no waiver; TicketPdfBuilder gets the database service as well as the
 * company, and the order row tells whether the duty is waived. Tests therefore insert an order
 * first and pass its id to the ticket. The checks cover duty and tax notes, a page that grows with
 * its content, and what is printed or named when data is absent.
 */
#include "core/services/pdf/ticket_pdf_builder.h"
#include "tests/core/services/pdf/sales_pdf_fixture.h"

using namespace kordavel;
using namespace kordavel::test;

namespace {

TicketLineModel ticketLine(const char* description, const char* quantity, const char* price,
                           const char* total, std::optional<UnitOfMesure> unit = std::nullopt) {
    return TicketLineModel({.description = QString::fromUtf8(description),
                            .quantity = d(quantity),
                            .unitOfMesure = unit,
                            .unitPrice = d(price),
                            .totalAmount = d(total)});
}

class ReceiptPdf : public SalesPdfFixture {
  protected:
    // A builder is made for each call, after the test has changed `companies`, and await completes
    // the build while that builder still exists.
    PdfFile build(const TicketModel& ticket, const QString& name = QStringLiteral("ticket")) {
        TicketPdfBuilder builder(companies, service);
        return PdfFile(await(builder.build(ticket)), name);
    }
    // The reference and the date can be replaced by empty values. The id stays 4, which is what a
    // file name falls back to.
    TicketModel ticket(qint64 orderId, PaymentMode mode, QList<TicketLineModel> lines,
                       QString ref = QStringLiteral("TK/5/2025"),
                       QDateTime date = QDateTime(QDate(2025, 5, 2), QTime(14, 7), Qt::UTC)) {
        return TicketModel({.id = 4,
                            .ticketRef = std::move(ref),
                            .orderId = orderId,
                            .ticketDate = std::move(date),
                            .currencySymbol = QStringLiteral("DA"),
                            .paymentMode = mode,
                            .ticketLines = std::move(lines)});
    }
};

TEST_F(ReceiptPdf, LinesTotalAndTheStampDutyTheTicketPaid) {
    // Two orders with the same date and total, differing in the waiver alone, so a difference
    // between the first two receipts can come from nothing else.
    const qint64 dutiable = addOrder(false, QStringLiteral("2025-05-02T14:07:00.000Z"), "750");
    const qint64 waived = addOrder(true, QStringLiteral("2025-05-02T14:07:00.000Z"), "750");
    const QList<TicketLineModel> lines{
        ticketLine("Tomates", "2.5", "300", "750", UnitOfMesure::kg)};
    struct Case {
        const char* name;
        qint64 order;
        PaymentMode mode;
        TaxRegime regime;
        QStringList present;
        QStringList absent;
    };
    // 2.5 kg at 300 makes 750, and 1 % of it is 7,50, so a dutiable cash receipt ends at 757,50.
    // The waived one stays at 750,00. The card case uses the dutiable order again, which shows
    // that the payment mode alone also removes the duty.
    const Case cases[] = {
        {"cash pays the duty",
         dutiable,
         PaymentMode::cash,
         TaxRegime::real,
         {"Droit de timbre  7,50 DA", "TOTAL  757,50 DA", "Paiement : Espèces"},
         {"IFU"}},
        {"waived", waived, PaymentMode::cash, TaxRegime::real, {"TOTAL  750,00 DA"}, {"timbre"}},
        {"card",
         dutiable,
         PaymentMode::creditCard,
         TaxRegime::ifu,
         {"TOTAL  750,00 DA", "Paiement : Carte bancaire"},
         {"timbre"}},
    };
    for (const Case& c : cases) {
        companies.company = sampleCompany(c.regime);
        const PdfFile file = build(ticket(c.order, c.mode, lines));
        for (const char* line : {"Atlas Négoce", "12 rue Didouche Alger 16000 DZ",
                                 "TICKET DE CAISSE", "Réf. : TK/5/2025", "02/05/2025 14:07",
                                 "Tomates", "2,5 kg x 300  750,00 DA", "Merci de votre visite"})
            EXPECT_TRUE(file.hasLine(QString::fromUtf8(line))) << c.name << ": " << line << "\n"
                                                               << file.text().toStdString();
        for (const QString& line : c.present)
            EXPECT_TRUE(file.hasLine(line)) << c.name << ": " << line.toStdString() << "\n"
                                            << file.text().toStdString();
        for (const QString& part : c.absent)
            EXPECT_FALSE(file.text().contains(part)) << c.name << ": " << part.toStdString();
        // A receipt leaves out the company's tax number, under either regime.
        EXPECT_FALSE(file.text().contains(QStringLiteral("NIF"))) << c.name;
        // The equality covers both regimes: the note must be there under IFU and must be missing
        // under the real regime.
        EXPECT_EQ(
            file.containsText(QStringLiteral("Contribuable soumis au régime de l'Impôt "
                                             "Forfaitaire Unique (IFU) – Non assujetti à la TVA")),
            c.regime == TaxRegime::ifu)
            << c.name;
    }
}

// Prints 0, 1 and 50 lines in rising order, so that each page can be compared with the one before.
// The width has to stay the same within the tolerance while the height grows, and even 50 lines
// must not start a second page.
TEST_F(ReceiptPdf, ThePageIsOneRollPageAsTallAsItsContent) {
    // With the duty waived, the total is exactly the sum of the lines, although the ticket is paid
    // in cash.
    const qint64 order = addOrder(true);
    qreal previous = 0;
    for (int count : {0, 1, 50}) {
        QList<TicketLineModel> lines;
        for (int i = 0; i < count; ++i) lines << ticketLine("Pain", "1", "20", "20");
        // The interface is switched to Arabic, yet the checks below expect French labels: a
        // receipt does not follow the interface language. TearDown of the base fixture switches it
        // back.
        Localization::instance().setLanguage(QStringLiteral("ar"));
        const PdfFile file = build(ticket(order, PaymentMode::cash, lines), QStringLiteral("roll"));
        if (count == 50) file.preview(QStringLiteral("receipt"));
        ASSERT_EQ(file.pageCount(), 1) << count;
        const QSizeF size = file.pageSizes().front();
        EXPECT_NEAR(size.width(), 226.77, 0.6) << count;
        EXPECT_GT(size.height(), previous) << count;
        if (count == 50) {
            EXPECT_GT(size.height(), 841.9);
        }
        previous = size.height();
        // The order row has a total of 0, so this amount has to come from the lines: none gives
        // 0,00, one gives 20,00 and fifty give 1000,00.
        EXPECT_TRUE(file.hasLine(QStringLiteral("TOTAL  %1,00 DA").arg(20 * count))) << count;
        EXPECT_TRUE(file.hasLine(QStringLiteral("Paiement : Espèces")));
        EXPECT_FALSE(file.text().contains(QStringLiteral("Page ")));
    }
}

TEST_F(ReceiptPdf, MissingDateAndReference) {
    const qint64 order = addOrder(true);
    // Without a company the receipt must still be built, simply without the name and address at
    // its head.
    companies.company.reset();
    const PdfFile file = build(ticket(order, PaymentMode::cash, {}, QString(), QDateTime()));
    EXPECT_TRUE(file.hasLine(QStringLiteral("Réf. :"))) << file.text().toStdString();
    // "/20" would occur in a printed date such as 02/05/2025 and in the default reference too, so
    // its absence covers both. The label "Réf. :" stays even with nothing behind it.
    EXPECT_FALSE(file.text().contains(QStringLiteral("/20")));
    EXPECT_FALSE(file.text().contains(QStringLiteral("Atlas")));
    // An empty reference is replaced by the ticket's id; otherwise slashes in it turn into dashes.
    EXPECT_EQ(TicketPdfBuilder::fileName(ticket(order, PaymentMode::cash, {}, QString())),
              QStringLiteral("ticket_4.pdf"));
    EXPECT_EQ(TicketPdfBuilder::fileName(ticket(order, PaymentMode::cash, {})),
              QStringLiteral("ticket_TK-5-2025.pdf"));
}

}  // namespace
