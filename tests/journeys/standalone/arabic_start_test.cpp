/*
 * Drives the whole program in Arabic from onboarding to two printed documents. The steps build on
 * one another: the company named at onboarding, the product in two sizes and the customer come
 * back in the quote, which becomes an order and then an invoice. Screens are checked for
 * untranslated text and for direction, while printed pages are compared by their Arabic letters
 * and their font table.
 */
#include "core/services/localization/localization.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/product/product_service.h"
#include "tests/journeys/standalone/journey_fixture.h"
#include "tests/support/visible_texts.h"

#include <QGroupBox>
#include <QListWidget>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class ArabicStartJourney : public JourneyFixture {
  protected:
    // The Arabic letters of a text in their order, the presentation forms a text extractor may
    // give folded back: what shaping and the bidirectional algorithm leave as it was stored.
    static QString letters(const QString& text) {
        // Compatibility normalisation turns a presentation form back into its base letters, a
        // lam-alef ligature into two. Spaces, digits and punctuation are dropped, so كريم حداد
        // becomes one run of eight letters and matches however the extractor spaced the words.
        // Both sides of a comparison must go through here.
        QString out;
        for (const QChar c : text.normalized(QString::NormalizationForm_KC))
            if (c.script() == QChar::Script_Arabic && c.isLetter()) out += c;
        return out;
    }
    // What is on screen is Arabic text and every widget lays out right to left.
    void expectArabicScreen(const char* where) {
        settleWidgets();
        const QStringList faults =
            untranslated(visibleTexts(root), QStringLiteral("ar"), QStringLiteral("fr"));
        EXPECT_TRUE(faults.isEmpty()) << where << ":\n" << faults.join(u'\n').toStdString();
        // findChildren goes down through the descendants but leaves out the root itself, whose
        // direction the test checks on its own. Hidden widgets are passed over, as they are not
        // part of the screen being checked.
        for (QWidget* w : root->findChildren<QWidget*>())
            if (w->isVisible()) {
                EXPECT_TRUE(w->isRightToLeft()) << where << " " << w->objectName().toStdString();
            }
    }
    // The printed file's fonts: each embedded, and the Arabic-capable face among them.
    void expectEmbeddedArabicFont(const QString& pdf) {
        // The empty list replaces the default -layout, which is an option of pdftotext.
        const QString fonts = poppler(QStringLiteral("pdffonts"), pdf, {});
        bool cairo = false;
        const QStringList lines = fonts.split(u'\n', Qt::SkipEmptyParts);
        // The first two lines are the column titles and the rule below them.
        for (qsizetype i = 2; i < lines.size(); ++i) {
            const QStringList cells = lines[i].split(u' ', Qt::SkipEmptyParts);
            if (cells.size() < 7) continue;
            // Counted from the end, because a type such as CID TrueType holds a space. A row ends
            // in emb, sub, uni and the two numbers of the object ID, so a row of nine cells has
            // emb at index 4.
            EXPECT_EQ(cells[cells.size() - 5], QStringLiteral("yes")) << lines[i].toStdString();
            // A subset font carries a tag before its name, as in ABCDEF+Cairo, hence contains.
            cairo = cairo || cells.front().contains(QStringLiteral("Cairo"));
        }
        EXPECT_TRUE(cairo) << fonts.toStdString();
    }
};

}  // namespace

// Journey 1's first steps in Arabic: mirrored screens in Arabic, and a customer with an Arabic
// name printed in the quote and the invoice in an embedded Arabic face.
TEST_F(ArabicStartJourney, TheFirstStepsInArabicRightToLeftAndPrintedInArabic) {
    seams.clock.set(QDateTime(QDate(2026, 5, 12), QTime(9, 30), Qt::LocalTime));
    // The language the device keeps, before the root is shown.
    Localization::instance().setLanguage(QStringLiteral("ar"));
    // A fatal assertion inside a helper such as openApp or click returns from that helper alone,
    // so the ASSERT lines in the test body are what end the test when a page does not come up.
    openApp();
    ASSERT_NE(waitFor(QStringLiteral("onboarding_page")), nullptr);
    EXPECT_EQ(root->layoutDirection(), Qt::RightToLeft);
    // Widgets without a direction of their own take the application's, new dialogs included, so it
    // is checked besides the root's.
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    expectArabicScreen("onboarding");

    click(QStringLiteral("profile_card_store"));
    click(QStringLiteral("regime_card_real"));
    click(QStringLiteral("main_button"));
    expectArabicScreen("account step");
    type(QStringLiteral("full_name_field"), QStringLiteral("أمينة بن علي"));
    type(QStringLiteral("company_name_field"), QStringLiteral("نسيج الأطلس"));
    tick(QStringLiteral("terms_check"));
    click(QStringLiteral("start_button"));
    ASSERT_TRUE(until([&] { return router().location().path() == "/dashboard"; }))
        << at().toStdString();
    EXPECT_EQ(context().context()->companyName, QStringLiteral("نسيج الأطلس"));
    expectArabicScreen("dashboard");

    // The product in two sizes.
    navigate(QStringLiteral("nav.products_services"));
    click(QStringLiteral("list-action-plist.add"));
    expectArabicScreen("product editor");
    type(QStringLiteral("productName"), QStringLiteral("قميص قطني"));
    auto* options = waitFor<QGroupBox>(QStringLiteral("product_options"));
    ASSERT_NE(options, nullptr);
    // A checkable group box answers Space when it has the focus. click() would press the middle of
    // the box, away from its title and tick mark. The fields inside stay disabled until the box is
    // ticked.
    options->setFocus();
    QTest::keyClick(options, Qt::Key_Space);
    settleWidgets();
    ASSERT_TRUE(options->isChecked());
    type(QStringLiteral("popt_option_name"), QStringLiteral("المقاس"));
    QTest::keyClick(find<QLineEdit>(QStringLiteral("popt_option_name")), Qt::Key_Return);
    settleWidgets();
    // The order matters: M becomes value 0 and L value 1, the indexes the next loop picks by.
    for (const char* size : {"M", "L"}) {
        type(QStringLiteral("popt_value_0"), QString::fromLatin1(size));
        click(QStringLiteral("popt_add_value_0"));
    }
    // Ten pieces of each size, M at 1,500 and L at 1,600; the different prices let the quote's
    // total show which size was taken.
    for (int value : {0, 1}) {
        click(QStringLiteral("product_choice_0_%1").arg(value));
        type(QStringLiteral("combination_quantity"), QStringLiteral("10"));
        type(QStringLiteral("combination_sell_price"),
             value == 0 ? QStringLiteral("1500") : QStringLiteral("1600"));
        click(QStringLiteral("combination_add"));
    }
    click(QStringLiteral("product_save"));
    ASSERT_TRUE(until([&] { return router().location().path() == "/products"; }))
        << at().toStdString();
    const auto catalogues = await(services->products.listProductCatalogs({}));
    ASSERT_EQ(catalogues.total(), 1);
    ASSERT_EQ(catalogues.items().first().products()->size(), 2);

    // The customer, with an Arabic name.
    navigate(QStringLiteral("nav.customers"), QStringLiteral("nav.sales"));
    click(QStringLiteral("list-action-partner.add"));
    ASSERT_NE(waitFor(QStringLiteral("add_partner_page")), nullptr);
    expectArabicScreen("partner form");
    tick(QStringLiteral("partner_is_company_no"));
    type(QStringLiteral("partner_first_name"), QStringLiteral("كريم"));
    type(QStringLiteral("partner_last_name"), QStringLiteral("حداد"));
    click(QStringLiteral("partner_more_details"));
    tick(QStringLiteral("partner_type_customer"));
    type(QStringLiteral("partner_city"), QStringLiteral("وهران"));
    // Chosen by the item's data, so the translated country name does not matter.
    choose(QStringLiteral("partner_country"), QStringLiteral("DZ"));
    click(QStringLiteral("partner_save"));
    ASSERT_TRUE(until([&] { return await(services->partners.listPartners(10)).total() == 1; }));
    const QString customer = QStringLiteral("كريم حداد");

    // The quote for two shirts, printed.
    navigate(QStringLiteral("nav.quotes"), QStringLiteral("nav.sales"));
    click(QStringLiteral("quote_new"));
    click(QStringLiteral("partner-choose"));
    auto* customers = waitFor<QListWidget>(QStringLiteral("customer_picker_list"));
    ASSERT_NE(customers, nullptr);
    ASSERT_TRUE(until([&] { return customers->count() == 1; }));
    // List items are not widgets and have no object name, so the click goes to the viewport, in
    // whose coordinates visualItemRect answers.
    QTest::mouseClick(customers->viewport(), Qt::LeftButton, {},
                      customers->visualItemRect(customers->item(0)).center());
    ASSERT_TRUE(until([&] { return textOf(QStringLiteral("partner-name")) == customer; }))
        << textOf(QStringLiteral("partner-name")).toStdString();
    click(QStringLiteral("add-row"));
    pickProduct(QStringLiteral("product-0"), QStringLiteral("قميص"));
    const qint64 catalogue = *catalogues.items().first().id();
    const qint64 medium = *catalogues.items().first().products()->first().id();
    // The box's name carries the catalogue's id, and its items hold product ids. The first product
    // is taken to be M, which the total of 1,500 then confirms.
    choose(QStringLiteral("variant-0-%1").arg(catalogue), medium);
    ASSERT_TRUE(until([&] { return textOf("summary-total").contains("1.500,00\u00A0DA"); }))
        << textOf("summary-total").toStdString();
    type(QStringLiteral("qty-0"), QStringLiteral("2"));
    ASSERT_TRUE(until([&] { return textOf("summary-total").contains("3.000,00\u00A0DA"); }))
        << textOf("summary-total").toStdString();
    expectArabicScreen("quote editor");
    click(QStringLiteral("action-print"));
    ASSERT_TRUE(until([&] { return seams.print.asked.size() == 1; }));
    const QString quotePdf = seams.print.lastPdf;
    EXPECT_TRUE(letters(printedText()).contains(letters(customer))) << printedText().toStdString();
    EXPECT_TRUE(letters(printedText()).contains(letters(QStringLiteral("قميص قطني"))))
        << printedText().toStdString();
    expectEmbeddedArabicFont(quotePdf);

    // Its order confirmed and invoiced; the invoice printed from the invoice list.
    click(QStringLiteral("action-quote-to-order"));
    ASSERT_TRUE(until([&] { return at().startsWith("/mydocuments/order_edit/"); }))
        << at().toStdString();
    click(QStringLiteral("action-confirm"));
    // One button carries the invoice through its steps and changes its caption each time. The new
    // caption is awaited before the next click, or that click could land on the step before.
    ASSERT_TRUE(until([&] { return textOf("action-invoice") == translate("doc.add_invoice"); }));
    click(QStringLiteral("action-invoice"));
    ASSERT_TRUE(
        until([&] { return textOf("action-invoice") == translate("doc.confirm_invoice"); }));
    click(QStringLiteral("action-invoice"));
    ASSERT_TRUE(until([&] { return textOf("action-invoice") == translate("doc.record_payment"); }));
    expectArabicScreen("order editor");
    navigate(QStringLiteral("nav.invoices"), QStringLiteral("nav.sales"));
    clickAction(QStringLiteral("print"), 0);
    // The count includes the quote's print, so 2 means that the invoice has arrived and lastPdf no
    // longer names the quote's file.
    ASSERT_TRUE(until([&] { return seams.print.asked.size() == 2; }));
    const QString invoiceText = printedText();
    EXPECT_TRUE(letters(invoiceText).contains(letters(customer))) << invoiceText.toStdString();
    EXPECT_TRUE(letters(invoiceText).contains(letters(QStringLiteral("نسيج الأطلس"))))
        << invoiceText.toStdString();
    expectEmbeddedArabicFont(seams.print.lastPdf);
}
