/*
 * Stores one name that looks like markup in a partner, a catalogue and a product, then opens a
 * list of pages and inspects the labels on show after each has settled. A label passes if it is
 * set to plain text or does not hold the name.
 */
#include "tests/apps/core/router/router_fixture.h"

#include <QApplication>
#include <QLabel>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Names that look like markup come from other devices and the marketplace.
const QString kMarkupName = QStringLiteral("<b>RELPROBE</b> <img src=\"/etc/passwd\">");

class MarkupNamesTest : public RouterFixture {
  protected:
    // Every label on show that holds the name must show it as it is; a label that renders
    // markup must not hold it.
    int walkLabels(const QString& page) {
        int holding = 0;
        // Covers the whole application, so labels in separate top-level windows are checked as
        // well.
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* label = qobject_cast<QLabel*>(widget);
            if (!label || !label->isVisible()) continue;
            // Looks for the bare word, so the name is found even when a page puts other text
            // around it.
            const bool holds = label->text().contains(QStringLiteral("RELPROBE"));
            if (holds) ++holding;
            // QLabel's default format, Qt::AutoText, fails here too, because it would detect the
            // tags and render them. An expectation rather than an assertion lets one walk report
            // several labels.
            EXPECT_TRUE(label->textFormat() == Qt::PlainText || !holds)
                << page.toStdString() << ": " << label->objectName().toStdString() << " "
                << label->text().toStdString();
        }
        return holding;
    }
};

TEST_F(MarkupNamesTest, NoPageRendersAStoredNameAsMarkup) {
    initializeCompany();
    await(
        db().execute("INSERT INTO \"Partner\" (\"PartnerType\", \"CompanyName\", \"FirstName\", "
                     "\"IsCompany\") VALUES ('customer', ?, ?, 1)",
                     kMarkupName, kMarkupName));
    // The id is kept because the product row below refers to its catalogue.
    const qint64 catalogue =
        await(db().insert("INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\", "
                          "\"UnitOfMesure\", \"WithoutOptions\", \"FeaturedInTill\") VALUES (?, "
                          "'storable', 'unit', 1, 1)",
                          kMarkupName));
    await(
        db().execute("INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", "
                     "\"Quantity\", \"ProductCatalog_ID\") VALUES (?, '1', '10', '5', ?)",
                     kMarkupName, catalogue));
    // Started after the inserts, so the pages find the rows when they first read.
    start();
    const QStringList pages{"/dashboard",
                            "/home",
                            "/partner",
                            "/products",
                            "/mydocuments/orders",
                            "/mydocuments/invoices",
                            "/financials/payments",
                            "/financials/accounting",
                            "/stock_transformations/list",
                            "/stock_transformations/adjustments",
                            "/coupons",
                            "/notifications",
                            "/setting/company"};
    for (const QString& page : pages) {
        // Adds the page to the message of a failure raised inside the loop.
        SCOPED_TRACE(page.toStdString());
        go(page);
        settleWidgets();
        walkLabels(page);
    }
}

}  // namespace
