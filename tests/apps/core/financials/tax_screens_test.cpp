/*
 * Drives the tax, working capital and payments screens as a user would and compares the text they
 * show with figures worked out by hand. Each test writes companies, journal entries or payments
 * straight into the database, opens a route or builds a dialog, then clicks and types. Screens
 * fill in asynchronously, so a test first waits with until for a state that only the new data can
 * produce, and only then reads labels. Data and stored permissions have to be in place before the
 * screen is opened, because a bare insert announces nothing. The fixture's clock decides which
 * year counts as the current one, here 2025.
 */
#include "apps/core/financials/presentation/components/capital_movement_dialog.h"
#include "apps/core/financials/presentation/ifu_register_report.h"
#include "apps/core/financials/presentation/ifu_report.h"
#include "apps/core/financials/presentation/working_capital_report.h"
#include "core/components/design_system/design_system.h"
#include "core/components/list/list_controller.h"
#include "core/components/list/list_page.h"
#include "core/components/list/paged_table_model.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/format/display_format.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/management/treasury/owner_capital.h"
#include "core/services/management/treasury/working_capital_service.h"
#include "tests/apps/core/financials/financials_fixture.h"
#include "tests/support/time_zone.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <ctime>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Shares one set of company data and the lookups for the declaration and for dialogs. Tests that
// need only the journal, such as those for working capital, leave ifuCompany out and write their
// own entries.
class TaxScreensTest : public FinancialsFixture {
  protected:
    // A services company (12 %) with the default minimum of 10000 and threshold of 8,000,000;
    // 5,000,000 of sales in 2024 and `turnover` in 2025.
    void ifuCompany(const char* turnover = "6560000") {
        // The services activity gives the 12 % rate that the expected amounts rest on: 5,000,000
        // of turnover makes 600,000 due.
        company({.companyName = QStringLiteral("Atlas"),
                 .taxRegime = TaxRegime::ifu,
                 .ifuActivity = IfuActivity::services});
        // A sale debits 411 and credits 700, and the turnover is read from the 700 side. This 2024
        // sale is the turnover a 2025 declaration falls back on when no estimate is typed; without
        // it the 2025 default would drop to the minimum.
        entry(on(2024, 6, 1), {{"411", "5000000", ""}, {"700", "", "5000000"}}, "F-2024");
        // The actual 2025 turnover feeds the gauge, the dashboard banner and the final amount. The
        // default of 6,560,000 is 82 % of the threshold, in the warning range but not over it.
        entry(on(2025, 2, 1),
              {{"411", QString::fromLatin1(turnover), ""},
               {"700", "", QString::fromLatin1(turnover)}},
              "F-2025");
        // The only purchase. It supplies the charges of the declaration (net 6,560,000 - 1,000,000
        // = 5,560,000) and the single row of the 2025 purchases register, and it leaves the
        // turnover alone.
        entry(on(2025, 2, 2), {{"607", "1000000", ""}, {"401", "", "1000000"}}, "ACH-1", "ACH");
    }
    // Types an estimate and starts the calculation without waiting for its result, so a caller has
    // to wait for the new amount itself. The helper returns void because ASSERT_TRUE leaves the
    // function with a bare return.
    void compute(const QString& estimate) {
        auto* field = find<QLineEdit>("ifu_estimate");
        ASSERT_TRUE(field);
        // Selecting the old text first makes the typed characters replace it; otherwise a second
        // estimate would be added to the one before.
        field->selectAll();
        QTest::keyClicks(field, estimate);
        QTest::mouseClick(find<QPushButton>("ifu_compute"), Qt::LeftButton);
    }
    // True once the amount due is on screen and the loading indicator is gone. Figures from an
    // earlier calculation can satisfy this too, so after a change the tests pair it with the value
    // they expect.
    bool shownDeclaration() { return find("ifu_due") != nullptr && find("fin_loading") == nullptr; }
    template <typename D>
    D* dialogOf() {
        // A dialog is a window of its own and is not found by searching the page, hence the walk
        // over the top-level widgets. The visibility check skips dialogs that are closed but not
        // yet destroyed. Returns null when none is open, which lets tests wait for opening and
        // closing alike.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<D*>(top); d && d->isVisible()) return d;
        return nullptr;
    }
};

}  // namespace

// Follows one declaration through a chain of estimates. The amounts due run 600,000, 120,000,
// 10,000, 1,200,000, 600,000 and 10,000: neighbours always differ, so a wait for the next amount
// cannot be met by the figures still on screen. Keep that property when adding a step.
TEST_F(TaxScreensTest, IfuDeclarationEstimateInstalmentsAndGauge) {
    ifuCompany();
    open("/financials/ifu");
    ASSERT_TRUE(until([&] { return shownDeclaration(); }));
    EXPECT_TRUE(text("ifu_activity").contains(translate("ifu.services")));
    // Thousands are separated by U+202F, and U+00A0 stands before the currency. Both look like
    // ordinary spaces but do not compare equal to one, so they are written as escapes.
    EXPECT_TRUE(text("ifu_activity").contains("10\u202F000,00"));
    auto* years = find<QComboBox>("ifu_year");
    // Five years, newest first, counted back from the fixture's clock. The index used further down
    // depends on this order: 1 is 2024.
    ASSERT_EQ(years->count(), 5);
    EXPECT_EQ(years->itemText(0), "2025");
    EXPECT_EQ(years->itemText(4), "2021");
    // Without an estimate the G12 uses the 2024 turnover.
    EXPECT_EQ(text("ifu_estimated_used"), "5\u202F000\u202F000,00\u00A0DA");
    // 5,000,000 x 12 % = 600,000, well above the minimum of 10,000, so the minimum plays no part
    // yet.
    EXPECT_EQ(text("ifu_rate"), "12 %");
    EXPECT_EQ(text("ifu_due"), "600\u202F000,00\u00A0DA");
    EXPECT_EQ(text("ifu_estimate_help"),
              translate("ifu.estimated_default",
                        {{"year", "2024"}, {"amount", display::money(Decimal(5000000))}}));
    // The gauge: 6,560,000 of 8,000,000.
    EXPECT_EQ(text("ifu_gauge_text"),
              translate("ifu.gauge", {{"turnover", display::money(Decimal(6560000))},
                                      {"threshold", display::money(Decimal(8000000))},
                                      {"percent", "82.0"}}));
    EXPECT_EQ(text("ifu_gauge_warning"), translate("ifu.warning_80"));
    // At 82 % the gauge takes the warning colour. The error colour belongs to a turnover over the
    // threshold, which has its own test.
    EXPECT_EQ(find<ThresholdGauge>("ifu_gauge")->colour(), AppColors::warning());

    // The spaces in the typed number are accepted as grouping: 1,000,000 x 12 % = 120,000.
    compute("1 000 000");
    ASSERT_TRUE(
        until([&] { return shownDeclaration() && text("ifu_due") == "120\u202F000,00\u00A0DA"; }));
    EXPECT_EQ(text("ifu_due_label"), translate("ifu.due"));
    // The instalments are a half and two quarters of the amount due: 60,000 + 30,000 + 30,000 =
    // 120,000.
    EXPECT_EQ(text("ifu_instalment_0"), "60\u202F000,00\u00A0DA");
    EXPECT_EQ(text("ifu_instalment_1"), "30\u202F000,00\u00A0DA");
    EXPECT_EQ(text("ifu_instalment_2"), "30\u202F000,00\u00A0DA");
    EXPECT_TRUE(text("ifu_instalment_0_label").contains("01/01/2025"));
    EXPECT_TRUE(text("ifu_instalment_0_label").contains("30/06/2025"));
    // G12 bis on the actual turnover: 787200 due, 120000 already.
    EXPECT_EQ(text("ifu_actual"), "6\u202F560\u202F000,00\u00A0DA");
    EXPECT_EQ(text("ifu_charges"), "1\u202F000\u202F000,00\u00A0DA");
    EXPECT_EQ(text("ifu_net"), "5\u202F560\u202F000,00\u00A0DA");
    // The final amount applies the rate to what was really sold: 6,560,000 x 12 % = 787,200.
    // Taking off the 120,000 already due on the estimate leaves the complement of 667,200.
    EXPECT_EQ(text("ifu_final"), "787\u202F200,00\u00A0DA");
    EXPECT_EQ(text("ifu_already_due"), "120\u202F000,00\u00A0DA");
    EXPECT_EQ(text("ifu_complement"), "667\u202F200,00\u00A0DA");

    QTest::mouseClick(find<QPushButton>("fin_export_pdf"), Qt::LeftButton);
    // Printing has to be finished before the PDF is read, since printedText opens the last file
    // the print seam recorded.
    ASSERT_TRUE(until([&] { return !seams.print.asked.isEmpty(); }));
    EXPECT_EQ(seams.print.asked.last(), "ifu_2025.pdf");
    const QString printed = printedText();
    // The text extracted from the PDF is searched with plain spaces between the thousands, unlike
    // the labels on screen.
    for (const char* figure : {"120 000", "60 000", "30 000", "787 200", "667 200"})
        EXPECT_TRUE(printed.contains(QLatin1String(figure))) << figure;

    // Below the minimum: the suffix and the minimum split in three.
    compute("50000");
    // 50,000 x 12 % is only 6,000, so the minimum of 10,000 replaces it and is split by the same
    // shares: 5,000, 2,500 and 2,500.
    ASSERT_TRUE(
        until([&] { return shownDeclaration() && text("ifu_due") == "10\u202F000,00\u00A0DA"; }));
    EXPECT_EQ(text("ifu_due_label"), translate("ifu.due") + translate("ifu.minimum_suffix"));
    EXPECT_EQ(text("ifu_instalment_0"), "5\u202F000,00\u00A0DA");
    EXPECT_EQ(text("ifu_instalment_2"), "2\u202F500,00\u00A0DA");
    // A forecast above the actual turnover leaves nothing to pay, never a refund.
    compute("10000000");
    // 10,000,000 x 12 % = 1,200,000 is more than the 787,200 of the actual turnover. The
    // difference would be -412,800 and is held at zero.
    ASSERT_TRUE(until(
        [&] { return shownDeclaration() && text("ifu_due") == "1\u202F200\u202F000,00\u00A0DA"; }));
    EXPECT_EQ(text("ifu_complement"), "0,00\u00A0DA");
    // A comma is no decimal point: the default comes back and the text stays.
    compute("1500000,50");
    // The rejected text counts as no estimate, so the 2024 turnover is used again and 600,000
    // comes back. The field keeps what was typed, which lets the user correct it.
    ASSERT_TRUE(
        until([&] { return shownDeclaration() && text("ifu_due") == "600\u202F000,00\u00A0DA"; }));
    EXPECT_EQ(find<QLineEdit>("ifu_estimate")->text(), "1500000,50");

    // Another year empties the field and uses that year's previous turnover (none: the minimum).
    years->setCurrentIndex(1);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is sent by hand to have the screen react.
    emit years->activated(1);
    // Waiting on the turnover used, not on the amount due alone, shows that 2023 was looked up: it
    // has no sales, and 12 % of zero is raised to the minimum of 10,000.
    ASSERT_TRUE(
        until([&] { return shownDeclaration() && text("ifu_estimated_used") == "0,00\u00A0DA"; }));
    EXPECT_EQ(find<QLineEdit>("ifu_estimate")->text(), "");
    EXPECT_EQ(text("ifu_due"), "10\u202F000,00\u00A0DA");
}

// At the default window the declaration scrolls; its figures keep clear of the scroll bar on
// either side.
TEST_F(TaxScreensTest, TheDeclarationsFiguresStayClearOfItsScrollBar) {
    // The program's own sheet: its thin scroll bars are the ones a user meets.
    const QString sheet = qApp->styleSheet();
    // The style sheet belongs to the whole application and would leak into later tests. The guard
    // puts the old one back on every way out, including the early return of a failed ASSERT.
    AppThemeData::apply(false);
    const auto restore = qScopeGuard([&] { qApp->setStyleSheet(sheet); });
    ifuCompany();
    open("/financials/ifu");
    // Set after open, which gives the window a height of 900. The lower height makes the
    // declaration longer than its view, so that there is a scroll bar to measure against.
    window->resize(1280, 720);
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        // The direction is set on the window and passes down to its children, which moves the
        // scroll bar to the other side and mirrors the layout.
        window->setLayoutDirection(direction);
        ASSERT_TRUE(until([&] { return shownDeclaration(); }));
        // Positions are valid only after the layout has run again for the new direction; measured
        // earlier, they could still be those of the previous pass.
        settleWidgets();
        auto* scroll = find<QScrollArea>("ifu_scroll");
        ASSERT_TRUE(scroll);
        QScrollBar* bar = scroll->verticalScrollBar();
        // If everything fitted there would be no bar, and the comparison below would prove
        // nothing.
        ASSERT_TRUE(bar->isVisible());
        // A few pixels of room on each side of the bar, not figures touching it.
        const QRect barRect =
            QRect(bar->mapTo(window, QPoint(0, 0)), bar->size()).adjusted(-4, 0, 4, 0);
        int figures = 0;
        // The bar and the labels are both mapped to window coordinates, as their own positions are
        // relative to different parents. Only visible labels with the screen's name prefix count,
        // so hidden or unnamed ones cannot cause a failure.
        for (QLabel* label : scroll->widget()->findChildren<QLabel*>()) {
            if (!label->isVisible() || !label->objectName().startsWith(QStringLiteral("ifu_")))
                continue;
            ++figures;
            const QRect r(label->mapTo(window, QPoint(0, 0)), label->size());
            EXPECT_FALSE(r.intersects(barRect)) << label->objectName().toStdString();
        }
        // Guards against an empty loop: if the labels were renamed or hidden, no intersection
        // would be found and the test would pass without having checked a figure.
        EXPECT_GT(figures, 8);
    }
}

TEST_F(TaxScreensTest, ThresholdBannerOnTheDashboard) {
    ifuCompany();
    open("/dashboard");
    // The turnover is read after the dashboard opens, so the banner appears late and its title is
    // what shows that it has been filled.
    ASSERT_TRUE(until([&] { return find("ifu_banner_title") != nullptr; }));
    EXPECT_EQ(text("ifu_banner_title"), translate("ifu.banner_near", {{"percent", "82"}}));
    EXPECT_EQ(
        text("ifu_banner_detail"),
        translate("ifu.banner_near_detail", {{"turnover", display::money(Decimal(6560000))},
                                             {"threshold", display::money(Decimal(8000000))}}));
    QWidget* banner = find("ifu_threshold_banner");
    QWidget* tile = find("ifu_banner_tile");
    // The click is sent to the banner itself at the centre of its tile. The tile's geometry is
    // relative to its parent, so the point is right as long as the tile lies directly in the
    // banner.
    QTest::mouseClick(banner, Qt::LeftButton, {}, tile->geometry().center());
    ASSERT_TRUE(until([&] { return at() == "/financials/ifu"; }));
}

TEST_F(TaxScreensTest, ExceededThresholdAndCompaniesOutsideTheRegime) {
    // 9,000,000 of 8,000,000 is 112.5 %. The banner rounds it to 113, while the fill of the gauge
    // stops at 1.0 so that it never draws past its end.
    ifuCompany("9000000");
    open("/financials/ifu");
    ASSERT_TRUE(until([&] { return shownDeclaration(); }));
    EXPECT_EQ(text("ifu_gauge_warning"), translate("ifu.exceeded"));
    EXPECT_DOUBLE_EQ(find<ThresholdGauge>("ifu_gauge")->fill(), 1.0);
    EXPECT_EQ(find<ThresholdGauge>("ifu_gauge")->colour(),
              AppThemeData::themeFor(false).scheme.error);
    open("/dashboard");
    ASSERT_TRUE(until([&] { return find("ifu_banner_title") != nullptr; }));
    EXPECT_EQ(text("ifu_banner_title"), translate("ifu.banner_exceeded", {{"percent", "113"}}));

    // The regime changes in the settings: the banner goes, the screen says why.
    company({.taxRegime = TaxRegime::real});
    // The dashboard is still the open page and nothing navigates before the next wait, so the
    // banner has to disappear in answer to this event alone.
    services->bus.fireEvent(DataChangedEvent({QStringLiteral("company")}));
    ASSERT_TRUE(until([&] { return find("ifu_banner_tile") == nullptr; }));
    open("/financials/ifu");
    ASSERT_TRUE(until([&] { return find("ifu_error") != nullptr; }));
    EXPECT_EQ(text("ifu_error"), "Cette entreprise n'est pas au régime forfaitaire (IFU).");
    // With no declaration there is nothing to print, so the export button is disabled while the
    // error shows.
    EXPECT_FALSE(find<QPushButton>("fin_export_pdf")->isEnabled());
}

// Covers the sales and purchases registers: where the name in each row comes from, the sign of a
// credit note, the total, the change of kind and year, and the narrow layout.
TEST_F(TaxScreensTest, RegistersInTableAndListForm) {
    ifuCompany();
    const qint64 partner = await(db().insert(
        "INSERT INTO \"Partner\" (\"CompanyName\", \"PartnerType\") VALUES ('Sarl Tell', "
        "'customer')"));
    const qint64 invoice = await(
        db().insert("INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Invoice_date\", \"Discount\", "
                    "\"Payment_term\", \"Payment_mode\", \"Invoice_state\", \"Partner_ID\") VALUES "
                    "('FAC-9', '2025-03-01T09:00:00', '0', 'immediat', 'cash', 'paid', ?)",
                    partner));
    // The source type and id tie this entry to the invoice, through which the register finds the
    // partner's name. The sale from ifuCompany has no source and is therefore listed as a counter
    // sale.
    entry(on(2025, 3, 1), {{"411", "2000", ""}, {"700", "", "2000"}}, "FAC-9", "VTE",
          "INVOICE_SALE", invoice);
    // A credit note debits 700 instead of crediting it, so it enters the register as -500. The
    // total becomes 6,560,000 + 2,000 - 500 = 6,561,500.
    entry(on(2025, 3, 4), {{"700", "500", ""}, {"411", "", "500"}}, "AV-1", "VTE", "CREDIT_NOTE",
          invoice);
    open("/financials/ifu_register");
    ASSERT_TRUE(until([&] { return find("ifu_register_view") != nullptr; }));
    auto* report = page()->findChild<IfuRegisterReport*>();
    IfuRegisterModelView* model = report->model();
    // The 2024 sale is not among these rows, since the register opens on the clock's year.
    ASSERT_EQ(model->rowCount(), 4);  // three entries and the total
    EXPECT_EQ(model->cells(0),
              (QStringList{"1", "01/02/2025", "F-2025", translate("ifu_register.counter_sale"),
                           "6\u202F560\u202F000,00"}));
    EXPECT_EQ(model->cells(1),
              (QStringList{"2", "01/03/2025", "FAC-9", "Sarl Tell", "2\u202F000,00"}));
    EXPECT_EQ(model->cells(2).at(4), "-500,00");
    EXPECT_EQ(model->cells(3).mid(3),
              (QStringList{translate("ifu_register.total"), "6\u202F561\u202F500,00"}));
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), translate("ifu_register.customer"));

    // Purchases keep the year; the supplier column stays empty.
    QTest::mouseClick(find<QPushButton>("ifu_register_purchases"), Qt::LeftButton);
    // Waits for the kind and the row count together: the purchases have one entry and the total,
    // while the sales had four rows, so rows left from the previous read cannot pass.
    ASSERT_TRUE(until([&] { return !report->sales() && model->rowCount() == 2; }));
    EXPECT_EQ(report->year(), 2025);
    EXPECT_EQ(model->cells(0),
              (QStringList{"1", "02/02/2025", "ACH-1", "", "1\u202F000\u202F000,00"}));
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), translate("ifu_register.supplier"));
    // A year without entries, the kind kept; its export name.
    auto* years = find<QComboBox>("ifu_register_year");
    // Index 2 is 2023. The file name checked below carries both choices, the kind and the year.
    years->setCurrentIndex(2);
    emit years->activated(2);
    ASSERT_TRUE(until([&] { return find("ifu_register_empty") != nullptr; }));
    EXPECT_FALSE(report->sales());
    EXPECT_EQ(text("ifu_register_empty"), translate("ifu_register.empty"));
    QTest::mouseClick(find<QPushButton>("fin_export_pdf"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !seams.print.asked.isEmpty(); }));
    EXPECT_EQ(seams.print.asked.last(), "registre_achats_2023.pdf");

    // On a phone the sales register is a list; its PDF prints the figures on screen.
    open("/financials/ifu_register", 420);
    // Opening the route again starts from sales and 2025, not from the purchases of 2023 chosen
    // above, as the next file name shows.
    ASSERT_TRUE(until([&] { return find<QAbstractItemView>("ifu_register_view") != nullptr; }));
    EXPECT_TRUE(find("ifu_register_mobile"));
    EXPECT_TRUE(qobject_cast<QListView*>(find("ifu_register_view")));
    QTest::mouseClick(find<QPushButton>("fin_export_pdf"), Qt::LeftButton);
    // The first export is still recorded in this list, so the wait is for a second one; a test for
    // a non-empty list would succeed at once and read the old PDF.
    ASSERT_TRUE(until([&] { return seams.print.asked.size() == 2; }));
    EXPECT_EQ(seams.print.asked.last(), "registre_ventes_2025.pdf");
    const QString printed = printedText();
    for (const char* figure : {"FAC-9", "Sarl Tell", "2 000,00", "-500,00", "6 561 500,00"})
        EXPECT_TRUE(printed.contains(QLatin1String(figure))) << figure;
}

TEST_F(TaxScreensTest, WorkingCapitalTilesAndAForeignInjection) {
    // Debiting 53 puts 5,000 in the treasury. With no entry on a cheque account the cheque tile is
    // left out, and with no owner movement the list shows its empty text.
    entry(on(2025, 3, 1), {{"53", "5000", ""}, {"411", "", "5000"}}, "ENC", "ESP");
    open("/financials/working_capital");
    ASSERT_TRUE(until([&] { return find("wc_treasury") != nullptr; }));
    const QString nnbsp(QChar(0x202F));
    EXPECT_EQ(text("wc_treasury_value"), "5" + nnbsp + "000,00\u00A0DA");
    EXPECT_EQ(text("wc_received_value"), "5" + nnbsp + "000,00\u00A0DA");
    EXPECT_EQ(find("wc_cheques"), nullptr);
    EXPECT_EQ(text("wc_empty"), translate("wc.empty"));

    QTest::mouseClick(find<QPushButton>("wc-inject"), Qt::LeftButton);
    CapitalMovementDialog* d = nullptr;
    // The condition also stores the dialog it finds, so d is set by the time the wait succeeds.
    ASSERT_TRUE(until([&] { return (d = dialogOf<CapitalMovementDialog>()) != nullptr; }));
    // Nothing typed: both messages, nothing recorded.
    QTest::mouseClick(d->findChild<QPushButton*>("wc-save"), Qt::LeftButton);
    EXPECT_EQ(d->findChild<QLabel*>("wc-description-error")->text(),
              translate("wc.description_required"));
    EXPECT_EQ(d->findChild<QLabel*>("wc-amount-error")->text(), translate("pay.amount_invalid"));
    QTest::keyClicks(d->findChild<QLineEdit*>("wc-description"), "Épargne personnelle");
    auto* currency = d->findChild<QComboBox*>("wc-currency");
    currency->setCurrentIndex(currency->findData("USD"));
    // Sent by hand because setCurrentIndex does not count as a user's choice; the currency has to
    // be handled before the foreign amount and rate are typed.
    emit currency->activated(currency->currentIndex());
    QTest::keyClicks(d->findChild<QLineEdit*>("wc-foreign-amount"), "100");
    // With an amount but no rate there is no equivalent, so a dash stands in its place and saving
    // is refused at the rate field.
    EXPECT_EQ(d->findChild<QLabel*>("wc-equivalent")->text(), "= — DA");
    QTest::mouseClick(d->findChild<QPushButton*>("wc-save"), Qt::LeftButton);
    // Gives a save that was wrongly accepted the time to close the dialog, so that finding it
    // still open means something.
    settleWidgets();
    EXPECT_EQ(d->findChild<QLabel*>("wc-rate-error")->text(), translate("pay.amount_invalid"));
    EXPECT_EQ(dialogOf<CapitalMovementDialog>(), d);
    QTest::keyClicks(d->findChild<QLineEdit*>("wc-rate"), "134.5");
    EXPECT_EQ(d->findChild<QLabel*>("wc-equivalent")->text(), "= 13\u202F450,00\u00A0DA");
    QTest::mouseClick(d->findChild<QPushButton*>("wc-save"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return dialogOf<CapitalMovementDialog>() == nullptr; }));
    // The report is looked up afresh at each try and may be missing for a moment; the movement
    // appears only when the list has been read again after the save.
    ASSERT_TRUE(until([&] {
        auto* report = page()->findChild<WorkingCapitalReport*>();
        return report && report->movements().size() == 1;
    }));
    const CapitalMovement movement =
        page()->findChild<WorkingCapitalReport*>()->movements().first();
    // The amount is kept in dinars: 100 x 134.5 = 13,450. The foreign amount and the rate survive
    // in the subtitle, and the treasury rises from 5,000 to 18,450.
    EXPECT_EQ(movement.amount.toString(), "13450");
    // The names of the row's widgets end in the id of its journal entry, which is known only after
    // the save.
    const QString id = QString::number(movement.accountMoveId);
    EXPECT_TRUE(text("wc-subtitle-" + id).endsWith("100,00 USD × 134,5"));
    EXPECT_EQ(text("wc-amount-" + id), "+ 13" + nnbsp + "450,00\u00A0DA");
    ASSERT_TRUE(
        until([&] { return text("wc_injected_value") == "13" + nnbsp + "450,00\u00A0DA"; }));
    EXPECT_EQ(text("wc_treasury_value"), "18" + nnbsp + "450,00\u00A0DA");

    // Deleting asks first; cancelling keeps it.
    const auto deleteDialog = [&]() -> QWidget* {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "wc_delete_dialog" && top->isVisible()) return top;
        return nullptr;
    };
    QTest::mouseClick(find<QToolButton>("wc-delete-" + id), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return deleteDialog() != nullptr; }));
    EXPECT_TRUE(deleteDialog()->findChild<QLabel*>("wc_delete_text")->text().contains("Épargne"));
    QTest::mouseClick(deleteDialog()->findChild<QPushButton*>("wc_delete_cancel"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return deleteDialog() == nullptr; }));
    EXPECT_TRUE(find("wc-row-" + id));
    QTest::mouseClick(find<QToolButton>("wc-delete-" + id), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return deleteDialog() != nullptr; }));
    QTest::mouseClick(deleteDialog()->findChild<QPushButton*>("wc_delete_confirm"), Qt::LeftButton);
    // The row goes and the empty text returns, so the list was read again after the deletion.
    ASSERT_TRUE(until([&] { return find("wc-row-" + id) == nullptr && find("wc_empty"); }));
}

// Just after midnight in Algiers the clock's instant is still the day before in UTC: the chosen
// day is the local one, and stays the one chosen.
TEST_F(TaxScreensTest, CapitalDialogDatesTheLocalDay) {
    const test::ScopedTimeZone algiers("Africa/Algiers");
    // In UTC as the system clock gives it.
    seams.clock.set(QDateTime(QDate(2025, 12, 15), QTime(23, 30), Qt::UTC));
    OwnerCapital capital(services->workingCapital, services->permissions);
    // Declared before the dialog so that the dialog is destroyed first. A Qt parent deletes the
    // children it still has, which must not happen to an object on the stack.
    QWidget host;
    CapitalMovementDialog dialog(&host, capital, seams.dates, seams.clock,
                                 CapitalMovementKind::injection, {});
    auto* date = dialog.findChild<QPushButton*>("wc-date");
    EXPECT_EQ(date->text(), display::date(QDate(2025, 12, 16)));
    // The date seam answers with this day when the dialog asks for one, in place of a calendar to
    // click through.
    seams.dates.date = QDate(2025, 12, 20);
    QTest::mouseClick(date, Qt::LeftButton);
    ASSERT_TRUE(until([&] { return date->text() != display::date(QDate(2025, 12, 16)); }));
    EXPECT_EQ(date->text(), display::date(QDate(2025, 12, 20)));
}

TEST_F(TaxScreensTest, CapitalDialogAmountsMeansAndRefusals) {
    // 512 holds the bank balance and 511 the cheques. The withdrawal is checked against the 300 in
    // the bank; the negative cheque balance is for the tile at the end.
    entry(on(2025, 3, 1), {{"512", "300", ""}, {"411", "", "300"}}, "VIR", "BAQ");
    entry(on(2025, 3, 2), {{"511", "-40", ""}, {"411", "", "-40"}}, "CHQ", "BAQ");
    OwnerCapital capital(services->workingCapital, services->permissions);
    QWidget host;
    struct Opening {
        std::optional<PaymentMode> mode;
        std::optional<Decimal> amount;
        PaymentMode expected;
        QString text;
    };
    // An initial mode the dialog does not offer, here the credit card, falls back to cash, while
    // bank is kept. An initial amount is written with two decimals, and none leaves the field
    // empty.
    for (const Opening& o :
         {Opening{PaymentMode::creditCard, std::nullopt, PaymentMode::cash, ""},
          Opening{PaymentMode::bank, Decimal(250), PaymentMode::bank, "250.00"}}) {
        CapitalMovementDialog dialog(&host, capital, seams.dates, seams.clock,
                                     CapitalMovementKind::injection,
                                     {.initialAmount = o.amount, .initialMode = o.mode});
        EXPECT_EQ(dialog.mode(), o.expected);
        EXPECT_EQ(dialog.findChild<QLineEdit*>("wc-amount")->text(), o.text);
    }
    CapitalMovementDialog withdrawal(&host, capital, seams.dates, seams.clock,
                                     CapitalMovementKind::withdrawal,
                                     {.initialMode = PaymentMode::bank});
    withdrawal.open();
    // The available balance is read after the dialog opens, so its label stays hidden until the
    // answer arrives.
    ASSERT_TRUE(until([&] { return withdrawal.findChild<QLabel*>("wc-available")->isVisible(); }));
    EXPECT_EQ(withdrawal.findChild<QLabel*>("wc-available")->text(),
              translate("wc.available", {{"mode", translate("enum.payment_mode.bank")},
                                         {"amount", display::money(Decimal(300))}}));
    QTest::keyClicks(withdrawal.findChild<QLineEdit*>("wc-description"), "Loyer");
    auto* amount = withdrawal.findChild<QLineEdit*>("wc-amount");
    for (const char* refused : {"0", "-5"}) {
        amount->setText(QString::fromLatin1(refused));
        // Zero and negative amounts are refused by the dialog itself, so the message can be read
        // straight after the click with no wait.
        QTest::mouseClick(withdrawal.findChild<QPushButton*>("wc-save"), Qt::LeftButton);
        EXPECT_EQ(withdrawal.findChild<QLabel*>("wc-amount-error")->text(),
                  translate("pay.amount_invalid"))
            << refused;
    }
    // Here the comma is a decimal point and the space is grouping, giving 1500.75, whereas the
    // estimate field of the declaration rejects a comma.
    amount->setText("1 500,75");
    EXPECT_EQ(withdrawal.dinars()->toString(), "1500.75");
    QTest::mouseClick(withdrawal.findChild<QPushButton*>("wc-save"), Qt::LeftButton);
    // The amount is well formed but more than the 300 available. This refusal comes only after a
    // look at the balance, hence the wait, and the dialog stays open with its input.
    ASSERT_TRUE(until([&] { return withdrawal.findChild<QLabel*>("wc-error")->isVisible(); }));
    EXPECT_EQ(withdrawal.findChild<QLabel*>("wc-error")->text(),
              translate("wc.insufficient", {{"amount", display::money(Decimal(300))}}));
    EXPECT_TRUE(withdrawal.isVisible());
    EXPECT_EQ(amount->text(), "1 500,75");
    withdrawal.finish(QDialog::Rejected);

    // A negative cheque balance still shows its tile.
    open("/financials/working_capital");
    ASSERT_TRUE(until([&] { return find("wc_treasury") != nullptr; }));
    EXPECT_EQ(text("wc_cheques_value"), "-40,00\u00A0DA");
}

TEST_F(TaxScreensTest, WithoutTheRightOwnerMovementsAreHiddenAndRefused) {
    // The source type is what makes an entry an owner movement; the accounts alone are not relied
    // on here. The movement stays visible to the member, who only lacks the means to change it.
    entry(on(2025, 3, 1), {{"53", "500", ""}, {"108", "", "500"}}, "APPORT", "ESP",
          "CAPITAL_INJECTION", 1);
    // Has to come before open, as the stored permissions are read before the router starts.
    storePermissions({"view_accounting"});
    open("/financials/working_capital");
    ASSERT_TRUE(until([&] { return find("wc_treasury") != nullptr; }));
    EXPECT_EQ(find("wc-inject"), nullptr);
    EXPECT_EQ(find("wc-withdraw"), nullptr);
    ASSERT_EQ(page()->findChild<WorkingCapitalReport*>()->movements().size(), 1);
    const qint64 id = page()->findChild<WorkingCapitalReport*>()->movements().first().accountMoveId;
    EXPECT_EQ(find(QStringLiteral("wc-delete-%1").arg(id)), nullptr);
    OwnerCapital capital(services->workingCapital, services->permissions);
    try {
        // Hidden buttons are not enough: the operation itself is called to show that it checks the
        // right too. Without ADD_FAILURE a deletion that went through would leave the try block
        // quietly and pass.
        await(capital.erase(id));
        ADD_FAILURE() << "deleted without the right";
    } catch (const AppException& refused) {
        EXPECT_EQ(refused.key(), "wc.err.forbidden");
    }
    // Read from the service and not from the page, whose list could be out of date, to show that
    // the entry is still stored.
    EXPECT_EQ(await(services->workingCapital.list()).size(), 1);
}

TEST_F(TaxScreensTest, PaymentsListRowsAndReloadAfterChanges) {
    // This partner has a first and a last name and no company name, so the list has to join the
    // two.
    const qint64 partner = await(db().insert(
        "INSERT INTO \"Partner\" (\"FirstName\", \"LastName\", \"PartnerType\") VALUES ('Yacine', "
        "'Brahimi', 'customer')"));
    const qint64 invoice = await(
        db().insert("INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Invoice_date\", \"Discount\", "
                    "\"Payment_term\", \"Payment_mode\", \"Invoice_state\") VALUES ('FAC-3', "
                    "'2025-03-01T09:00:00', '0', 'immediat', 'cash', 'paid')"));
    const auto pay = [&](std::optional<qint64> who, std::optional<qint64> of, const char* amount,
                         const char* state, const QDateTime& at) {
        (void)await(db().insert(
            "INSERT INTO \"Payment\" (\"Partner_ID\", \"Invoice_ID\", \"amount_payment\", "
            "\"State\", \"Payment_date\", \"Payment_mode\") VALUES (?, ?, ?, ?, ?, 'bank')",
            who, of, QString::fromLatin1(amount), QString::fromLatin1(state), at));
    };
    pay(partner, invoice, "1500", "confirmed", on(2025, 3, 5));
    // A payment with neither partner nor invoice still gets a row: a dash for the partner and an
    // empty invoice cell. The list puts the latest date first, so this one from 1 March comes
    // second.
    pay(std::nullopt, std::nullopt, "20.5", "canceled", on(2025, 3, 1));
    open("/financials/payments");
    auto* list = page()->findChild<ListPage*>();
    ASSERT_TRUE(list);
    auto& model = list->controller().model();
    ASSERT_TRUE(until([&] { return model.rowCount() == 2; }));
    const auto cell = [&](int row, const char* field) {
        // Cells are looked up by field name, so the test does not depend on the order of the
        // columns.
        return model.data(model.index(row, model.columnOf(QLatin1String(field)))).toString();
    };
    EXPECT_EQ(cell(0, "partner"), "Yacine Brahimi");
    EXPECT_EQ(cell(0, "invoice"), "FAC-3");
    EXPECT_EQ(cell(0, "date"), "05/03/2025");
    EXPECT_EQ(cell(0, "mode"), translate("enum.payment_mode.bank"));
    EXPECT_EQ(cell(0, "amount"), "1\u202F500,00\u00A0DA");
    EXPECT_EQ(cell(0, "state"), translate("enum.payment_state.confirmed"));
    EXPECT_EQ(cell(1, "partner"), "—");
    EXPECT_EQ(cell(1, "invoice"), "");
    EXPECT_EQ(cell(1, "amount"), "20,50\u00A0DA");
    EXPECT_EQ(cell(1, "state"), translate("enum.payment_state.canceled"));
    EXPECT_EQ(
        model.data(model.index(1, model.columnOf("state")), Qt::ForegroundRole).value<QColor>(),
        statusToneText(StatusTone::danger));

    // Saved elsewhere: a burst of changes, one reload after the pause.
    pay(partner, invoice, "10", "draft", on(2025, 3, 10));
    for (int i = 0; i < 3; ++i)
        services->bus.fireEvent(DataChangedEvent({QStringLiteral("payment")}));
    settleWidgets();
    // Still two rows right after the events: the reload waits for a pause instead of running at
    // once. The new payment of 10 March then goes to the top as the latest.
    EXPECT_EQ(model.rowCount(), 2);
    ASSERT_TRUE(until([&] { return model.rowCount() == 3; }));
    EXPECT_EQ(cell(0, "amount"), "10,00\u00A0DA");
    EXPECT_EQ(cell(0, "state"), translate("enum.payment_state.draft"));
}

// A read that fails says why in place of the figures or above the rows; nothing fails silently.
// Once the cause is gone, Retry reads again and the failure goes.
TEST_F(TaxScreensTest, ReadsThatFailSayWhy) {
    struct Case {
        const char* location;
        const char* table;
        const char* error;
        const char* retry;
    };
    for (const Case& c :
         {Case{"/financials/working_capital", "AccountMoveLine", "wc_error", "wc_retry"},
          Case{"/financials/payments", "Payment", "payment_list_error", "payment_list_retry"}}) {
        SCOPED_TRACE(c.location);
        // Renaming the table makes the read fail with a real database error that names the table,
        // which is what the text check relies on. QString::arg fills in both uses of %1.
        await(db().execute(
            QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%1_x\"").arg(QLatin1String(c.table))));
        open(QString::fromLatin1(c.location));
        ASSERT_TRUE(until([&] {
            auto* error = find<QLabel>(QLatin1String(c.error));
            return error && !error->text().isEmpty();
        }));
        EXPECT_TRUE(find<QLabel>(QLatin1String(c.error))->text().contains(QLatin1String(c.table)));
        // The table has to be back before Retry is clicked, or the second read would fail like the
        // first.
        await(db().execute(
            QStringLiteral("ALTER TABLE \"%1_x\" RENAME TO \"%1\"").arg(QLatin1String(c.table))));
        auto* retry = find<QPushButton>(QLatin1String(c.retry));
        ASSERT_TRUE(retry);
        QTest::mouseClick(retry, Qt::LeftButton);
        EXPECT_TRUE(until([&] {
            auto* error = find<QLabel>(QLatin1String(c.error));
            // The error counts as gone whether its label has been removed, hidden or emptied, so
            // the check does not depend on how a screen clears it.
            return !error || !error->isVisible() || error->text().isEmpty();
        }));
    }
}
