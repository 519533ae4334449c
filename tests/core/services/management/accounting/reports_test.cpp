/*
 * Runs the accounting reports against a test database and compares every figure with a
 * hand-computed one. A test first fills the journal, with writeJournal for the shared data or
 * entry for its own, then calls the reports through the fixture's journal object. The balance
 * sheet and income statement are worked out from trial balance rows passed in by the caller, so
 * their tests build rows directly and need no stored entries. The IFU declaration also depends on
 * the fixture's company member, which has to be set before the call. Month and year bounds are
 * local midnights, while most stored times are UTC, so many cases sit on the hour between the two.
 */
#include "core/errors/app_exception.h"
#include "core/services/localization/localization.h"
#include "tests/core/services/management/accounting/reports_fixture.h"

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;

namespace {

class ReportsTest : public kordavel::test::ReportsFixture {
  protected:
    // One trial balance row in short form. The amounts are texts, so they become exact decimals
    // and never pass through a floating-point value.
    struct Row {
        const char* account;
        const char* debit;
        const char* credit;
    };
    // Builds the rows that the balance sheet and income statement take as input. The label stays
    // empty because neither statement test looks at it.
    static QList<TrialBalanceRowModel> rowsOf(const QList<Row>& rows) {
        QList<TrialBalanceRowModel> models;
        for (const Row& row : rows)
            models.append(TrialBalanceRowModel(QString::fromLatin1(row.account), QString(),
                                               d(row.debit), d(row.credit)));
        return models;
    }
    // Turns rows into "account debit credit" texts, so one list comparison checks accounts, both
    // sums and the order of the rows, and a failure prints something readable. The amounts are
    // compared as printed: 2975.5 has to come out without a trailing zero.
    static QStringList describe(const QList<TrialBalanceRowModel>& rows) {
        QStringList text;
        for (const TrialBalanceRowModel& row : rows)
            text << QStringLiteral("%1 %2 %3")
                        .arg(row.account(), row.debit().toString(), row.credit().toString());
        return text;
    }
};

TEST_F(ReportsTest, TrialBalanceSumsEveryLineOrByCreationInstant) {
    writeJournal();
    struct Case {
        const char* name;
        // Upper bound on the creation instant, itself excluded. Without a value there is no bound
        // at all.
        std::optional<QDateTime> asOf;
        QStringList rows;
    };
    // Debit and credit are summed separately and not netted, as in "411 2975.5 119". Rows follow
    // the account number as text, which puts 44571 between 4457 and 44575, and 512 before 53. The
    // second and third cases pin the strict bound: moving it one second past midnight raises the
    // debit of 411 from 1785.5 to 2975.5. Those 1190 are matched by 1000 more on 700 and 190 more
    // on 4457.
    const Case cases[] = {
        {"whole journal, undated entry and NULL account line included",
         std::nullopt,
         {"108 0 10000", "401 0 3570", "411 2975.5 119", "4456 570 0", "4457 19 513.08",
          "44571 0 5", "44575 0 10", "4471 0 20", "471 7 0", "512 10105 0", "53 1247 0",
          "601 3000 0", "642 20 0", "700 100 3699.42", "706 0 100", "9999 0 7"}},
        {"as of local midnight of 1 February: the entries stored at that instant are out",
         local(2025, 2, 1),
         {"108 0 10000", "401 0 3570", "411 1785.5 0", "4456 570 0", "4457 0 323.08", "512 10100 0",
          "53 238 0", "601 3000 0", "700 0 1700.42", "706 0 100"}},
        {"one second later they are in",
         local(2025, 2, 1).addSecs(1),
         {"108 0 10000", "401 0 3570", "411 2975.5 0", "4456 570 0", "4457 0 513.08", "4471 0 20",
          "512 10100 0", "53 238 0", "601 3000 0", "642 20 0", "700 0 2700.42", "706 0 100"}},
        {"before every entry", local(2020, 1, 1), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(await(journal.fetchTrialBalance(c.asOf))), c.rows);
    }
}

TEST_F(ReportsTest, TrialBalanceRowsCarryTheChartLabelOrNone) {
    writeJournal();
    // The expected label is read from the seeded chart instead of being written here, so rewording
    // the chart does not break the test.
    const QString chart411 =
        await(db().select("SELECT \"Label\" FROM \"Account\" WHERE \"Number\" = '411'"))
            .value(0)
            .value("Label")
            .toString();
    QHash<QString, QString> labels;
    for (const TrialBalanceRowModel& row : await(journal.fetchTrialBalance(std::nullopt)))
        labels.insert(row.account(), row.label());
    EXPECT_EQ(labels.value("411"), chart411);
    // Account 9999 is used in the journal but has no label in the chart. QHash::value also returns
    // an empty string for a missing key, so this check passes even if the row was dropped; the
    // contains check on the next line is what proves the row is there.
    EXPECT_EQ(labels.value("9999"), QString());
    EXPECT_TRUE(labels.contains("9999"));
}

// With nothing written, the reports still keep their shape: no trial balance rows, zero totals,
// and a balance sheet with all its lines present at zero. Callers can therefore rely on the
// positions of the lines whatever the journal holds.
TEST_F(ReportsTest, AnEmptyJournalGivesEmptyReports) {
    EXPECT_TRUE(await(journal.fetchTrialBalance(std::nullopt)).isEmpty());
    const IncomeStatementModel income = await(journal.fetchIncomeStatement({}));
    EXPECT_EQ(income.totalCharges(), Decimal());
    EXPECT_EQ(income.totalProduits(), Decimal());
    const BalanceSheetModel sheet = await(journal.fetchBalanceSheet({}));
    // The sizes are asserted before the loop, because a loop over missing lines would check
    // nothing and pass.
    ASSERT_EQ(sheet.actifLines().size(), 4);
    ASSERT_EQ(sheet.passifLines().size(), 3);
    for (const auto& line : sheet.actifLines() + sheet.passifLines()) {
        EXPECT_FALSE(line.label().isEmpty());
        EXPECT_EQ(line.amount(), Decimal());
    }
}

// The lines name their class and, for classes 4 and 5, the side their balance falls on.
TEST_F(ReportsTest, TheBalanceSheetLinesReadAsTheFrenchChartNamesThem) {
    // The language belongs to a shared singleton, so the previous one is kept and put back;
    // otherwise the tests that run later would see French labels.
    const QString before = Localization::instance().language();
    Localization::instance().setLanguage(QStringLiteral("fr"));
    const BalanceSheetModel sheet = await(journal.fetchBalanceSheet({}));
    // Restored before the labels are read, which also shows that they are fixed when the sheet is
    // built and not translated on access.
    Localization::instance().setLanguage(before);
    QStringList labels;
    for (const auto& line : sheet.actifLines() + sheet.passifLines()) labels << line.label();
    EXPECT_EQ(labels, (QStringList{
                          "Immobilisations (classe 2)",
                          "Stocks et en-cours (classe 3)",
                          "Créances et emplois assimilés (classe 4, solde débiteur)",
                          "Disponibilités (classe 5, solde débiteur)",
                          "Capitaux propres (classe 1)",
                          "Dettes et tiers (classe 4, solde créditeur)",
                          "Trésorerie passif (classe 5, solde créditeur)",
                      }));
}

// The first digit of the account picks the class. Classes 1 to 3 have one fixed side and may go
// negative, while in classes 4 and 5 the sign of each account's own balance picks the side.
TEST_F(ReportsTest, StatementsTakeClassesAndSidesBySign) {
    struct Case {
        const char* name;
        QList<Row> rows;
        QStringList actif;   // fixed assets, stocks, receivables, cash
        QStringList passif;  // equity, payables, cash liabilities
        const char* charges;
        const char* produits;
    };
    // In the third case 512 has a credit balance of 80 and 53 a debit balance of 40. They are not
    // netted to 40: cash shows 40 and cash liabilities 80. Account 21 with a credit of 10 gives
    // -10 in fixed assets, and 108 with a debit of 5 gives -5 in equity. In the last case charges
    // are debit less credit, 300 - 20 = 280, and produits are credit less debit, (1000 - 200) + 50
    // = 850.
    const Case cases[] = {
        {"fixed assets against equity",
         {{"2", "500", "0"}, {"101", "0", "300"}},
         {"500", "0", "0", "0"},
         {"300", "0", "0"},
         "0",
         "0"},
        {"a settled customer is on neither side, a supplier's credit is a payable",
         {{"411", "100", "100"}, {"401", "0", "50"}, {"4456", "30", "0"}},
         {"0", "0", "30", "0"},
         {"0", "50", "0"},
         "0",
         "0"},
        {"bank overdraft and cash; credit balances lower classes 1 to 3",
         {{"512", "0", "80"},
          {"53", "40", "0"},
          {"21", "0", "10"},
          {"31", "25", "0"},
          {"108", "5", "0"}},
         {"-10", "25", "0", "40"},
         {"-5", "0", "80"},
         "0",
         "0"},
        {"income and expenses stay off the balance sheet",
         {{"700", "200", "1000"}, {"601", "300", "20"}, {"7061", "0", "50"}},
         {"0", "0", "0", "0"},
         {"0", "0", "0"},
         "280",
         "850"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same rows feed both statements, so each case also shows what a statement leaves out:
        // the first three cases have no income or charges, and the last one leaves the sheet at
        // zero.
        const QList<TrialBalanceRowModel> rows = rowsOf(c.rows);
        const BalanceSheetModel sheet = await(journal.fetchBalanceSheet(rows));
        QStringList actif, passif;
        for (const auto& line : sheet.actifLines()) actif << line.amount().toString();
        for (const auto& line : sheet.passifLines()) passif << line.amount().toString();
        EXPECT_EQ(actif, c.actif);
        EXPECT_EQ(passif, c.passif);
        const IncomeStatementModel income = await(journal.fetchIncomeStatement(rows));
        EXPECT_EQ(income.totalCharges(), d(c.charges));
        EXPECT_EQ(income.totalProduits(), d(c.produits));
    }
    // Reuses the first case by its index, so that case has to stay first. Its two sides differ,
    // 500 against 300, which shows that each total sums its own lines and is not forced to match
    // the other.
    const BalanceSheetModel sheet = await(journal.fetchBalanceSheet(rowsOf(cases[0].rows)));
    EXPECT_EQ(sheet.totalActif(), d("500"));
    EXPECT_EQ(sheet.totalPassif(), d("300"));
}

// Follows the VAT credit from month to month. What is brought forward comes from the 4456 and 4457
// lines dated before the start of the period, not from a stored earlier declaration.
TEST_F(ReportsTest, G50MonthsCarryTheVatCreditForward) {
    writeJournal();
    struct Case {
        const char* name;
        QDateTime start;
        QDateTime end;
        // turnover, collected, deductible, brought forward, due, carried, TAP, IRG, IBS, stamp,
        // total to pay
        QStringList figures;
    };
    // Before January, 190.08 of VAT was collected (323.08 on 4457 at 1 February less January's
    // 133), so 570 - 190.08 = 379.92 is brought forward. January uses 133 of it and leaves 246.92;
    // February uses 171 and leaves 75.92. As the credit covers the VAT in both months, nothing is
    // due, and February's total of 30 is TAP 20 plus stamp 10. In November the earlier history is
    // negative and counts as 0.
    const Case cases[] = {
        {"November 2024: earlier collected VAT brings no negative credit",
         local(2024, 11, 1),
         local(2024, 12, 1),
         {"0", "0", "570", "0", "0", "570", "0", "0", "0", "0", "0"}},
        {"January 2025: up to its last second, in both stored forms",
         local(2025, 1, 1),
         local(2025, 2, 1),
         {"700", "133", "0", "379.92", "0", "246.92", "0", "0", "0", "0", "0"}},
        {"February 2025: from its first instant; 706 and 44571 are not counted",
         local(2025, 2, 1),
         local(2025, 3, 1),
         {"900", "171", "0", "246.92", "0", "75.92", "20", "0", "0", "10", "30"}},
        {"March 2025: the sale at its first instant",
         local(2025, 3, 1),
         local(2025, 4, 1),
         {"999", "0", "0", "75.92", "0", "75.92", "0", "0", "0", "0", "0"}},
        {"an empty month",
         local(2023, 5, 1),
         local(2023, 6, 1),
         {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The end is the first argument and the start the second. Both are QDateTime, so swapping
        // them still compiles and asks for an empty period.
        const G50DeclarationModel g50 = await(journal.computeG50Declaration(c.end, c.start));
        const QStringList figures{
            g50.turnover().toString(),      g50.vatCollected().toString(),
            g50.vatDeductible().toString(), g50.vatCreditPrevious().toString(),
            g50.vatDue().toString(),        g50.vatCreditCarry().toString(),
            g50.tap().toString(),           g50.irg().toString(),
            g50.ibs().toString(),           g50.stampDuty().toString(),
            g50.totalAPayer().toString()};
        EXPECT_EQ(figures, c.figures);
        EXPECT_EQ(g50.periodStart(), c.start.date());
        // The model keeps the excluded bound as its end: January's declaration ends on 1 February,
        // not on 31 January.
        EXPECT_EQ(g50.periodEnd(), c.end.date());
    }
}

// The opposite case to a carried credit: 190 collected less 19 deductible leaves 171 due. There is
// no earlier history, so nothing is brought forward, and with no other tax posted the total is the
// VAT alone.
TEST_F(ReportsTest, VatDueWhenCollectedExceedsTheCredit) {
    entry("2025-04-10T10:00:00.000Z", "FAC/9", "INVOICE_SALE", 9,
          {{"411", "1190", nullptr}, {"700", nullptr, "1000"}, {"4457", nullptr, "190"}});
    entry("2025-04-11T10:00:00.000Z", "ACH/9", nullptr, std::nullopt,
          {{"601", "100", nullptr}, {"4456", "19", nullptr}, {"401", nullptr, "119"}});
    const G50DeclarationModel g50 =
        await(journal.computeG50Declaration(local(2025, 5, 1), local(2025, 4, 1)));
    EXPECT_EQ(g50.vatDue(), d("171"));
    EXPECT_EQ(g50.vatCreditCarry(), Decimal());
    EXPECT_EQ(g50.totalAPayer(), d("171"));
}

// Each figure reads its own account alone, over its own window: the period for all, and all
// earlier history for the two VAT accounts only; undated, unreadable and orphan lines nowhere.
TEST_F(ReportsTest, G50FiguresEachReadTheirOwnAccountAndWindow) {
    // Every account has a different pair of amounts, so a figure that reads a wrong account or
    // ignores one side gives a wrong number. Net values are 999 for 700, 188 for 4457, 36 for
    // 4456, 27 for 4471, 45 for 4428, 63 for 4449 and 99 for 44575. Both sides add up to 1454, and
    // the 1286 on 471 is what closes the gap.
    const QList<Line> everyAccount{
        {"700", "1", "1000"},
        {"4457", "2", "190"},
        {"4456", "40", "4"},
        {"4471", "3", "30"},
        {"4428", "5", "50"},
        {"4449", "7", "70"},
        {"44575", "11", "110"},
        {"411", "99", nullptr},
        // Balanced on an account that no figure reads: a return refuses an unbalanced month.
        {"471", "1286", nullptr}};
    // History that only the VAT accounts may carry on. It brings a credit of 500 - 100 = 400,
    // while its 5000 on 700 and on 4471 would show at once in April's figures if the wider window
    // were used for them.
    entry("2025-03-15T10:00:00.000Z", "MARCH", nullptr, std::nullopt,
          {{"4456", "500", nullptr},
           {"700", nullptr, "5000"},
           {"4471", nullptr, "5000"},
           {"4457", nullptr, "100"},
           {"401", "9600", nullptr}});
    // Local time is one hour ahead of UTC here, so this is 23:00 on 31 March and belongs to the
    // history before April. Its VAT nets to 36 - 188 = -152, which lowers the credit brought into
    // April to 400 - 152 = 248.
    entry("2025-03-31T22:00:00.000Z", "EARLIER", nullptr, std::nullopt, everyAccount);
    entry("2025-04-10T10:00:00.000Z", "APRIL", nullptr, std::nullopt, everyAccount);
    // The last millisecond of April in local time. The empty debit text counts as zero, so 4428
    // rises from 45 to 45.5 and 4456 from 36 to 36.25.
    entry("2025-04-30T22:59:59.999Z", "LAST", nullptr, std::nullopt,
          {{"4428", "", "0.5"}, {"4456", "0.25", nullptr}, {"471", "0.25", nullptr}});
    // Exactly local midnight of 1 May: outside April, whose end is excluded, and inside May, whose
    // start is included.
    entry("2025-04-30T23:00:00.000Z", "MAY", nullptr, std::nullopt, everyAccount);
    entry("not a time", "UNREADABLE", nullptr, std::nullopt, everyAccount);
    // A line without an entry.
    await(
        db().insert("INSERT INTO \"AccountMoveLine\" (\"Account\", \"Debit\", \"Credit\") "
                    "VALUES ('4457', NULL, '1000')"));
    struct Case {
        const char* name;
        QDateTime start;
        QDateTime end;
        // turnover, collected, deductible, brought forward, due, carried, TAP, IRG, IBS, stamp
        QStringList figures;
    };
    // April has 188 to set against 36.25 + 248, so 96.25 is left to carry and nothing is due. May
    // has 188 against 36 + 96.25, so 55.75 is due and nothing is carried. In the reversed period
    // the credit brought forward still runs up to the start, 1 May, which is why it shows May's
    // 96.25.
    const Case cases[] = {
        {"April: its first and last instants, each account on its own line; the credit of the "
         "deductible VAT before it",
         local(2025, 4, 1),
         local(2025, 5, 1),
         {"999", "188", "36.25", "248", "0", "96.25", "27", "45.5", "63", "99"}},
        {"May: the VAT of every earlier month brought forward",
         local(2025, 5, 1),
         local(2025, 6, 1),
         {"999", "188", "36", "96.25", "55.75", "0", "27", "45", "63", "99"}},
        {"a start after the end: an empty period, and all the history before the start",
         local(2025, 5, 1),
         local(2025, 4, 1),
         {"0", "0", "0", "96.25", "0", "96.25", "0", "0", "0", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const G50DeclarationModel g50 = await(journal.computeG50Declaration(c.end, c.start));
        EXPECT_EQ((QStringList{g50.turnover().toString(), g50.vatCollected().toString(),
                               g50.vatDeductible().toString(), g50.vatCreditPrevious().toString(),
                               g50.vatDue().toString(), g50.vatCreditCarry().toString(),
                               g50.tap().toString(), g50.irg().toString(), g50.ibs().toString(),
                               g50.stampDuty().toString()}),
                  c.figures);
    }
}

TEST_F(ReportsTest, IfuDeclarationReadsTheYearAndRefusesOtherRegimes) {
    writeJournal();
    // Unlike the G50 turnover, the year's turnover includes 706: the three months above give 700 +
    // 900 + 999 = 2599, and the 100 on 706 makes 2699. It needs no company, so it is checked
    // before one is set.
    EXPECT_EQ(await(journal.yearTurnover(2025)), d("2699"));
    EXPECT_EQ(await(journal.yearTurnover(2024)), d("1000.42"));
    EXPECT_EQ(await(journal.yearTurnover(2023)), Decimal());

    // Only regime and activity are given, so the threshold of 8000000 and the minimum tax of 10000
    // checked below are the defaults.
    company.company =
        CompanyModel({.taxRegime = TaxRegime::ifu, .ifuActivity = IfuActivity::goods});
    const IfuDeclarationModel forecast = await(journal.computeIfuDeclaration(std::nullopt, 2025));
    EXPECT_EQ(forecast.year(), 2025);
    EXPECT_EQ(forecast.activity(), IfuActivity::goods);
    EXPECT_EQ(forecast.previousTurnover(), d("1000.42"));
    // With no forecast passed in, last year's turnover stands in for it.
    EXPECT_EQ(forecast.forecastTurnover(), d("1000.42"));
    EXPECT_EQ(forecast.turnover(), d("2699"));
    EXPECT_EQ(forecast.charges(), d("20"));
    EXPECT_EQ(forecast.threshold(), d("8000000"));
    EXPECT_EQ(forecast.minimumTax(), d("10000"));
    // 5 % of 2699 is far below the minimum tax.
    EXPECT_EQ(forecast.g12BisTax(), d("10000"));
    EXPECT_FALSE(forecast.thresholdWarning());

    // Nothing was sold in 2023, so both the previous turnover and the forecast taken from it are
    // zero.
    const IfuDeclarationModel first = await(journal.computeIfuDeclaration(std::nullopt, 2024));
    EXPECT_EQ(first.previousTurnover(), Decimal());
    EXPECT_EQ(first.forecastTurnover(), Decimal());
    EXPECT_EQ(first.charges(), d("3000"));

    // A small threshold of its own: 2699 is beyond 0.8 of 3000.
    company.company = CompanyModel({.taxRegime = TaxRegime::ifu,
                                    .ifuActivity = IfuActivity::services,
                                    .ifuThreshold = d("3000"),
                                    .ifuMinimumTax = d("100")});
    // A forecast passed in replaces last year's turnover, and the company's own threshold and
    // minimum replace the defaults. The warning starts at 0.8 x 3000 = 2400, so 2699 triggers it
    // without exceeding 3000.
    const IfuDeclarationModel estimated = await(journal.computeIfuDeclaration(d("5000"), 2025));
    EXPECT_EQ(estimated.forecastTurnover(), d("5000"));
    EXPECT_EQ(estimated.threshold(), d("3000"));
    EXPECT_EQ(estimated.minimumTax(), d("100"));
    EXPECT_TRUE(estimated.thresholdWarning());
    EXPECT_FALSE(estimated.thresholdExceeded());
    // 12 % of the forecast of 5000, not of the year's turnover of 2699.
    EXPECT_EQ(estimated.g12Tax(), d("600"));

    // No company, another regime, and the right regime without an activity: all three get the same
    // message.
    const std::optional<CompanyModel> refused[] = {std::nullopt,
                                                   CompanyModel({.taxRegime = TaxRegime::real}),
                                                   CompanyModel({.taxRegime = TaxRegime::ifu})};
    for (const std::optional<CompanyModel>& c : refused) {
        company.company = c;
        // A try block instead of EXPECT_THROW, because the message is checked as well as the type.
        try {
            await(journal.computeIfuDeclaration(std::nullopt, 2025));
            ADD_FAILURE() << "no refusal";
        } catch (const AppException& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Cette entreprise n'est pas au régime forfaitaire (IFU)."));
        }
    }
}

TEST_F(ReportsTest, IfuRegistersListTheYearsEntriesWithTheirPartners) {
    writeJournal();
    // The three partners each have a single usable name, in a different argument. The empty text
    // given for the last one must not be taken as a name, since the register is expected to show
    // Haddad.
    const qint64 cevital = partner("Cevital", nullptr, nullptr);
    const qint64 amina = partner(nullptr, "Amina", nullptr);
    const qint64 haddad = partner("", nullptr, "Haddad");
    invoice(2, cevital, std::nullopt, "2025-01-15T10:00:00.000Z", "confirmed");
    // This invoice has no partner of its own, so Amina can only be found through its order. The
    // order's 1190 does not appear in the register, which lists the 1000 posted to revenue.
    invoice(3, std::nullopt, order(amina, "2025-01-30T10:00:00.000Z", "sell", "1190"),
            "2025-01-31T23:00:00.000Z", "partiallyPaid");
    invoice(4, haddad, std::nullopt, "2025-02-14T10:00:00.000 +01:00", "confirmed", "creditNote");
    // Lines that cancel out leave the entry out.
    entry("2025-06-01T10:00:00.000Z", "OD-0", nullptr, std::nullopt,
          {{"700", "50", nullptr}, {"700", nullptr, "50"}});

    // Hides the fixture class's describe inside this test. Dates are converted to UTC so the
    // expected texts do not depend on the zone the model returns, and "-" marks an entry without a
    // partner.
    auto describe = [](const IfuRegisterModel& reg) {
        QStringList text;
        for (const IfuRegisterEntry& e : reg.entries())
            text << QStringLiteral("%1 %2 %3 %4")
                        .arg(e.date().toUTC().toString(Qt::ISODate), e.reference(),
                             e.partnerName().value_or(QStringLiteral("-")), e.amount().toString());
        return text;
    };
    // True asks for sales, false for purchases. Entries come in time order, and a credit note
    // counts as negative: 500 + 100 + 200 + 1000 - 100 + 999 = 2699, the same total as the year's
    // turnover.
    const IfuRegisterModel sales = await(journal.fetchIfuRegister(true, 2025));
    EXPECT_EQ(
        describe(sales),
        (QStringList{
            "2025-01-15T10:00:00Z FAC/2/2025 Cevital 500", "2025-01-31T22:30:00Z OD-706 - 100",
            "2025-01-31T22:59:59Z TCK/1 - 200", "2025-01-31T23:00:00Z FAC/3/2025 Amina 1000",
            "2025-02-14T09:00:00Z AV/1/2025 Haddad -100", "2025-02-28T23:00:00Z TCK/3 - 999"}));
    EXPECT_EQ(sales.total(), d("2699"));
    EXPECT_TRUE(sales.sales());

    EXPECT_EQ(describe(await(journal.fetchIfuRegister(false, 2025))),
              (QStringList{"2025-01-31T23:00:00Z OD-TAP - 20"}));
    EXPECT_EQ(describe(await(journal.fetchIfuRegister(false, 2024))),
              (QStringList{"2024-11-05T08:00:00Z ACH/1 - 3000"}));
    EXPECT_TRUE(await(journal.fetchIfuRegister(true, 2023)).entries().isEmpty());
}

}  // namespace
