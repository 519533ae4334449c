/*
 * Checks the accounting and tax reports by building each PDF from small models and reading its
 * text back. The fixture supplies a sample company to the builders, whose results are awaited and
 * wrapped in PdfFile, and expected rows are then looked up as lines of text. The figures are
 * chosen so that totals, rounding, minimums and page breaks can be worked out by hand. Interface
 * language and currency source are shared state, so tests that change them put them back. The last
 * test covers the text helpers for quantities, money, dates and translations directly.
 */
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"
#include "core/services/pdf/accounting_pdf_builder.h"
#include "core/services/pdf/g50_pdf_builder.h"
#include "core/services/pdf/ifu_pdf_builder.h"
#include "core/services/pdf/pdf_common.h"
#include "tests/core/services/pdf/pdf_probe.h"
#include "tests/support/async.h"
#include "tests/support/model_values.h"
#include "tests/support/temp_app_support.h"

#include <QScopeGuard>
#include <QTimeZone>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Base of the report tests. The company is filled in before each test, and each test hands the
// companies member to its builder.
class ReportPdf : public ::testing::Test {
  protected:
    void SetUp() override { companies.company = sampleCompany(); }
    // Localization is a single shared instance, and the G50 test switches it to Arabic. Resetting
    // it here also works when an assertion ends a test early.
    void TearDown() override { Localization::instance().setLanguage(QStringLiteral("fr")); }
    // Looks for each expected line on its own, so order and extra lines are not checked. Cells of
    // a table row are written with two spaces between them. A failure prints the whole extracted
    // text, and name tells which case it came from.
    void expectLines(const PdfFile& file, const QStringList& lines, const char* name = "") {
        for (const QString& line : lines)
            EXPECT_TRUE(file.hasLine(line)) << name << ": " << line.toStdString() << "\n"
                                            << file.text().toStdString();
    }
    TempAppSupport support;
    StoredCompany companies;
};

// The balance column is debit minus credit: 100 - 250 gives -150, and 0 - 1200.50 gives -1 200,5.
// Amounts here drop trailing zeros and carry no currency.
TEST_F(ReportPdf, TrialBalance) {
    AccountingPdfBuilder builder(companies);
    QList<TrialBalanceRowModel> rows{{"411", "Clients", d("100"), d("250")},
                                     {"700", "Ventes de marchandises", d("0"), d("1200.50")}};
    // Filler that brings the table to 42 rows, enough to run onto a second page. A change in row
    // height or margins may call for another count, because the page count below is exact.
    for (int i = 0; i < 40; ++i)
        rows.append({QStringLiteral("6%1").arg(i), "Charge", d("10"), d("0")});
    const PdfFile file(await(builder.buildTrialBalance(rows)), QStringLiteral("trial"));
    file.preview(QStringLiteral("trial_balance"));
    expectLines(file, {"BALANCE GÉNÉRALE", "N° compte  Libellé  Débit  Crédit  Solde",
                       "411  Clients  100  250  -150",
                       "700  Ventes de marchandises  0  1 200,5  -1 200,5"});
    EXPECT_FALSE(file.text().contains(QStringLiteral("Réf. :")));
    const QStringList pages = file.pages();
    // Asserted, since the checks below index the second page.
    ASSERT_EQ(pages.size(), 2);
    // The column header is repeated after the page break, while the title belongs to the first
    // page.
    EXPECT_TRUE(pages[1].contains(QStringLiteral("N° compte")));
    EXPECT_FALSE(pages[1].contains(QStringLiteral("BALANCE GÉNÉRALE")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Page 2/2")));

    // Without rows the table still prints its column header.
    const PdfFile empty(await(builder.buildTrialBalance({})));
    expectLines(empty, {"N° compte  Libellé  Débit  Crédit  Solde"});
}

TEST_F(ReportPdf, GeneralJournal) {
    AccountingPdfBuilder builder(companies);
    // Each line fills one side. The absent side leaves no text, so the credit row of account 700
    // reads "700  1000" and not "700  0  1000". The seconds of 14:05:09 are not printed.
    JournalEntry sale{QStringLiteral("FAC/1/2025"),
                      JournalEnum::VTE,
                      QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9)),
                      {{"411", d("1190"), std::nullopt},
                       {"700", std::nullopt, d("1000")},
                       {"4457", std::nullopt, d("190")}}};
    // Stored in UTC, printed as the local time of the same instant.
    const QDateTime utc(QDate(2025, 3, 2), QTime(8, 0), Qt::UTC);
    // An entry with no reference, no journal and no lines. Its title is reduced to the separator
    // and the date, with no empty parentheses.
    JournalEntry bare{std::nullopt, std::nullopt, utc, {}};
    const PdfFile file(await(builder.buildJournal({sale, bare})));
    // The expected text is computed through toLocalTime instead of being written out, so the test
    // holds in whatever time zone it runs.
    const QString printedUtc = pdfDateTime(utc.toLocalTime());
    expectLines(file,
                {"JOURNAL GÉNÉRAL", "FAC/1/2025 (VTE) - 01/03/2025 14:05", "Compte  Débit  Crédit",
                 "411  1190", "700  1000", "4457  190", "- " + printedUtc});
    // The title itself keeps the space before the dash, while the line looked up in the page text
    // above starts at the dash.
    EXPECT_EQ(AccountingPdfBuilder::journalTitle(bare), " - " + printedUtc);
    // Unlike the trial balance, an empty journal prints its title without any column header.
    const PdfFile empty(await(builder.buildJournal({})));
    EXPECT_FALSE(empty.text().contains(QStringLiteral("Compte")));
    EXPECT_TRUE(empty.text().contains(QStringLiteral("JOURNAL GÉNÉRAL")));
}

// Statement amounts are rounded to two decimals and carry the currency symbol, unlike the bare
// figures of the trial balance.
TEST_F(ReportPdf, FinancialStatements) {
    AccountingPdfBuilder builder(companies);
    struct Case {
        const char* name;
        BalanceSheetModel sheet;
        IncomeStatementModel income;
        QStringList present;
        // Whether the line with the difference between assets and liabilities is expected.
        bool gap;
    };
    // In the first case assets of 600 + 400 equal the capital of 1000, so no gap is printed, and
    // the net result is 1000 - 400 = 600. In the second, assets of 1234567.891 stand against 900,
    // which brings out the gap line, and charges of 1200 against income of 1000 give a loss of
    // -200.
    const Case cases[] = {
        {"balanced",
         BalanceSheetModel({{"Stocks", d("600")}, {"Trésorerie", d("400")}},
                           {{"Capital", d("1000")}}),
         IncomeStatementModel(d("400"), d("1000")),
         {"ÉTATS FINANCIERS", "BILAN", "ACTIF", "Stocks  600,00 DZD", "Trésorerie  400,00 DZD",
          "Total actif  1 000,00 DZD", "PASSIF", "Capital  1 000,00 DZD",
          "Total passif  1 000,00 DZD", "COMPTE DE RÉSULTAT", "Charges (classe 6)  400,00 DZD",
          "Produits (classe 7)  1 000,00 DZD", "Résultat net  600,00 DZD"},
         false},
        {"with a gap",
         BalanceSheetModel({{"Stocks", d("1234567.891")}}, {{"Capital", d("900")}}),
         IncomeStatementModel(d("1200"), d("1000")),
         {"Stocks  1 234 567,89 DZD", "Résultat net  -200,00 DZD"},
         true},
    };
    // The figures are money as the statements page shows them, in the company's symbol.
    display::setCurrencySource([] { return QStringLiteral("DZD"); });
    // Clears the source on every way out of the test; otherwise "DZD" would stay in force for
    // tests that run later in the same process.
    const auto forget = qScopeGuard([] { display::setCurrencySource({}); });
    for (const Case& c : cases) {
        const PdfFile file(await(builder.buildFinancialStatements(c.sheet, c.income)));
        expectLines(file, c.present, c.name);
        // Compares in both directions, so a gap line in the balanced case fails just as a missing
        // one does in the other.
        EXPECT_EQ(file.text().contains(QStringLiteral("Écart actif − passif")), c.gap) << c.name;
    }
}

TEST_F(ReportPdf, G50Worksheet) {
    G50PdfBuilder builder(companies);
    // The labels expected below are French: an Arabic interface still gets a French worksheet.
    Localization::instance().setLanguage(QStringLiteral("ar"));
    // A month that ends in a VAT credit. The carry of 7000 agrees with 25000 deductible + 1000
    // previous - 19000 collected, but it is given to the model as a figure. The total adds the
    // amounts to pay: 0 VAT + 1500 + 3000 + 2000 + 250.5 = 6750.5. That total is printed with
    // grouped thousands, while the rows above it are not grouped.
    const G50DeclarationModel credit({.periodStart = QDate(2025, 3, 1),
                                      .periodEnd = QDate(2025, 4, 1),
                                      .turnover = d("100000"),
                                      .vatCollected = d("19000"),
                                      .vatDeductible = d("25000"),
                                      .vatCreditPrevious = d("1000"),
                                      .vatDue = d("0"),
                                      .vatCreditCarry = d("7000"),
                                      .tap = d("1500"),
                                      .irg = d("3000"),
                                      .ibs = d("2000"),
                                      .stampDuty = d("250.5")});
    const PdfFile file(await(builder.build(credit)), QStringLiteral("g50"));
    file.preview(QStringLiteral("g50"));
    expectLines(
        file,
        {"BORDEREAU DE CALCUL G50", "Période : 03/2025", "A. Chiffre d'affaires et TVA",
         "Chiffre d'affaires imposable  100000", "TVA collectée  19000", "TVA déductible  25000",
         "Crédit de TVA antérieur  1000", "TVA à payer  0", "Crédit de TVA à reporter  7000",
         "B. Autres taxes", "TAP  1500", "IRG (retenues à la source)  3000",
         "IBS / IFU (acomptes)  2000", "Droits de timbre  250,5", "TOTAL À PAYER  6 750,5"});
    EXPECT_TRUE(file.text().contains(
        QStringLiteral("Aide au remplissage de la déclaration mensuelle G50")));
    // Given nothing but a start date, the worksheet still prints its rows, with unset amounts as
    // 0. The period therefore does not need periodEnd.
    const PdfFile zero(
        await(builder.build(G50DeclarationModel({.periodStart = QDate(2025, 11, 1)}))));
    expectLines(zero, {"Période : 11/2025", "TAP  0", "TOTAL À PAYER  0", "TVA à payer  0"});
    // The month is written without a leading zero.
    EXPECT_EQ(G50PdfBuilder::fileName(2025, 3), QStringLiteral("g50_2025_3.pdf"));
}

// Two taxes are worked out for each case, one on the forecast turnover and a final one on the
// turnover achieved. The amount left to pay is the final tax less what the forecast already made
// due, and it does not go below zero.
TEST_F(ReportPdf, IfuWorksheet) {
    IfuPdfBuilder builder(companies);
    struct Case {
        const char* name;
        IfuDeclarationModel model;
        QStringList present;
        // Fragments that must not occur anywhere in the text, which is stricter than looking for a
        // whole line.
        QStringList absent;
    };
    // Goods at 5 %: 2000000 gives 100000 due, paid as 50000, 25000 and 25000. The final tax on
    // 1500000 is 75000, less than what was due, so the complement is 0 and not -25000.
    // Auto-entrepreneur at 0,5 %: 100000 gives 500, raised to the minimum of 10000; the final
    // 30000 leaves 20000 to pay.
    const Case cases[] = {
        {"goods above the minimum",
         IfuDeclarationModel({.year = 2025,
                              .activity = IfuActivity::goods,
                              .threshold = d("15000000"),
                              .minimumTax = d("10000"),
                              .forecastTurnover = d("2000000"),
                              .turnover = d("1500000"),
                              .charges = d("400000")}),
         {"BORDEREAU DE CALCUL IFU 2025",
          "Production et vente de biens (5 %) — seuil 15 000 000,00 DA, minimum 10 000,00 DA",
          "A. G12 — déclaration prévisionnelle (avant le 30/06/2025)",
          "Chiffre d'affaires prévisionnel  2000000", "Taux IFU  5 %", "IFU dû  100000",
          "À la déclaration (50 %) — du 01/01/2025 au 30/06/2025  50000",
          "2e versement (25 %) — du 01/09/2025 au 15/09/2025  25000",
          "3e versement (25 %) — du 01/12/2025 au 15/12/2025  25000",
          "B. G12 bis — déclaration définitive (avant le 20/01/2026)",
          "Chiffre d'affaires réalisé  1500000", "Charges  400000", "Revenu net réalisé  1100000",
          "IFU définitif  75000", "Déjà dû (G12)  100000", "COMPLÉMENT À PAYER  0"},
         {"(minimum)", "Seuil IFU dépassé"}},
        {"minimum and threshold exceeded",
         IfuDeclarationModel({.year = 2025,
                              .activity = IfuActivity::autoEntrepreneur,
                              .threshold = d("5000000"),
                              .minimumTax = d("10000"),
                              .forecastTurnover = d("100000"),
                              .turnover = d("6000000")}),
         {"Taux IFU  0,5 %", "IFU dû (minimum)  10000", "IFU définitif  30000",
          "COMPLÉMENT À PAYER  20000",
          "Seuil IFU dépassé : l'entreprise relève du régime réel pour l'année suivante."},
         {}},
        {"threshold reached exactly",
         IfuDeclarationModel({.year = 2025,
                              .activity = IfuActivity::services,
                              .threshold = d("5000000"),
                              .minimumTax = d("10000"),
                              .forecastTurnover = d("100000"),
                              .turnover = d("5000000")}),
         {"Taux IFU  12 %", "IFU dû  12000", "IFU définitif  600000"},
         {"Seuil IFU dépassé", "(minimum)"}},
    };
    // The last case fixes the threshold as inclusive: a turnover of exactly 5000000 does not count
    // as exceeded, whereas 6000000 in the case before it does. Its forecast tax of 12 % on 100000
    // is 12000, above the minimum of 10000, so the "(minimum)" mark must stay away.
    for (const Case& c : cases) {
        const PdfFile file(await(builder.build(c.model)));
        expectLines(file, c.present, c.name);
        for (const QString& part : c.absent)
            EXPECT_FALSE(file.text().contains(part)) << c.name << ": " << part.toStdString();
    }
    EXPECT_EQ(IfuPdfBuilder::fileName(2025), QStringLiteral("ifu_2025.pdf"));
}

TEST_F(ReportPdf, IfuRegisters) {
    IfuRegisterPdfBuilder builder(companies);
    // The second entry has a null date, an empty document number and no party, so the same list
    // shows how missing cells are printed in both registers.
    QList<IfuRegisterEntry> entries{{QDateTime(QDate(2025, 2, 3), QTime(10, 0)), "FAC/1/2025",
                                     QStringLiteral("Cevital"), d("1500")},
                                    {QDateTime(), "", std::nullopt, d("1234.567")}};
    const PdfFile sales(await(builder.build(IfuRegisterModel(2025, true, entries))),
                        QStringLiteral("reg"));
    sales.preview(QStringLiteral("ifu_register"));
    // A sale without a party is shown as a counter sale, and the missing date and number leave no
    // text. 1234.567 is rounded to 1 234,57, and the total of 2734.567 to 2 734,57.
    expectLines(sales, {"REGISTRE DES VENTES 2025", "N°  Date  Pièce  Client  Montant (DA)",
                        "1  03/02/2025  FAC/1/2025  Cevital  1 500,00",
                        "2  Vente au comptoir  1 234,57", "Total  2 734,57"});
    // The same entries with the flag false give the purchases register: the party column is headed
    // as supplier, and a missing party stays blank because the counter sale wording applies to
    // sales.
    const PdfFile purchases(await(builder.build(IfuRegisterModel(2025, false, entries))));
    expectLines(purchases, {"REGISTRE DES ACHATS 2025",
                            "N°  Date  Pièce  Fournisseur  Montant (DA)", "2  1 234,57"});
    EXPECT_FALSE(purchases.text().contains(QStringLiteral("Vente au comptoir")));
    // An empty register keeps its column header and prints a total of zero.
    const PdfFile empty(await(builder.build(IfuRegisterModel(2024, true, {}))));
    expectLines(empty, {"N°  Date  Pièce  Client  Montant (DA)", "Total  0,00"});

    // A long register breaks between rows and prints its header on the first page only.
    QList<IfuRegisterEntry> many;
    // 120 rows of 1 each, so the total of 120,00 is easy to recognise. The test asks for at least
    // three pages rather than an exact number, which leaves room for small layout changes.
    for (int i = 0; i < 120; ++i) many.append({QDateTime(), "R", QStringLiteral("P"), d("1")});
    const PdfFile longer(await(builder.build(IfuRegisterModel(2025, true, many))));
    const QStringList pages = longer.pages();
    ASSERT_GE(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Montant (DA)")));
    // Starts at the second page; the trial balance, by contrast, repeats its header there.
    for (int p = 1; p < pages.size(); ++p)
        EXPECT_FALSE(pages[p].contains(QStringLiteral("Montant (DA)"))) << p;
    // The total follows the rows and so has to land on the last page.
    EXPECT_TRUE(pages.last().contains(QStringLiteral("120,00")));
    EXPECT_EQ(IfuRegisterPdfBuilder::fileName(true, 2025),
              QStringLiteral("registre_ventes_2025.pdf"));
    EXPECT_EQ(IfuRegisterPdfBuilder::fileName(false, 2025),
              QStringLiteral("registre_achats_2025.pdf"));
}

// Does not use the fixture, so it creates its own application support and restores the language
// itself at the end.
TEST(PdfCommonTexts, QuantitiesAmountsAndTranslations) {
    TempAppSupport support;
    // Quantities drop trailing zeros and are rounded to three decimals, so 1.23456 becomes 1,235.
    // A plain unit adds no suffix, just like an absent one, and qx is printed as a word.
    EXPECT_EQ(pdfQuantity(d("2.5000"), UnitOfMesure::kg), QStringLiteral("2,5 kg"));
    EXPECT_EQ(pdfQuantity(d("3"), UnitOfMesure::unit), QStringLiteral("3"));
    EXPECT_EQ(pdfQuantity(d("1.23456"), std::nullopt), QStringLiteral("1,235"));
    EXPECT_EQ(pdfQuantity(d("2"), UnitOfMesure::qx), QStringLiteral("2 quintal"));
    // Money keeps two decimals even for whole amounts, where a quantity would be shortened.
    EXPECT_EQ(pdfMoney(d("1500.00"), QStringLiteral("DA")), QStringLiteral("1 500,00 DA"));
    // A document without a symbol of its own prints the company's.
    EXPECT_EQ(pdfMoney(d("-12.50"), QString()), QStringLiteral("-12,50 DA"));
    // A stored instant prints as the local day.
    const QDateTime stored(QDate(2025, 3, 4), QTime(12, 30), QTimeZone(3600));
    // The stored value is at a fixed offset of one hour from UTC, and the expected day is derived
    // the same way on the running machine, whatever its zone.
    EXPECT_EQ(pdfDate(stored), stored.toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy")));
    // Register amounts have the two decimals of money but no symbol, as the column heading already
    // names the currency.
    EXPECT_EQ(IfuRegisterPdfBuilder::amountText(d("1500")), QStringLiteral("1 500,00"));
    EXPECT_EQ(IfuRegisterPdfBuilder::amountText(d("0.5")), QStringLiteral("0,50"));
    // The interface's language, except that the Arabic interface prints French.
    struct Language {
        const char* language;
        const char* ref;
        const char* unit;
    };
    // The reference label is what tells the languages apart: "Réf. :" in French and Arabic,
    // "Ref.:" in English. The page text and the unit read the same in each of the three.
    for (const Language& l :
         {Language{"fr", "Réf. : X/1", "2 litre"}, Language{"en", "Ref.: X/1", "2 litre"},
          Language{"ar", "Réf. : X/1", "2 litre"}}) {
        Localization::instance().setLanguage(QString::fromLatin1(l.language));
        // Values are put into the text by placeholder name, here page and pages.
        EXPECT_EQ(pdfTr(QStringLiteral("pdf.page"), {{"page", "2"}, {"pages", "5"}}),
                  QStringLiteral("Page 2/5"));
        EXPECT_EQ(pdfTr(QStringLiteral("pdf.ref"), {{"value", "X/1"}}), QString::fromUtf8(l.ref))
            << l.language;
        EXPECT_EQ(pdfQuantity(d("2"), UnitOfMesure::litre), QString::fromUtf8(l.unit));
        // An unknown key comes back unchanged instead of as an empty text, whichever of the three
        // languages is set.
        EXPECT_EQ(pdfTr(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
    }
    // There is no TearDown here to do this, and the loop ends on Arabic.
    Localization::instance().setLanguage(QStringLiteral("fr"));
}

}  // namespace
