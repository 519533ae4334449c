/*
 * Runs the accounting reports of the financials area through gtest, from the provider that loads
 * them to the pages, exports and formats that show them. A test posts entries with entry(), then
 * loads or opens a page, waits with until() because results arrive asynchronously, and compares
 * exact figures. Entries must be posted before the load that is meant to see them, so a page
 * already open is left and opened again. Printing and the date picker go through seams, which
 * record the file asked for or give the date to pick. Language, timer and stamp duty settings are
 * global, so tests that change them set them again afterwards.
 */
#include "apps/core/dashboard/accounting_reports_provider.h"
#include "apps/core/financials/components/fin_format.h"
#include "apps/core/financials/components/move_list_view.h"
#include "apps/core/financials/components/report_frame.h"
#include "apps/core/financials/components/trial_balance_view.h"
#include "apps/core/financials/presentation/accounting_reports.h"
#include "apps/core/financials/presentation/components/move_form_dialog.h"
#include "apps/core/financials/presentation/ifu_report.h"
#include "core/components/responsive/wide_content.h"
#include "core/helpers/theme/app_colors.h"
#include "core/models/business/stamp_duty_settings.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "tests/apps/core/financials/financials_fixture.h"
#include "tests/core/components/component_support.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Adds to the common fixture a small journal with known totals and a provider of its own, which a
// test can drive without opening a page.
class FinancialReportsTest : public FinancialsFixture {
  protected:
    // 411 / 700 / 4457 / 512 across two years, as sales and their payments post them.
    void seedJournal() {
        // The three entries leave 411 at 1190 - 1190 + 595 = 595, 700 at 1500 in credit, 4457 at
        // 285 in credit and 512 at 1190. The tests below derive their expected figures from these,
        // so a changed amount here moves many of them.
        entry(on(2024, 12, 10), {{"411", "1190", ""}, {"700", "", "1000"}, {"4457", "", "190"}},
              "FAC-2024-9");
        entry(on(2025, 3, 2), {{"512", "1190", ""}, {"411", "", "1190"}}, "PAY-1", "BAQ");
        entry(on(2025, 3, 5), {{"411", "595", ""}, {"700", "", "500"}, {"4457", "", "95"}},
              "FAC-2025-1");
    }
    AccountingReportsProvider& reports() { return accountingReportsOf(); }
    AccountingReportsProvider& accountingReportsOf() {
        // Built on first use from the fixture's services, so a test that never asks for it creates
        // none. Later calls return the same object with the results it already holds.
        if (!_reports)
            _reports = new AccountingReportsProvider(services->accounting, services->bus);
        return *_reports;
    }
    void TearDown() override {
        // The provider was given the accounting service and the bus, so it goes before the fixture
        // is torn down. When no test created it the pointer is null, and deleting null does
        // nothing.
        delete _reports.data();
        FinancialsFixture::TearDown();
    }
    // The interface's language changed, as every widget of the window hears it.
    void speak(const char* language) {
        Localization::instance().setLanguage(QString::fromLatin1(language));
        QEvent change(QEvent::LanguageChange);
        // sendEvent delivers at once, so each widget has handled the change when this returns.
        // Text that a page refreshes later still needs until().
        for (QWidget* w : window->findChildren<QWidget*>()) QCoreApplication::sendEvent(w, &change);
    }
    // True once none of the five loads is running, whether they succeeded or failed. Waiting on it
    // straight after a load works only because the loading flag is raised inside the load call
    // itself.
    bool settled(AccountingReportsProvider& r) {
        const AccountingReportsState& s = r.state();
        return !s.loadingJournal && !s.loadingTrialBalance && !s.loadingFinancialStatements &&
               !s.loadingG50 && !s.loadingDashboardSummary;
    }

    QPointer<AccountingReportsProvider> _reports;
};

}  // namespace

// One navigation: the permission keys held, the location opened, and the location where the user
// must end up.
struct RouteCase {
    QStringList keys;
    QString location;
    QString lands;
};

class FinancialRoutesTest : public FinancialsFixture,
                            public ::testing::WithParamInterface<RouteCase> {};

TEST_P(FinancialRoutesTest, RedirectAndPermission) {
    // The permissions are stored before the navigation, because the landing place is decided from
    // them.
    storePermissions(GetParam().keys);
    open(GetParam().location);
    EXPECT_EQ(at(), GetParam().lands);
}

// The bare area leads to the accounting page for view_accounting. With view_payments alone its own
// page opens by its full location, yet the bare area still ends at /no-access.
INSTANTIATE_TEST_SUITE_P(
    Financials, FinancialRoutesTest,
    ::testing::Values(RouteCase{{"view_accounting"}, "/financials", "/financials/accounting"},
                      RouteCase{{"view_dashboard"}, "/financials", "/no-access"},
                      RouteCase{{"view_dashboard"}, "/financials/g50", "/no-access"},
                      RouteCase{{"view_payments"}, "/financials/payments", "/financials/payments"},
                      RouteCase{{"view_payments"}, "/financials", "/no-access"}));

TEST_F(FinancialReportsTest, EveryPageOfTheAreaIsBuiltUnderItsName) {
    for (const char* name :
         {"accounting", "journal_general", "balance_generale", "financial_statements", "g50", "ifu",
          "ifu_register", "working_capital", "payments"}) {
        open(QStringLiteral("/financials/") + QLatin1String(name));
        EXPECT_EQ(at(), QStringLiteral("/financials/") + QLatin1String(name));
        // A fatal check, since the next line dereferences the page. The object name is the last
        // part of the route plus "_page", so a renamed route or page fails here.
        ASSERT_TRUE(page());
        EXPECT_EQ(page()->objectName(), QLatin1String(name) + QStringLiteral("_page")) << name;
    }
}

TEST_F(FinancialReportsTest, TheHolderLoadsFiveReportsWithOneSharedFailure) {
    seedJournal();
    AccountingReportsProvider& r = reports();
    r.loadJournal();
    // Read before any waiting, which shows that the flag goes up synchronously.
    EXPECT_TRUE(r.state().loadingJournal);
    r.loadTrialBalance();
    r.loadFinancialStatements();
    r.loadG50(QDate(2025, 3, 31));
    // The four loads run together, so this waits for all of them and not just for the last one
    // started.
    ASSERT_TRUE(until([&] { return settled(r); }));
    const AccountingReportsState& s = r.state();
    ASSERT_EQ(s.journalMoves.size(), 3);
    EXPECT_EQ(s.journalMoves.first().reference(), "FAC-2025-1");  // newest first
    // Three entries touch only four accounts: 411, 700, 4457 and 512.
    ASSERT_EQ(s.trialBalance.size(), 4);
    EXPECT_EQ(s.trialBalance.first().account(), "411");
    ASSERT_TRUE(s.balanceSheet && s.incomeStatement && s.g50);
    // The income statement takes in both years, 1000 from December 2024 and 500 from March 2025,
    // while the G50 below takes only its month.
    EXPECT_EQ(s.incomeStatement->totalProduits().toString(), "1500");
    EXPECT_EQ(s.g50->turnover().toString(), "500");  // March only
    EXPECT_FALSE(s.failure);

    // The statements read their own rows: the held trial balance stays as it was.
    const QList<TrialBalanceRowModel> before = s.trialBalance;
    // This entry brings two new accounts, 607 and 53. A trial balance reloaded along with the
    // statements would therefore grow from 4 rows to 6.
    entry(on(2025, 3, 6), {{"607", "80", ""}, {"53", "", "80"}});
    r.loadFinancialStatements();
    ASSERT_TRUE(until([&] { return settled(r); }));
    EXPECT_EQ(r.state().trialBalance.size(), before.size());
    EXPECT_EQ(r.state().incomeStatement->totalCharges().toString(), "80");

    // A failed load keeps the results and sets the one failure; the next load clears it.
    breakJournal(true);
    r.loadJournal();
    ASSERT_TRUE(until([&] { return settled(r); }));
    ASSERT_TRUE(r.state().failure);
    EXPECT_TRUE(r.state().failure->contains("AccountMoveLine"));
    // Four entries are posted by now, but the journal was last loaded when there were three. The
    // count shows that the failed load left the earlier list in place.
    EXPECT_EQ(r.state().journalMoves.size(), 3);
    breakJournal(false);
    r.loadTrialBalance();
    // Checked before the load has finished: the failure is cleared when a load starts, not when it
    // succeeds, and by a different report than the one that failed.
    EXPECT_FALSE(r.state().failure);
    ASSERT_TRUE(until([&] { return settled(r); }));
    EXPECT_FALSE(r.state().failure);
    // The four seeded accounts plus 607 and 53.
    EXPECT_EQ(r.state().trialBalance.size(), 6);
}

TEST_F(FinancialReportsTest, G50MonthsAndTheDashboardReload) {
    // The day within the month does not matter, and the end is the first midnight of the next
    // month. December is used because its end must also move to the next year.
    const auto [start, end] = AccountingReportsProvider::monthPeriod(QDate(2024, 12, 17));
    EXPECT_EQ(start, QDateTime(QDate(2024, 12, 1), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(end, QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::LocalTime));

    ManualUiTimer timer;
    UIHelper::setTimer(&timer);
    // Declared after the timer and so destroyed before it, even when an ASSERT leaves the test
    // early. UIHelper thus never keeps a pointer to a timer that is gone.
    const auto realClock = qScopeGuard([] { UIHelper::setTimer(nullptr); });
    AccountingReportsProvider& r = reports();
    // Before any summary load nothing follows the data changes.
    services->bus.fireEvent(DataChangedEvent({QStringLiteral("payment")}));
    settleWidgets();
    EXPECT_FALSE(r.reloadPending());
    r.loadDashboardSummary();
    ASSERT_TRUE(until([&] { return settled(r); }));
    int loads = 0;
    // Counts the change signals sent while a summary load is running. It is connected after the
    // first load has settled, so that load is not counted.
    QObject::connect(&r, &AccountingReportsProvider::changed, [&] {
        if (r.state().loadingDashboardSummary) ++loads;
    });
    // A product change does not concern the summary, so no reload is scheduled even though one has
    // been loaded by now.
    services->bus.fireEvent(DataChangedEvent({QStringLiteral("product")}));
    settleWidgets();
    EXPECT_FALSE(r.reloadPending());
    // Three changes 300 ms apart: each one starts the quiet time again, one reload 400 ms after
    // the last.
    for (int i = 0; i < 3; ++i) {
        // The changes fall at 0, 300 and 600 ms and the loop ends at 900. A quiet time that was
        // not restarted would have fired at 400, so zero loads afterwards shows the restart.
        services->bus.fireEvent(DataChangedEvent({QStringLiteral("payment")}));
        settleWidgets();
        timer.advance(300);
    }
    EXPECT_TRUE(r.reloadPending());
    EXPECT_EQ(loads, 0);
    // Brings the clock to 999 ms, one short of 600 + 400. The next single millisecond must start
    // the reload.
    timer.advance(99);
    EXPECT_EQ(loads, 0);
    timer.advance(1);
    ASSERT_TRUE(until([&] { return loads == 1 && settled(r); }));
    EXPECT_FALSE(r.reloadPending());
    // Another quiet second must start nothing, so the three changes gave one reload and that
    // reload did not schedule a further one.
    timer.advance(1000);
    ASSERT_TRUE(settleDetached());
    EXPECT_EQ(loads, 1);
}

TEST_F(FinancialReportsTest, GeneralJournalListsEveryEntryAndPrintsIt) {
    open("/financials/journal_general");
    ASSERT_TRUE(until([&] { return find("fin_empty") != nullptr; }));
    EXPECT_EQ(text("fin_empty"), translate("fin.no_moves"));
    EXPECT_FALSE(find<QPushButton>("fin_export_pdf")->isEnabled());

    seedJournal();
    entry(on(2025, 3, 8), {{"401", "1200.50", ""}, {"512", "0", "1200.50"}}, "", "ACH");
    // The page was first opened on an empty journal. Going to another page and back makes it load
    // the entries posted since.
    open("/financials/g50");
    open("/financials/journal_general");
    ASSERT_TRUE(until([&] { return find<QListView>("journal_list") != nullptr; }));
    auto* report = page()->findChild<JournalGeneralReport*>();
    ASSERT_TRUE(report);
    MoveListModel* model = report->model();
    // Three seeded entries and the one above, newest first: row 0 is the entry of 8 March without
    // a reference, row 3 the sale of December 2024.
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->reference(0), "");
    EXPECT_EQ(model->journal(0), "(ACH)");
    EXPECT_EQ(model->date(0), "08/03/2025 10:00");
    // The lines name their accounts with the chart's titles and their amounts as money, in the
    // language's form.
    const QString fr = QStringLiteral("1\u202F200,50\u00A0DA");
    // The list can appear before the account titles have been loaded, so the cells are compared
    // only once the separator between number and title is there.
    ASSERT_TRUE(until([&] { return model->cells(0).first().first().contains(u'·'); }));
    // Each line gives account, debit and credit. The "0" posted as the debit of 512 shows as
    // blank, just like a side left empty.
    EXPECT_EQ(model->cells(0),
              (QList<QStringList>{{"401 · Fournisseurs de stocks et services", fr, ""},
                                  {"512 · Banques comptes courants", "", fr}}));
    EXPECT_EQ(model->cells(3).first(), (QStringList{"411 · Clients", "1\u202F190,00\u00A0DA", ""}));
    EXPECT_EQ(model->reference(3), "FAC-2024-9");
    speak("en");
    // Leaves out the account cell, so only the form of the amounts is compared: comma for groups
    // and point for decimals instead of narrow space and comma.
    EXPECT_EQ(model->cells(0).first().mid(1), (QStringList{"1,200.50\u00A0DA", ""}));
    speak("fr");

    QPushButton* exportButton = find<QPushButton>("fin_export_pdf");
    ASSERT_TRUE(exportButton->isEnabled());
    QTest::mouseClick(exportButton, Qt::LeftButton);
    // The print seam notes the file name asked for, and the export has reached it once this list
    // is no longer empty.
    ASSERT_TRUE(until([&] { return !seams.print.asked.isEmpty(); }));
    EXPECT_EQ(seams.print.asked.last(), "journal_general.pdf");
    const QString printed = printedText();
    // These are substrings with plain spaces, unlike the narrow no-break spaces on screen. "1
    // 200,5" matches whether or not a final zero is printed.
    for (const char* figure : {"FAC-2025-1", "PAY-1", "1 200,5", "1 190", "595"})
        EXPECT_TRUE(printed.contains(QLatin1String(figure))) << figure;

    // A failure replaces the list; the entries held keep the export enabled.
    breakJournal(true);
    open("/financials/g50");
    open("/financials/journal_general");
    ASSERT_TRUE(until([&] { return find("fin_failure") != nullptr; }));
    EXPECT_TRUE(text("fin_failure").contains("AccountMoveLine"));
    EXPECT_TRUE(find<QPushButton>("fin_export_pdf")->isEnabled());
    breakJournal(false);
}

TEST_F(FinancialReportsTest, TrialBalanceRowsTotalsAndWarning) {
    // Neither entry balances by itself, but together they do: debit 1000 against credit 600 + 400.
    // The warning therefore depends on the totals of the whole report, not on single entries.
    entry(on(2025, 3, 1), {{"411", "1000", ""}, {"700", "", "600"}});
    entry(on(2025, 3, 2), {{"411", "", "400"}});
    open("/financials/balance_generale");
    ASSERT_TRUE(until([&] { return find<QListView>("trial_balance_list") != nullptr; }));
    auto* model = page()->findChild<BalanceGeneraleReport*>()->model();
    ASSERT_EQ(model->rowCount(), 2);
    // Money in the one form of the other reports, with the company's symbol.
    EXPECT_EQ(model->cells(0).mid(2),
              (QStringList{"1\u202F000,00\u00A0DA", "400,00\u00A0DA", "600,00\u00A0DA"}));
    EXPECT_EQ(model->cells(1).mid(2),
              (QStringList{"0,00\u00A0DA", "600,00\u00A0DA", "-600,00\u00A0DA"}));
    EXPECT_TRUE(model->data(model->index(1), TrialBalanceModel::NegativeRole).toBool());
    EXPECT_EQ(text("trial_balance_total_debit"), "1\u202F000,00\u00A0DA");
    EXPECT_EQ(text("trial_balance_total_credit"), "1\u202F000,00\u00A0DA");
    EXPECT_EQ(find("trial_balance_warning"), nullptr);
    EXPECT_TRUE(find("trial_balance_columns"));

    QTest::mouseClick(find<QPushButton>("fin_export_pdf"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !seams.print.asked.isEmpty(); }));
    EXPECT_EQ(seams.print.asked.last(), "balance_generale.pdf");
    const QString printed = printedText();
    for (const char* figure : {"411", "700", "1 000", "600"})
        EXPECT_TRUE(printed.contains(QLatin1String(figure))) << figure;

    // A cent off shows the warning; a phone shows no column header.
    entry(on(2025, 3, 3), {{"512", "0.01", ""}});
    open("/financials/balance_generale", 420);
    // The list alone is not enough to wait for, as it may still show the earlier rows. The new
    // total of 1000,01 proves that the added cent has been loaded.
    ASSERT_TRUE(until([&] {
        return find<QListView>("trial_balance_list") != nullptr &&
               text("trial_balance_total_debit") == "1\u202F000,01\u00A0DA";
    }));
    EXPECT_TRUE(find("trial_balance_warning"));
    EXPECT_EQ(find("trial_balance_columns"), nullptr);
    EXPECT_TRUE(find("balance_generale_mobile"));
}

TEST_F(FinancialReportsTest, EmptyTrialBalanceAndStatements) {
    open("/financials/balance_generale");
    ASSERT_TRUE(until([&] { return find<QListView>("trial_balance_list") != nullptr; }));
    EXPECT_EQ(text("trial_balance_total_debit"), "0,00\u00A0DA");
    EXPECT_EQ(text("trial_balance_total_credit"), "0,00\u00A0DA");
    EXPECT_EQ(find("trial_balance_warning"), nullptr);
    // With no rows there is nothing to export, whereas the statements below can be exported even
    // when all their figures are zero.
    EXPECT_FALSE(find<QPushButton>("fin_export_pdf")->isEnabled());

    open("/financials/financial_statements");
    ASSERT_TRUE(until([&] { return find("bs_total_assets") != nullptr; }));
    EXPECT_EQ(text("bs_total_assets"), "0,00\u00A0DA");
    EXPECT_EQ(text("is_net_income"), "0,00\u00A0DA");
    EXPECT_EQ(find("bs_gap_note"), nullptr);
    EXPECT_TRUE(find<QPushButton>("fin_export_pdf")->isEnabled());
}

TEST_F(FinancialReportsTest, FinancialStatementsGapLossAndLayouts) {
    seedJournal();
    // Takes the bank from 1190 to -810, which moves it to the liabilities. Assets are then 595 and
    // liabilities 810 + 285 = 1095, so the gap of 500 equals the loss of 1500 - 2000.
    entry(on(2025, 3, 9), {{"607", "2000", ""}, {"512", "", "2000"}});
    open("/financials/financial_statements");
    ASSERT_TRUE(until([&] { return find("bs_total_assets") != nullptr; }));
    // Receivables 595, bank -810 as overdraft; VAT 285 payable; revenue 1500 - charges 2000.
    EXPECT_EQ(text("is_revenues"), "1\u202F500,00\u00A0DA");
    EXPECT_EQ(text("is_expenses"), "2\u202F000,00\u00A0DA");
    EXPECT_EQ(text("is_net_income"), "-500,00\u00A0DA");
    EXPECT_EQ(find<QLabel>("is_net_income")->palette().color(QPalette::WindowText),
              AppColors::danger());
    const QString gap = text("bs_gap_note");
    EXPECT_TRUE(gap.contains("500,00\u00A0DA")) << gap.toStdString();
    QWidget* sheet = find("balance_sheet_card");
    QWidget* income = find("income_statement_card");
    ASSERT_TRUE(sheet && income);
    // Equal tops mean the two cards stand side by side. Global positions are compared, so the
    // cards need not share a parent. At a width of 900, at the end of this test, the balance sheet
    // must be the higher one.
    EXPECT_EQ(sheet->mapToGlobal(QPoint()).y(), income->mapToGlobal(QPoint()).y());

    QTest::mouseClick(find<QPushButton>("fin_export_pdf"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !seams.print.asked.isEmpty(); }));
    EXPECT_EQ(seams.print.asked.last(), "etats_financiers.pdf");
    const QString printed = printedText();
    EXPECT_EQ(text("bs_total_assets"), "595,00\u00A0DA");
    EXPECT_EQ(text("bs_total_liabilities"), "1\u202F095,00\u00A0DA");
    // The printed pages write the figures in their own columns, groups spaced with plain spaces.
    for (const char* figure : {"595", "1 095", "1 500", "2 000"})
        EXPECT_TRUE(printed.contains(QLatin1String(figure))) << figure;

    // The same figures in English.
    speak("en");
    // The figures may be rewritten some time after the language event, so the first one is waited
    // for and the others are read after it.
    ASSERT_TRUE(until([&] { return text("is_revenues") == "1,500.00\u00A0DA"; }))
        << text("is_revenues").toStdString();
    EXPECT_EQ(text("is_expenses"), "2,000.00\u00A0DA");
    EXPECT_EQ(text("is_net_income"), "-500.00\u00A0DA");
    EXPECT_TRUE(text("bs_gap_note").contains("500.00\u00A0DA"));
    speak("fr");

    open("/financials/financial_statements", 900);
    ASSERT_TRUE(until([&] { return find("balance_sheet_card") != nullptr; }));
    EXPECT_LT(find("balance_sheet_card")->mapToGlobal(QPoint()).y(),
              find("income_statement_card")->mapToGlobal(QPoint()).y());
}

TEST_F(FinancialReportsTest, G50MonthRowsStampDutyAndExport) {
    // Installed before the page opens, because the rules decide whether the stamp row is shown at
    // all.
    StampDuty::install(
        StampDutySettings({StampDutyRules({.from = QDate(2000, 1, 1), .enabled = false})}));
    entry(on(2025, 3, 5), {{"411", "1190", ""}, {"700", "", "1000"}, {"4457", "", "190"}});
    entry(on(2025, 3, 6), {{"607", "100", ""}, {"4456", "19", ""}, {"401", "", "119"}});
    // A cash entry for both taxes: the 20 on 4471 appears as g50_tap and the 25 on 4449 as
    // g50_ibs.
    entry(on(2025, 3, 7), {{"53", "45", ""}, {"4471", "", "20"}, {"4449", "", "25"}});
    open("/financials/g50");
    ASSERT_TRUE(until([&] { return find("g50_turnover") != nullptr; }));
    EXPECT_EQ(find<QPushButton>("g50_month")->text().right(7), "03/2025");
    EXPECT_EQ(text("g50_turnover"), "1\u202F000,00\u00A0DA");
    EXPECT_EQ(text("g50_vat_collected"), "190,00\u00A0DA");
    EXPECT_EQ(text("g50_vat_deductible"), "19,00\u00A0DA");
    // VAT due is collected less deductible, 190 - 19 = 171. The total further down adds the other
    // two taxes: 171 + 20 + 25 = 216.
    EXPECT_EQ(text("g50_vat_due"), "171,00\u00A0DA");
    EXPECT_EQ(text("g50_tap"), "20,00\u00A0DA");
    EXPECT_EQ(text("g50_ibs"), "25,00\u00A0DA");
    // Stamp duty off all month and nothing posted: no row, and the total without it.
    EXPECT_EQ(find("g50_stamp"), nullptr);
    EXPECT_EQ(text("g50_total"), "216,00\u00A0DA");

    QTest::mouseClick(find<QPushButton>("fin_export_pdf"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !seams.print.asked.isEmpty(); }));
    // The month in the file name has no leading zero, unlike the 03/2025 on the button.
    EXPECT_EQ(seams.print.asked.last(), "g50_2025_3.pdf");
    const QString printed = printedText();
    for (const char* figure : {"1 000", "190", "171", "216"})
        EXPECT_TRUE(printed.contains(QLatin1String(figure))) << figure;

    // Picking a day of another month selects that month and loads it; a dismissed picker keeps it.
    StampDuty::install(
        StampDutySettings({StampDutyRules({.from = QDate(2000, 1, 1), .enabled = false}),
                           StampDutyRules({.from = QDate(2025, 2, 20)})}));
    // The date the picker seam will return. The 17th lies before the duty starts on the 20th, yet
    // the row must appear: the whole month decides, not the day picked.
    seams.dates.date = QDate(2025, 2, 17);
    QTest::mouseClick(find<QPushButton>("g50_month"), Qt::LeftButton);
    ASSERT_TRUE(until([&] {
        return find<QPushButton>("g50_month")->text().endsWith("02/2025") &&
               find("g50_turnover") != nullptr;
    }));
    EXPECT_EQ(text("g50_turnover"), "0,00\u00A0DA");
    EXPECT_EQ(text("g50_stamp"), "0,00\u00A0DA");  // enabled from the 20th, nothing posted
    // An empty date stands for a picker closed without a choice.
    seams.dates.date.reset();
    QTest::mouseClick(find<QPushButton>("g50_month"), Qt::LeftButton);
    settleWidgets();
    EXPECT_TRUE(find<QPushButton>("g50_month")->text().endsWith("02/2025"));

    seams.dates.date = QDate(2025, 12, 3);
    QTest::mouseClick(find<QPushButton>("g50_month"), Qt::LeftButton);
    ASSERT_TRUE(until([&] {
        return find<QPushButton>("g50_month")->text().endsWith("12/2025") &&
               find("g50_turnover") != nullptr;
    }));
    QTest::mouseClick(find<QPushButton>("fin_export_pdf"), Qt::LeftButton);
    // The seam keeps the names of earlier exports, so the second export is recognised by the
    // count. A check for a non-empty list would pass at once.
    ASSERT_TRUE(until([&] { return seams.print.asked.size() == 2; }));
    EXPECT_EQ(seams.print.asked.last(), "g50_2025_12.pdf");
    // The installed settings outlive this test, so the legacy ones are put back for whatever runs
    // next.
    StampDuty::install(StampDutySettings::legacy());
}

TEST_F(FinancialReportsTest, ReportFrameHeadersAndLayouts) {
    auto* label = new QLabel("T");
    ReportHeader bare(label, {}, DeviceSize::mobile);
    // Without actions the header creates no container for them and its layout holds just the
    // title. The tablet header below has three items, the title and its two buttons.
    EXPECT_EQ(bare.findChild<QWidget*>("report_header_actions"), nullptr);
    EXPECT_EQ(bare.layout()->count(), 1);
    ReportHeader tablet(new QLabel("T"), {new QPushButton("a"), new QPushButton("b")},
                        DeviceSize::tablet);
    EXPECT_EQ(tablet.layout()->spacing(), 8);
    EXPECT_EQ(tablet.layout()->count(), 3);
    EXPECT_EQ(reportPadding(DeviceSize::mobile), 8);
    EXPECT_EQ(reportPadding(DeviceSize::tablet), 12);
    EXPECT_EQ(reportPadding(DeviceSize::desktop), 18);

    struct Case {
        int width;
        const char* layout;
    };
    // The widths sit on the limits: 480 is still mobile and 481 already tablet, 1024 is still
    // tablet, and 1100 gives the desktop layout. The last page opened stays on screen for the
    // checks after the loop.
    for (const Case& c :
         {Case{480, "journal_general_mobile"}, Case{481, "journal_general_tablet"},
          Case{1024, "journal_general_tablet"}, Case{1100, "journal_general_desktop"}}) {
        open("/financials/journal_general", c.width);
        EXPECT_TRUE(until([&] { return find(QLatin1String(c.layout)) != nullptr; })) << c.width;
    }
    // The desktop layout keeps 900 of width in a narrower content area and scrolls sideways.
    auto* wide = find<WideContent>("wide_content");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->minimumContentWidth(), 900);
    // How much of the window is left for the content is not fixed here, so the scroll bar is
    // required only when it is narrower than 900.
    if (wide->width() < 900) {
        EXPECT_EQ(wide->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    EXPECT_GE(find("journal_general_desktop")->width(), 900);
}

TEST(FinancialFormats, AmountsEstimatesAndEntryChecks) {
    const QString g(QChar(0x202F));
    struct Money {
        const char* value;
        QString french;
        QString two;
    };
    // Covers grouping by threes from the right, cutting four decimals to two, filling up missing
    // decimals, a negative sign, and 999, which gets no group separator.
    for (const Money& m :
         {Money{"13450", "13" + g + "450,00\u00A0DA", "13" + g + "450,00"},
          Money{"1234567.8915", "1" + g + "234" + g + "567,89\u00A0DA",
                "1" + g + "234" + g + "567,89"},
          Money{"-40", "-40,00\u00A0DA", "-40,00"}, Money{"0.5", "0,50\u00A0DA", "0,50"},
          Money{"999", "999,00\u00A0DA", "999,00"}}) {
        EXPECT_EQ(fin::frenchMoney(Decimal::parse(QString::fromLatin1(m.value))), m.french);
        EXPECT_EQ(fin::twoDecimals(Decimal::parse(QString::fromLatin1(m.value))), m.two);
    }
    // A missing amount and a zero both give an empty cell, which keeps the unused side of a
    // journal line blank.
    EXPECT_EQ(fin::lineAmount(std::nullopt), "");
    EXPECT_EQ(fin::lineAmount(Decimal()), "");
    EXPECT_EQ(fin::lineAmount(Decimal::parse(u"1200.50")), "1\u202F200,50\u00A0DA");

    // Spaces between groups are accepted in a typed estimate, but a comma or a blank text gives no
    // value at all.
    EXPECT_EQ(ifu_view::estimateOf("1 500 000")->toString(), "1500000");
    EXPECT_FALSE(ifu_view::estimateOf("1500000,50"));
    EXPECT_FALSE(ifu_view::estimateOf("  "));
    // The given year and the four before it, newest first.
    EXPECT_EQ(ifu_view::yearChoices(2025), (QList<int>{2025, 2024, 2023, 2022, 2021}));

    // Only the rows with an account count; an amount without one, a negative or unreadable
    // amount is that row's error.
    using Rows = QList<std::array<QString, 3>>;
    const auto balanced = MoveFormDialog::check(Rows{{"512", "100", ""}, {"700", "", "100"}});
    EXPECT_TRUE(balanced.ok());
    // The credit of 100 has no account and is left out of the sum, so the balance is 100 - 0 =
    // 100. The errors keep one place for each row, empty for a row that is fine.
    const auto orphan = MoveFormDialog::check(Rows{{"512", "100", ""}, {"", "", "100"}});
    EXPECT_EQ(orphan.balance.toString(), "100");
    EXPECT_EQ(orphan.errors, (QStringList{"", "fin.err.account_required"}));
    const auto bad = MoveFormDialog::check(Rows{{"512", "-1", ""}, {"700", "", "12,5"}});
    EXPECT_EQ(bad.errors, (QStringList{"pay.amount_invalid", "pay.amount_invalid"}));
    EXPECT_FALSE(bad.ok());
    // Rows left entirely blank are not errors, so unused lines of the form do not block the entry.
    EXPECT_TRUE(MoveFormDialog::check(Rows{{"", "", ""}, {"", "", ""}}).ok());
}
