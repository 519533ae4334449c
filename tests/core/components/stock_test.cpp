#include "core/components/dialogs/app_dialog.h"
#include "core/components/stock/stock_widgets.h"
#include "core/components/stock/variant_stock_grid.h"
#include "tests/core/components/component_support.h"
#include "tests/support/model_values.h"

#include <QPushButton>

using namespace kordavel;
using kordavel::test::ComponentTest;
using kordavel::test::d;

namespace {

// A variant with its option values as "Name=value" texts.
ProductModel variant(std::optional<qint64> id, QStringList values, const char* onHand,
                     const char* reserved = "0", const char* expected = "0",
                     std::optional<QString> description = std::nullopt) {
    QList<ProductOptionValue> options;
    for (const QString& v : values)
        options.append(ProductOptionValue(v.section(u'=', 0, 0), v.section(u'=', 1)));
    return ProductModel({.id = id,
                         .description = std::move(description),
                         .optionsValues = options,
                         .quantity = d(onHand),
                         .reservedQuantity = d(reserved),
                         .previewQuantity = d(expected)});
}

QString sum(const QList<QPair<QString, Decimal>>& totals) {
    QStringList parts;
    for (const auto& [value, total] : totals) parts << value + u'=' + total.toString();
    return parts.join(u',');
}

TEST(VariantStockGrid, LaysVariantsOutByTheirOptionValues) {
    // Colour and Size: Red/S, Red/M, Blue/S.
    const VariantStockGrid two = VariantStockGrid::of({variant(1, {"Colour=Red", "Size=S"}, "4"),
                                                       variant(2, {"Colour=Red", "Size=M"}, "2.5"),
                                                       variant(3, {"Colour=Blue", "Size=S"}, "1")});
    EXPECT_EQ(two.optionNames(), QStringList({"Colour", "Size"}));
    EXPECT_EQ(two.columnOption(), "Size");
    EXPECT_EQ(two.rows(), QStringList({"Red", "Blue"}));
    EXPECT_EQ(two.columns(), QStringList({"S", "M"}));
    EXPECT_FALSE(two.at("Blue", "M").has_value());
    EXPECT_EQ(two.rowTotal("Red"), d("6.5"));
    EXPECT_EQ(two.columnTotal("S"), d("5"));
    EXPECT_EQ(two.columnTotal("M"), d("2.5"));
    EXPECT_EQ(two.total(), d("7.5"));

    // One option: one row with the empty key.
    const VariantStockGrid one = VariantStockGrid::of(
        {variant(1, {"Size=S"}, "1"), variant(2, {"Size=M"}, "2"), variant(3, {"Size=L"}, "3")});
    EXPECT_EQ(one.rows(), QStringList({""}));
    EXPECT_EQ(one.columns(), QStringList({"S", "M", "L"}));
    EXPECT_TRUE(one.rowOptions().isEmpty());

    // Three options: rows joined by " · ", a variant lacking a row option gets an empty part,
    // one lacking the column option is left out though its names count, a later duplicate wins.
    const VariantStockGrid three = VariantStockGrid::of({
        variant(1, {"Colour=Red", "Material=Cotton", "Size=S"}, "2"),
        variant(2, {"Colour=Red", "Material=Linen", "Size=M"}, "3"),
        variant(3, {"Colour=Blue", "Material=Cotton", "Size=S"}, "5"),
        variant(4, {"Colour=Blue", "Size=M"}, "7"),
        variant(5, {"Colour=Green", "Material=Silk"}, "9"),
        variant(6, {"Colour=Red", "Material=Cotton", "Size=S"}, "11"),
    });
    EXPECT_EQ(three.optionNames(), QStringList({"Colour", "Material", "Size"}));
    EXPECT_EQ(three.rows(),
              QStringList({"Red · Cotton", "Red · Linen", "Blue · Cotton", "Blue · "}));
    EXPECT_EQ(three.at("Red · Cotton", "S")->id(), 6);
    EXPECT_EQ(three.cellCount(), 4);
    EXPECT_EQ(three.total(), d("26"));
    EXPECT_EQ(sum(three.totalsFor("Colour")), "Red=14,Blue=12");
    EXPECT_EQ(sum(three.totalsFor("Material")), "Cotton=16,Linen=3");

    // Empty values and no values: no grid.
    EXPECT_TRUE(
        VariantStockGrid::of({variant(1, {"Colour="}, "1"), variant(2, {}, "2")}).isEmpty());
    EXPECT_TRUE(VariantStockGrid::of({}).isEmpty());
}

using StockWidgetsTest = ComponentTest;

// The cells fit their texts: a label painted last time showed its whole text.
void expectNothingCut(QWidget* matrix) {
    for (ElidedLabel* label : matrix->findChildren<ElidedLabel*>())
        EXPECT_FALSE(label->isElided()) << label->text().toStdString();
}

TEST_F(StockWidgetsTest, TheBadgeFollowsTheStockLevelOfTheQuantity) {
    struct Case {
        const char* quantity;
        StockStatus status;
        const char* text;
        QColor colour;
    };
    const Case cases[] = {{"5.01", StockStatus::inStock, "En stock", QColor(0x4C, 0xAF, 0x50)},
                          {"5", StockStatus::lowStock, "Stock faible", QColor(0xFF, 0x98, 0x00)},
                          {"0.5", StockStatus::lowStock, "Stock faible", QColor(0xFF, 0x98, 0x00)},
                          {"0", StockStatus::outOfStock, "En rupture", QColor(0xF4, 0x43, 0x36)},
                          {"-2", StockStatus::outOfStock, "En rupture", QColor(0xF4, 0x43, 0x36)}};
    for (const Case& c : cases) {
        StockStatusBadge badge(stockStatusForQuantity(d(c.quantity)));
        EXPECT_EQ(badge.status(), c.status) << c.quantity;
        EXPECT_EQ(badge.text(), QString::fromUtf8(c.text)) << c.quantity;
        EXPECT_EQ(badge.textColour(), c.colour) << c.quantity;
        EXPECT_EQ(badge.outlineColour(), c.colour) << c.quantity;
        EXPECT_EQ(badge.fillColour().alpha(), 31) << c.quantity;  // 12 %
    }
}

TEST_F(StockWidgetsTest, TheMatrixMarksMissingCombinationsAndAddsTheTotals) {
    int tapped = 0;
    VariantStockMatrix matrix({variant(1, {"Colour=Red", "Size=S"}, "6", "2", "3"),
                               variant(std::nullopt, {"Colour=Red", "Size=M"}, "5"),
                               variant(3, {"Colour=Blue", "Size=S"}, "0")},
                              [&](const ProductModel&) -> QCoro::Task<void> {
                                  ++tapped;
                                  co_return;
                              });
    matrix.resize(600, 300);
    matrix.show();
    auto* corner = matrix.findChild<QWidget*>(QStringLiteral("matrix_corner"));
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->findChild<ElidedLabel*>()->text(), QStringLiteral("Colour \\ Size"));
    QWidget* empty = matrix.findChild<QWidget*>(QStringLiteral("variant_cell_empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->property("row").toString(), "Blue");
    EXPECT_EQ(empty->property("column").toString(), "M");
    EXPECT_EQ(empty->toolTip(), QStringLiteral("Combinaison non créée"));
    EXPECT_EQ(empty->findChild<ElidedLabel*>()->text(), QStringLiteral("—"));

    QList<QWidget*> cells = matrix.findChildren<QWidget*>(QStringLiteral("variant_cell"));
    ASSERT_EQ(cells.size(), 3);
    QWidget* redS = cells.at(0);
    QStringList lines;
    for (ElidedLabel* l : redS->findChildren<ElidedLabel*>()) lines << l->text();
    EXPECT_EQ(lines, QStringList({"6", "2 réservé(s)", "3 attendu(s)"}));
    EXPECT_EQ(redS->findChildren<ElidedLabel*>().first()->colour(), AppColors::success());
    EXPECT_EQ(cells.at(1)->findChildren<ElidedLabel*>().first()->colour(), AppColors::warning());
    EXPECT_EQ(cells.at(2)->findChildren<ElidedLabel*>().first()->colour(), AppColors::danger());

    // Totals: a row option exists, so a totals row and a grand total; one row option, no lines.
    EXPECT_EQ(matrix.findChildren<QWidget*>(QStringLiteral("matrix_column_total")).size(), 2);
    EXPECT_EQ(matrix.findChild<QWidget*>(QStringLiteral("matrix_grand_total"))
                  ->findChild<ElidedLabel*>()
                  ->text(),
              "11");
    EXPECT_TRUE(
        matrix.findChildren<ElidedLabel*>(QStringLiteral("matrix_option_totals")).isEmpty());

    // Only a stored variant answers a tap.
    QTest::mouseClick(redS, Qt::LeftButton);
    QTest::mouseClick(cells.at(1), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tapped == 1; }, 2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(tapped, 1);
    grab(&matrix, QStringLiteral("variant_matrix"));
    expectNothingCut(&matrix);
}

TEST_F(StockWidgetsTest, AMatrixWithOneOptionHasOnHandRowsAndThreeOptionsAddPerOptionLines) {
    VariantStockMatrix single(
        {variant(1, {"Size=S"}, "1"), variant(2, {"Size=M"}, "2"), variant(3, {"Size=L"}, "3")});
    EXPECT_EQ(single.findChild<QWidget*>(QStringLiteral("matrix_row_label"))
                  ->findChild<ElidedLabel*>()
                  ->text(),
              QStringLiteral("En stock"));
    EXPECT_EQ(single.findChild<QWidget*>(QStringLiteral("matrix_corner"))
                  ->findChild<ElidedLabel*>()
                  ->text(),
              QStringLiteral("Size"));
    EXPECT_EQ(single.findChild<QWidget*>(QStringLiteral("matrix_grand_total")), nullptr);

    VariantStockMatrix three({variant(1, {"Colour=Red", "Material=Cotton", "Size=S"}, "2"),
                              variant(2, {"Colour=Blue", "Material=Linen", "Size=M"}, "3")});
    EXPECT_EQ(three.findChild<QWidget*>(QStringLiteral("matrix_corner"))
                  ->findChild<ElidedLabel*>()
                  ->text(),
              QStringLiteral("Colour · Material \\ Size"));
    QStringList lines;
    for (ElidedLabel* l : three.findChildren<ElidedLabel*>(QStringLiteral("matrix_option_totals")))
        lines << l->text();
    EXPECT_EQ(lines, QStringList({"Colour: Red 2 · Blue 3", "Material: Cotton 2 · Linen 3"}));

    VariantStockMatrix none({variant(1, {}, "4")});
    EXPECT_TRUE(none.isHidden());
}

TEST_F(StockWidgetsTest, TheCatalogueCellOpensTheVariantsOnlyForACatalogueWithVariants) {
    CatalogStockCell service(ProductCatalogModel(
        {.name = QStringLiteral("Livraison"), .productType = ProductType::service}));
    EXPECT_EQ(service.findChild<Pill*>(QStringLiteral("stock_service_pill"))->text(),
              QStringLiteral("Service"));
    EXPECT_FALSE(service.opensVariants());
    EXPECT_TRUE(service.toolTip().isEmpty());
    EXPECT_EQ(service.showVariants(), nullptr);

    CatalogStockCell single(
        ProductCatalogModel({.name = QStringLiteral("Huile"),
                             .withoutOptions = false,
                             .products = QList<ProductModel>{variant(1, {}, "12")}}));
    EXPECT_FALSE(single.opensVariants());
    EXPECT_EQ(single.findChild<QWidget*>(QStringLiteral("stock_variants_icon")), nullptr);
    EXPECT_EQ(single.findChild<ElidedLabel*>(QStringLiteral("stock_total"))->text(), "12");

    // Variants without option values: the tooltip lists them and the dialog shows a list.
    QWidget page;
    auto* cell = new CatalogStockCell(
        ProductCatalogModel({.name = QStringLiteral("Savon"),
                             .withoutOptions = false,
                             .products = QList<ProductModel>{variant(7, {}, "3", "1", "0",
                                                                     QStringLiteral("Lavande")),
                                                             variant(8, {}, "0", "0", "4")}}),
        &page);
    page.resize(300, 60);
    page.show();
    ASSERT_TRUE(cell->opensVariants());
    EXPECT_EQ(cell->toolTip(),
              QStringLiteral("Stock par variante\nLavande: 3  (+1 réservé(s))\n: 0"));
    QTest::mouseClick(cell, Qt::LeftButton);
    auto* dialog = openDialog<AppDialog>(QStringLiteral("variant_stock_dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Savon — Stock par variante"));
    QStringList labels;
    for (ElidedLabel* l : dialog->findChildren<ElidedLabel*>(QStringLiteral("variant_line_label")))
        labels << l->text();
    EXPECT_EQ(labels, QStringList({"Lavande", "#8"}));
    EXPECT_EQ(dialog->findChild<VariantStockMatrix*>(), nullptr);
    EXPECT_TRUE(test::rawKeys(dialog).isEmpty()) << test::rawKeys(dialog).join(", ").toStdString();
    grab(dialog, QStringLiteral("variant_list_dialog"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(openDialog<AppDialog>(QStringLiteral("variant_stock_dialog")), nullptr);

    // With option values the dialog shows the matrix.
    auto* sized = new CatalogStockCell(
        ProductCatalogModel({.name = QStringLiteral("T-shirt"),
                             .withoutOptions = false,
                             .products = QList<ProductModel>{variant(1, {"Size=S"}, "2"),
                                                             variant(2, {"Size=M"}, "0")}}),
        &page);
    sized->setFocus();
    QTest::keyClick(sized, Qt::Key_Return);
    dialog = openDialog<AppDialog>(QStringLiteral("variant_stock_dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->findChild<VariantStockMatrix*>(), nullptr);
    grab(dialog, QStringLiteral("variant_matrix_dialog"));
    expectNothingCut(dialog->findChild<VariantStockMatrix*>());
    EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("matrix_total_header"))
                  ->findChild<ElidedLabel*>()
                  ->text(),
              QStringLiteral("Total"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("variant_stock_close")),
                      Qt::LeftButton);
}

}  // namespace
