/*
 * Lays out an order, a quote, a trial balance, a journal and a register with enough rows to fill
 * three pages, then reads the text and page sizes back from the PDF. Builders return a
 * PdfDocument, PdfFile writes it to a temporary file, and poppler's command line tools read that
 * file, so pdftotext and pdfinfo must be on the path. Two smaller tests cover a header that holds
 * only a title, and a document painted through QPrinter instead of toPdf().
 */
#include "core/services/pdf/accounting_pdf_builder.h"
#include "core/services/pdf/ifu_pdf_builder.h"
#include "core/services/pdf/pdf_common.h"
#include "core/services/pdf/sales_document_pdf.h"
#include "tests/core/services/pdf/sales_pdf_fixture.h"

#include <QPrinter>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class LongDocuments : public SalesPdfFixture {};

// Every multi-page document: three pages, the company header on the first only, the table's
// header on each page (the register's on the first only), "Page n/3" at the foot of each.
TEST_F(LongDocuments, RunOverThreePagesWithTheirFrame) {
    SalesDocumentPdf layout(companies);
    AccountingPdfBuilder accounting(companies);
    IfuRegisterPdfBuilder registers(companies);

    // The row counts are tuned to land on exactly three pages: 75 rows for the order, quote and
    // balance, 19 entries for the journal, 115 for the register. A change to row height, margins
    // or font size may require new counts.
    QList<OrderLineModel> orderLines;
    QList<QuoteLineModel> quoteLines;
    QList<TrialBalanceRowModel> balance;
    QList<JournalEntry> journal;
    QList<IfuRegisterEntry> entries;
    for (int i = 1; i <= 75; ++i) {
        orderLines << OrderLineModel({.description = QStringLiteral("Ligne %1").arg(i),
                                      .quantity = d("1"),
                                      .unitPrice = d("10"),
                                      .totalAmount = d("10"),
                                      .totalHT = d("10")});
        quoteLines << QuoteLineModel({.description = QStringLiteral("Ligne %1").arg(i),
                                      .quantity = d("1"),
                                      .totalAmount = d("10")});
        balance << TrialBalanceRowModel(QStringLiteral("%1").arg(600 + i),
                                        QStringLiteral("Ligne %1").arg(i), d("1"), d("0"));
        entries << IfuRegisterEntry(QDateTime(), QStringLiteral("Ligne %1").arg(i), std::nullopt,
                                    d("1"));
    }
    // Each entry carries two account lines, one amount of 1 in each column, so 19 entries already
    // make 38 account lines.
    for (int i = 1; i <= 19; ++i)
        journal << JournalEntry{QStringLiteral("Ligne %1").arg(i),
                                JournalEnum::DIV,
                                std::nullopt,
                                {{"411", d("1"), std::nullopt}, {"700", std::nullopt, d("1")}}};
    // Numbering goes on from the first loop: i = 1 gives "Ligne 76" and i = 40 gives "Ligne 115",
    // so no register label is used twice.
    for (int i = 1; i <= 40; ++i)
        entries << IfuRegisterEntry(QDateTime(), QStringLiteral("Ligne %1").arg(75 + i),
                                    std::nullopt, d("1"));

    // The texts are UTF-8 literals with accents, hence fromUtf8 in the checks. One column heading
    // in tableHeader is enough to tell whether the heading row was printed.
    struct Case {
        const char* name;
        pdf::PdfDocument document;
        const char* title;
        const char* tableHeader;
        bool headerRepeats;
    };
    // The five documents are built while this array is initialised, so an exception in one build
    // ends the test before any case is checked.
    const Case cases[] = {
        {"order",
         await(layout.build(OrderPdfBuilder::documentOf(
             {OrderModel({.orderRef = QStringLiteral("CMD/1"), .orderLines = orderLines}),
              std::nullopt, std::nullopt}))),
         "BON DE COMMANDE", "Description", true},
        {"quote",
         await(layout.build(QuotePdfBuilder::documentOf(
             QuoteModel({.quoteRef = QStringLiteral("DV/1"), .quoteLines = quoteLines}),
             std::nullopt))),
         "DEVIS", "Description", true},
        {"trial balance", await(accounting.buildTrialBalance(balance)), "BALANCE GÉNÉRALE",
         "N° compte", true},
        {"journal", await(accounting.buildJournal(journal)), "JOURNAL GÉNÉRAL", "Compte", true},
        {"register", await(registers.build(IfuRegisterModel(2025, true, entries))),
         "REGISTRE DES VENTES", "Montant (DA)", false},
    };
    for (const Case& c : cases) {
        const PdfFile file(c.document);
        const QStringList pages = file.pages();
        ASSERT_EQ(file.pageCount(), 3) << c.name;
        // pdfinfo gives the first count and pdftotext the second. This one also guards the
        // pages[p] accesses below, since a failed ASSERT leaves the test.
        ASSERT_EQ(pages.size(), 3) << c.name;
        for (int p = 0; p < 3; ++p) {
            // Comparing with p == 0 checks both directions: the title must be on the first page
            // and must be absent from the other two.
            EXPECT_EQ(pages[p].contains(QString::fromUtf8(c.title)), p == 0) << c.name << " " << p;
            EXPECT_EQ(pages[p].contains(QStringLiteral("Atlas Négoce")), p == 0)
                << c.name << " " << p;
            EXPECT_EQ(pages[p].contains(QString::fromUtf8(c.tableHeader)),
                      p == 0 || c.headerRepeats)
                << c.name << " " << p;
            // p counts from 0 and printed pages from 1, so p = 2 expects "Page 3/3".
            EXPECT_TRUE(pages[p].contains(QStringLiteral("Page %1/3").arg(p + 1)))
                << c.name << " " << p;
            // A last page that held only the footer or a total would fail here.
            EXPECT_TRUE(pages[p].contains(QStringLiteral("Ligne "))) << c.name << " " << p;
        }
        for (const QSizeF& size : file.pageSizes()) {
            // A4 in points: 210 mm / 25.4 * 72 = 595.28 and 297 mm gives 841.89. Half a point
            // leaves room for rounding.
            EXPECT_NEAR(size.width(), 595.28, 0.5) << c.name;
            EXPECT_NEAR(size.height(), 841.89, 0.5) << c.name;
        }
    }
}

TEST_F(LongDocuments, AHeaderWithoutReferenceOrDateHoldsTheTitleAlone) {
    pdf::Flow flow = PdfCommon::a4Flow();
    flow.add(PdfCommon::header(std::nullopt, QStringLiteral("TITRE SEUL")));
    const PdfFile file(flow.layout());
    const QStringList lines = file.lines();
    ASSERT_GE(lines.size(), 2);
    // lines() drops blank lines, so index 0 is the first printed text. Equality also fails if
    // anything else shares the title's line.
    EXPECT_EQ(lines[0], QStringLiteral("TITRE SEUL"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Généré le"))) << lines[1].toStdString();
}

// The print dialog receives the same pages on a printer.
TEST_F(LongDocuments, TheSameDocumentPaintsOnAPrinter) {
    SalesDocumentPdf layout(companies);
    // The quote has a total but no lines, which keeps it to a single page.
    const pdf::PdfDocument document = await(layout.build(QuotePdfBuilder::documentOf(
        QuoteModel({.quoteRef = QStringLiteral("DV/9"), .totalAmount = d("120")}), std::nullopt)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("printed.pdf"));
    {
        // The inner scope destroys the printer before pdftotext opens the path, so the file is
        // finished by then. PdfFormat writes to a file, so no physical printer is needed.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        document.paint(printer);
    }
    // QPrinter wrote this file, not PdfFile, so the static run() is called directly. The final "-"
    // sends the text to standard output.
    const QString text = PdfFile::run(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("DEVIS")));
    EXPECT_TRUE(text.contains(QStringLiteral("Total : 120")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1/1")));
}

}  // namespace
