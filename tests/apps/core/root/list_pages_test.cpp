// The list pages as a user reads them in the window, beside the side bar: what each cell shows
// whole, which column gives way, and the room the header keeps from the page's edges, left to
// right and right to left.
#include "core/models/business/product_catalog_model.h"
#include "core/models/partner/address_model.h"
#include "core/models/partner/partner_model.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/product/product_service.h"
#include "core/services/management/resources/resources_service.h"
#include "tests/apps/core/root/shell_fixture.h"
#include "tests/support/sales_rows.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStyleOptionViewItem>
#include <QTableView>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// The width a cell needs to show its whole content (tick, picture, text and the room around
// them), as the table's own delegate measures it.
int wholeWidth(QTableView* table, const QModelIndex& index) {
    QStyleOptionViewItem option;
    option.initFrom(table);
    option.font = table->font();
    option.widget = table;
    const int icon = table->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, table);
    option.decorationSize = table->iconSize().isValid() ? table->iconSize() : QSize(icon, icon);
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.locale = table->locale();
    return table->itemDelegateForIndex(index)->sizeHint(option, index).width();
}

bool shownWhole(QTableView* table, int row, int column) {
    const QModelIndex index = table->model()->index(row, column);
    return wholeWidth(table, index) <= table->visualRect(index).width();
}

int columnOf(QTableView* table, const QString& title) {
    for (int c = 0; c < table->model()->columnCount(); ++c)
        if (table->model()->headerData(c, Qt::Horizontal).toString() == title) return c;
    return -1;
}

class ListPagesTest : public ShellFixture {
  protected:
    void TearDown() override {
        switchLanguage(QStringLiteral("fr"));
        ShellFixture::TearDown();
    }
    QTableView* table() {
        QTableView* found = nullptr;
        waitFor([&] {
            for (QTableView* t : window->findChildren<QTableView*>())
                if (t->isVisible() && t->model() && t->model()->rowCount() > 0) found = t;
            return found != nullptr;
        });
        settleWidgets();
        return found;
    }
    // The rectangle of a widget in the window's coordinates.
    QRect inWindow(const QWidget* widget) const {
        return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    }
};

}  // namespace

// A product of several prices and its stock read whole at 1400 by 900, where the user met
// "à partir de 1500.00 …" and "0 réser…".
TEST_F(ListPagesTest, TheProductListShowsItsPricesAndStockWhole) {
    QList<ProductModel> variants;
    for (const int price : {1500, 1650}) {
        ProductModel::Fields v{.description = QStringLiteral("T-shirt coton"),
                               .sellPrice = Decimal(price),
                               .quantity = Decimal(0)};
        v.optionsValues = QList<ProductOptionValue>{
            {QStringLiteral("taille"), price == 1500 ? QStringLiteral("S") : QStringLiteral("M")}};
        variants.append(ProductModel(v));
    }
    await(services->products.addProductCatalog(
        ProductCatalogModel({.name = QStringLiteral("T-shirt coton"),
                             .description = QStringLiteral("Coton peigné, col rond"),
                             .productType = ProductType::storable,
                             .withoutOptions = false,
                             .products = variants})));
    start(1400);
    window->resize(1400, 900);
    settleWidgets();
    ASSERT_EQ(go("/products"), "/products");
    QTableView* list = table();
    ASSERT_NE(list, nullptr);
    const int price = columnOf(list, translate("col.price"));
    const int stock = columnOf(list, translate("col.stock"));
    ASSERT_GE(price, 0);
    ASSERT_GE(stock, 0);
    EXPECT_TRUE(
        list->model()->index(0, price).data().toString().startsWith(translate("col.price_from")));
    EXPECT_TRUE(shownWhole(list, 0, price))
        << list->model()->index(0, price).data().toString().toStdString() << " in "
        << list->columnWidth(price) << " px";
    EXPECT_TRUE(shownWhole(list, 0, stock))
        << list->model()->index(0, stock).data().toString().toStdString() << " in "
        << list->columnWidth(stock) << " px";
    // Nothing runs past the window's edge.
    EXPECT_LE(inWindow(list->viewport()).right(), window->width());
}

// Beside an address longer than its column, the partner's name is read whole: the address is
// the one cut, in both directions.
TEST_F(ListPagesTest, ThePartnerListCutsALongAddressNotTheName) {
    const qint64 address = await(services->resources.addAddress(
        AddressModel({.address1 = QStringLiteral("45 logements, bâtiment C, porte 12, cité des "
                                                 "frères Abbas, route nationale 5"),
                      .city = QStringLiteral("Bordj El Kiffan")})));
    await(services->partners.addPartner(
        PartnerModel({.partnerType = QList<PartnerType>{PartnerType::customer},
                      .companyName = QStringLiteral("Établissements Benali et Fils"),
                      .phoneNumber = QStringLiteral("0555 12 34 56"),
                      .defaultAddressID = address,
                      .addressesIDs = QList<qint64>{address},
                      .isCompany = true})));
    start(1280);
    for (const char* language : {"fr", "ar"}) {
        SCOPED_TRACE(language);
        switchLanguage(QString::fromLatin1(language));
        ASSERT_EQ(go("/partner"), "/partner");
        QTableView* list = table();
        ASSERT_NE(list, nullptr);
        const int name = columnOf(list, translate("col.name"));
        const int place = columnOf(list, translate("col.address"));
        ASSERT_GE(name, 0);
        ASSERT_GE(place, 0);
        EXPECT_TRUE(shownWhole(list, 0, name))
            << list->model()->index(0, name).data().toString().toStdString() << " in "
            << list->columnWidth(name) << " px";
        EXPECT_FALSE(shownWhole(list, 0, place)) << "the address gives way";
        // Right to left, the address keeps its own order ("12 rue…", not "rue… 12").
        const QString address = list->model()->index(0, place).data().toString();
        EXPECT_EQ(address.startsWith(QChar(0x2068)), QString::fromLatin1(language) == "ar")
            << address.toStdString();
        const QString phone =
            list->model()->index(0, columnOf(list, translate("col.phone"))).data().toString();
        EXPECT_EQ(phone.startsWith(QChar(0x2068)), QString::fromLatin1(language) == "ar")
            << phone.toStdString();
    }
}

// The order list's title, type switch, new order and bulk buttons keep the page's margin from
// both edges, at the default window and at a phone's width, left to right and right to left.
TEST_F(ListPagesTest, TheOrderListHeaderKeepsThePagesMarginOnBothSides) {
    SalesRows rows(db());
    rows.order({.ref = QStringLiteral("CMD/1/2026")});
    constexpr int kMargin = 16;
    for (const int width : {1280, 400}) {
        start(width);
        for (const char* language : {"fr", "ar"}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2")
                             .arg(QString::fromLatin1(language))
                             .arg(width)
                             .toStdString());
            switchLanguage(QString::fromLatin1(language));
            ASSERT_EQ(go("/mydocuments/ventes"), "/mydocuments/ventes");
            const char* pageName = width <= 480 ? "order_list_mobile" : "order_list_desktop";
            QWidget* page = shown<QWidget>(window, QString::fromLatin1(pageName));
            ASSERT_NE(page, nullptr);
            const QRect area = inWindow(page);
            QList<QWidget*> header;
            for (const char* name :
                 {"list_page_title", "order_type_sell", "order_type_buy", "list-action-cmdlist.add",
                  "list-action-doclist.orders_bulk", "list-more-actions"})
                if (QWidget* w = shown<QWidget>(page, QString::fromLatin1(name))) header << w;
            ASSERT_GE(header.size(), 5) << "title, switch, new order and the further actions";
            for (QWidget* w : header) {
                const QRect r = inWindow(w);
                EXPECT_GE(r.left(), area.left() + kMargin) << w->objectName().toStdString();
                EXPECT_LE(r.right(), area.right() - kMargin) << w->objectName().toStdString();
            }
            // The switch starts the line on the reading side.
            const QRect sell = inWindow(shown<QWidget>(page, "order_type_sell"));
            if (QString::fromLatin1(language) == QLatin1String("ar"))
                EXPECT_EQ(sell.right(), area.right() - kMargin);
            else
                EXPECT_EQ(sell.left(), area.left() + kMargin);
        }
        delete window.data();
        delete router.data();
    }
}
