/*
 * Drives the product screens through the router, the services and a database: a test stores
 * catalogues, opens a path, acts by mouse and keyboard on widgets found by object name, then reads
 * back widgets, provider state or stored rows. Loads and saves finish on a later turn of the event
 * loop, so their results are awaited with until. Picking a file and printing go through seams that
 * stand in for the system's own and record what was asked. Data that the first load must see is
 * stored before the page is opened. Some tests build a single widget or sheet without the router.
 */
#include "apps/core/product/editor/product_editor_page.h"
#include "apps/core/product/editor/product_weight_field.h"
#include "apps/core/product/editor/tamsira_attributes_section.h"
#include "apps/core/product/editor/tamsira_category_picker.h"
#include "apps/core/product/list/product_list_page.h"
#include "apps/core/product/quick/quick_product_sheet.h"
#include "apps/core/product/state/product_provider.h"
#include "core/components/basics/text_views.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/list/list_controller.h"
#include "core/components/list/list_page.h"
#include "core/components/responsive/device_size.h"
#include "core/components/theme/tone.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/enums/enum_support.h"
#include "core/services/management/product/product_service.h"
#include "core/services/management/tax_service/tax_service.h"
#include "tests/apps/core/router/router_fixture.h"
#include "tests/support/model_values.h"
#include "tests/support/row_actions.h"
#include "tests/support/sales_rows.h"
#include "tests/support/sort_headers.h"
#include "tests/support/test_images.h"
#include "tests/support/unlabelled_inputs.h"
#include "tests/support/visible_texts.h"
#include "tests/support/widget_lookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace kordavel::test {
namespace {

// Adds to the router fixture what the product tests share: storing a catalogue, finding and
// pressing visible widgets by name, and reaching the provider that the running screens use.
class ProductScreensTest : public RouterFixture {
  protected:
    ProductService& products() { return services->products; }

    // The number of prices decides the shape of the catalogue: none gives a catalogue without
    // variants, one gives a simple product, several give a product with options. The caller's
    // other fields are kept, but name, products and withoutOptions are overwritten.
    qint64 storeCatalogue(const QString& name, QList<Decimal> prices,
                          ProductCatalogModel::Fields f = {}) {
        QList<ProductModel> variants;
        int n = 0;
        for (const Decimal& price : prices) {
            ProductModel::Fields v{.description = name};
            // Variants need distinct option values once there are several, so they are numbered:
            // two prices give "taille" 1 and "taille" 2.
            if (prices.size() > 1)
                v.optionsValues =
                    QList<ProductOptionValue>{{QStringLiteral("taille"), QString::number(++n)}};
            v.sellPrice = price;
            variants.append(ProductModel(v));
        }
        f.name = name;
        f.products = variants;
        f.withoutOptions = prices.size() <= 1;
        return await(products().addProductCatalog(ProductCatalogModel(f)));
    }
    template <typename Condition>
    bool until(Condition condition, int ms = 3000) {
        // The condition is tried again while the event loop runs, so it may look widgets up anew
        // at each attempt; pointers to widgets that a reload replaces are best fetched inside it.
        return waitUntil(condition, ms);
    }
    template <typename T = QWidget>
    T* find(const QString& name) {
        // Top-level windows are searched one by one because a dialog is a window of its own and
        // not a child of the main one. Hidden windows are skipped, so a null result also means
        // "not on screen", and tests use it that way.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            // The window itself can be the one looked for, as with the category dialog. When its
            // name fits but its type does not, the search goes on among its children.
            if (top->objectName() == name)
                if (auto* t = qobject_cast<T*>(top)) return t;
            if (T* w = shown<T>(top, name)) return w;
        }
        return nullptr;
    }
    void click(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        // A failed assertion ends this helper only and not the test that called it, so the object
        // name is put in the message to tell which press went wrong.
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settleWidgets();
    }
    std::optional<ShownRowAction> rowAction(const QString& id, int row) {
        // The action is looked up afresh for a row and is empty while that row is not drawn. Tests
        // therefore also use it to wait until the list has shown a given row.
        return shownRowAction(window, id, row);
    }
    void clickAction(const QString& id, int row) {
        const std::optional<ShownRowAction> action = rowAction(id, row);
        ASSERT_TRUE(action) << id.toStdString() << ' ' << row;
        action->click();
        settleWidgets();
    }
    // Usable only after start(), when the router exists and holds the provider, since the result
    // is dereferenced at once.
    ProductProvider& provider() { return *router->findChild<ProductProvider*>(); }
};

// The price column depends on the number of variants: one shows its price, several show "from"
// with the lowest (150 out of 150 and 200), none leaves the cell empty.
TEST_F(ProductScreensTest, TheListShowsPricesAndStockAndSelectAllActsOnWhatItShows) {
    storeCatalogue(QStringLiteral("Lait"), {Decimal(150)});
    storeCatalogue(QStringLiteral("T-shirt"), {Decimal(150), Decimal(200)});
    storeCatalogue(QStringLiteral("Vide"), {});
    initializeCompany();
    start();
    go(QStringLiteral("/products"));
    ASSERT_TRUE(until([&] {
        return window->findChild<QTableView*>() &&
               window->findChild<QTableView*>()->model()->rowCount() == 3;
    }));
    QAbstractItemModel* model = window->findChild<QTableView*>()->model();
    // The amount and its currency are joined by a no-break space; an ordinary space in the
    // expected text would not compare equal.
    EXPECT_EQ(model->index(0, 3).data().toString(), QStringLiteral("150,00\u00A0DA"));
    EXPECT_EQ(model->index(1, 3).data().toString(),
              translate(QStringLiteral("col.price_from")) + QStringLiteral(" 150,00\u00A0DA"));
    EXPECT_EQ(model->index(2, 3).data().toString(), QString());
    const QStringList faults =
        untranslated(visibleTexts(window.data()), QStringLiteral("fr"), QStringLiteral("en"));
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u',').toStdString();

    // QR labels: nothing selected is refused; a selection goes to the print seam.
    click(QStringLiteral("list-action-plist.print_qr"));
    EXPECT_TRUE(seams.print.asked.isEmpty());
    // Ticking goes through the model's check state in the first column, and the provider's
    // selection must follow it before the action is pressed again.
    model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    ASSERT_EQ(provider().state().productCatalogSelectedList.size(), 1);
    click(QStringLiteral("list-action-plist.print_qr"));
    // The labels are made after the press, so the test waits for the print request before it looks
    // at the file's name and size.
    ASSERT_TRUE(until([&] { return !seams.print.asked.isEmpty(); }));
    EXPECT_EQ(seams.print.asked.first(), QStringLiteral("product_qr_codes.pdf"));
    EXPECT_TRUE(QFileInfo(seams.print.lastPdf).size() > 0);
}

// Every header that shows a sort arrow sorts by its own column, both ways, through the
// service's keys.
TEST_F(ProductScreensTest, EverySortableHeaderSortsByItsColumn) {
    // Names and descriptions are chosen to give different orders: by name Lait, Pain, Sucre; by
    // description Pain (a), Sucre (b), Lait (c). A header tied to the wrong one of the two would
    // show.
    storeCatalogue(QStringLiteral("Lait"), {Decimal(150)}, {.description = QStringLiteral("c")});
    storeCatalogue(QStringLiteral("Pain"), {Decimal(20)}, {.description = QStringLiteral("a")});
    storeCatalogue(QStringLiteral("Sucre"), {Decimal(90)}, {.description = QStringLiteral("b")});
    initializeCompany();
    start();
    go(QStringLiteral("/products"));
    ASSERT_TRUE(until([&] {
        return window->findChild<QTableView*>() &&
               window->findChild<QTableView*>()->model()->rowCount() == 3;
    }));
    auto* holder = router->findChild<ProductListHolder*>();
    ASSERT_NE(holder, nullptr);
    auto* table = window->findChild<QTableView*>();
    // The shared check receives the sort keys the service accepts, the expected rising order for
    // two of them, a way to read the names shown and a way to wait for the reload that follows a
    // press.
    expectEverySortableHeaderSorts(
        table, holder->list(), ProductService::catalogSortKeys(),
        {{"name", {"Lait", "Pain", "Sucre"}}, {"description", {"Pain", "Sucre", "Lait"}}},
        [table] {
            // The names are read from the first column in the order of the rows, so the result is
            // the order the user sees.
            QStringList names;
            for (int row = 0; row < table->model()->rowCount(); ++row)
                names << table->model()->index(row, 0).data().toString();
            return names;
        },
        [&] { return until([&] { return !holder->loadState().loading; }); });
}

// A list read that fails says why and offers a retry rather than spinning; the retry lists.
TEST_F(ProductScreensTest, AFailedListReadShowsItsErrorAndTheRetryLists) {
    storeCatalogue(QStringLiteral("Lait"), {Decimal(150)});
    initializeCompany();
    // Renaming the table makes the read fail with a genuine database error. It has to happen
    // before the page opens, since that is when the first read runs; renaming it back keeps the
    // stored row for the retry.
    await(db().execute("ALTER TABLE \"ProductCatalog\" RENAME TO \"ProductCatalog_gone\""));
    start();
    go(QStringLiteral("/products"));
    ASSERT_TRUE(until([&] { return find<QLabel>(QStringLiteral("product_list_error")); }));
    EXPECT_FALSE(find<QLabel>(QStringLiteral("product_list_error"))->text().isEmpty());
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("product_list_retry")));

    await(db().execute("ALTER TABLE \"ProductCatalog_gone\" RENAME TO \"ProductCatalog\""));
    click(QStringLiteral("product_list_retry"));
    ASSERT_TRUE(until([&] {
        return window->findChild<QTableView*>() &&
               window->findChild<QTableView*>()->model()->rowCount() == 1;
    }));
    // The error must leave the screen once the rows are there, not stay beside them.
    EXPECT_EQ(find<QLabel>(QStringLiteral("product_list_error")), nullptr);
}

// Follows both ways a deletion can go. The catalogue on an order is refused with a dialog that
// names its holders and stays stored; the free one is asked about first and deleted after the
// confirmation.
TEST_F(ProductScreensTest,
       DeletingAskedOfACatalogueInUseIsRefusedAndAFreeOneIsDeletedAfterConfirming) {
    SalesRows rows(db());
    const qint64 used = storeCatalogue(QStringLiteral("Utilisé"), {Decimal(10)});
    const qint64 free = storeCatalogue(QStringLiteral("Libre"), {Decimal(10)});
    rows.orderLine(rows.order({}),
                   *await(products().listProductsByCatalogId(1, used)).items().first().id(),
                   QStringLiteral("10"));
    initializeCompany();
    start();
    go(QStringLiteral("/products"));
    // Waiting for the action of row 1 makes sure that both rows are drawn. Row 0 is the catalogue
    // stored first, the one in use.
    ASSERT_TRUE(until([&] { return rowAction(QStringLiteral("delete"), 1).has_value(); }));
    // The refusal names what holds the product: here an order and a coupon.
    await(db().execute(
        QStringLiteral(
            "INSERT INTO \"Coupon\" (\"Name\", \"Percent\", \"CreatedAt\", \"ProductCatalog_IDs\") "
            "VALUES ('c', '10', '2025-01-01T00:00:00.000Z', ?)"),
        QString::number(used)));
    // The coupon was inserted after the list was drawn, yet the message must name it: the holders
    // are looked up when the action is pressed, not taken from the list.
    clickAction(QStringLiteral("delete"), 0);
    ASSERT_TRUE(until([&] { return find(QStringLiteral("product_linked_cancel")) != nullptr; }));
    auto* refusal = find<ElidedLabel>(QStringLiteral("error_dialog_message"));
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(
        refusal->text(),
        translate(QStringLiteral("product.held_cannot_delete"),
                  {{QStringLiteral("holders"), QStringLiteral("des commandes, des coupons")}}));
    click(QStringLiteral("product_linked_cancel"));
    EXPECT_TRUE(await(products().getProductCatalog(used)));

    clickAction(QStringLiteral("delete"), 1);
    ASSERT_TRUE(
        until([&] { return find<QLabel>(QStringLiteral("product_delete_text")) != nullptr; }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("product_delete_text"))->text(),
              translate(QStringLiteral("plist.confirm_delete_one")));
    // The key is sent to the window that holds the text, so the dialog is confirmed by its answer
    // to Return and not by a press on a named button.
    QTest::keyClick(find<QLabel>(QStringLiteral("product_delete_text"))->window(), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return !await(products().getProductCatalog(free)); }));
    // The row leaves the table after the database has changed, so the two are awaited one after
    // the other.
    ASSERT_TRUE(until([&] { return window->findChild<QTableView*>()->model()->rowCount() == 1; }));
}

// A rename from the list's editor reaches the variants named after the catalogue in the same
// save; a variant that carries a name of its own keeps it.
TEST_F(ProductScreensTest, ARenameFromTheListRenamesTheVariantsNamedAfterTheCatalogue) {
    const qint64 bread = storeCatalogue(QStringLiteral("Pain"), {Decimal(30)});
    const qint64 shirt = storeCatalogue(QStringLiteral("Chemise"), {Decimal(900), Decimal(950)});
    const ProductModel own = await(products().listProductsByCatalogId(10, shirt)).items().last();
    // "Chemise brodée" begins with the catalogue's name without being equal to it. It must survive
    // the rename, so the comparison has to be on the whole name and not on its beginning.
    await(db().execute("UPDATE \"Product\" SET \"Description\" = ? WHERE \"ID\" = ?",
                       QStringLiteral("Chemise brodée"), *own.id()));
    initializeCompany();
    start();
    go(QStringLiteral("/products"));
    // A catalogue, the name typed into the editor, and the descriptions its variants must have
    // after the save, in the order of their ids.
    struct Case {
        qint64 catalogue;
        QString renamed;
        QStringList variants;
    };
    const QList<Case> cases = {
        {bread, QStringLiteral("Pain baguette"), {QStringLiteral("Pain baguette")}},
        {shirt,
         QStringLiteral("Chemise lin"),
         {QStringLiteral("Chemise lin"), QStringLiteral("Chemise brodée")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renamed.toStdString());
        QAbstractItemModel* model = nullptr;
        ASSERT_TRUE(until([&] {
            auto* table = window->findChild<QTableView*>();
            // The table is looked up again at each attempt, because coming back to the list may
            // have built a new one.
            model = table ? table->model() : nullptr;
            return model && model->rowCount() == 2 && rowAction(QStringLiteral("edit"), 0);
        }));
        int row = -1;
        const QString before = await(products().getProductCatalog(c.catalogue))->name().value();
        // The row is found by the current name in whichever column shows it, so the test does not
        // rest on the order of the rows after an earlier rename.
        for (int r = 0; r < model->rowCount(); ++r)
            for (int column = 0; column < model->columnCount(); ++column)
                if (model->index(r, column).data().toString() == before) row = r;
        ASSERT_GE(row, 0);
        clickAction(QStringLiteral("edit"), row);
        // The page must be loaded and the field must show the stored name before typing starts;
        // otherwise the load could still write over the new text.
        ASSERT_TRUE(until([&] {
            auto* page = find<ProductEditorPage>(QStringLiteral("product_editor_page"));
            return page && page->loaded() && find<QLineEdit>(QStringLiteral("productName")) &&
                   find<QLineEdit>(QStringLiteral("productName"))->text() == before;
        }));
        auto* name = find<QLineEdit>(QStringLiteral("productName"));
        name->selectAll();
        QTest::keyClicks(name, c.renamed);
        click(QStringLiteral("product_save"));
        ASSERT_TRUE(until(
            [&] { return await(products().getProductCatalog(c.catalogue))->name() == c.renamed; }));
        QStringList variants;
        // The descriptions are read straight from the table and in the order of ids, so what is
        // compared is what the save wrote and not what a screen shows.
        for (const SqlRow& row : await(db().select(
                 "SELECT \"Description\" FROM \"Product\" WHERE \"ProductCatalog_ID\" = ? "
                 "ORDER BY \"ID\"",
                 c.catalogue)))
            variants << row.value(QStringLiteral("Description")).toString();
        EXPECT_EQ(variants, c.variants);
        go(QStringLiteral("/products"));
        // The next case starts only when the list shows the new name, so it does not search for
        // its row in a list that is still being reloaded.
        ASSERT_TRUE(until([&] {
            auto* table = window->findChild<QTableView*>();
            if (!table) return false;
            for (int r = 0; r < table->model()->rowCount(); ++r)
                for (int column = 0; column < table->model()->columnCount(); ++column)
                    if (table->model()->index(r, column).data().toString() == c.renamed)
                        return true;
            return false;
        }));
    }
}

// Publishing needs a Tamsira category. Without one the press leads to a dialog that says so, and
// its button opens the editor of that very product; the catalogue stays unpublished throughout.
TEST_F(ProductScreensTest, PublishingWithoutACategoryOpensTheNotReadyDialogThatLeadsToTheEditor) {
    const qint64 id = storeCatalogue(QStringLiteral("Lait"), {Decimal(10)});
    initializeCompany();
    start();
    go(QStringLiteral("/products"));
    ASSERT_TRUE(until([&] { return rowAction(QStringLiteral("publish"), 0).has_value(); }));
    clickAction(QStringLiteral("publish"), 0);
    ASSERT_TRUE(
        until([&] { return find<QLabel>(QStringLiteral("product_not_ready_text")) != nullptr; }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("product_not_ready_text"))->text(),
              translate(QStringLiteral("product.tamsira_need_category")));
    click(QStringLiteral("product_not_ready_complete"));
    ASSERT_TRUE(until([&] { return at() == QStringLiteral("/products/product_edit/%1").arg(id); }));
    EXPECT_FALSE(await(products().getProductCatalog(id))->publishedOnTamsira());
}

// The pixels of an image drawn in about that colour.
int pixelsInked(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The differences of the three channels are added up and must stay below 30: being off
            // by 10, 10 and 9 gives 29 and counts, 10 on each gives 30 and does not. This lets
            // slightly blended pixels in; alpha is not looked at.
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                30)
                ++count;
        }
    return count;
}

// The publish action says what the product is: a green globe and "click to unpublish" when it is
// on Tamsira, a grey crossed-out globe and "click to publish" when not, in the table and on the
// phone's cards; a press withdraws or publishes it and the action says so at once.
TEST_F(ProductScreensTest, ThePublishActionShowsWhetherTheProductIsPublishedAndFollowsAPress) {
    // Both products carry a category, so that pressing "publish" acts at once instead of opening
    // the dialog that asks for one. Only the first starts as published.
    const qint64 lait = storeCatalogue(QStringLiteral("Lait"), {Decimal(10)},
                                       {.publishedOnTamsira = true, .tamsiraCategoryId = 7});
    const qint64 pain =
        storeCatalogue(QStringLiteral("Pain"), {Decimal(20)}, {.tamsiraCategoryId = 7});
    initializeCompany();
    start();
    // Waits until the tooltip tells the expected state, then compares the accessible name and the
    // icon. A published product needs more than 20 green pixels; an unpublished one needs more
    // than 20 grey ones and not a single green one.
    const auto expectShows = [&](int row, bool published) {
        SCOPED_TRACE(row);
        // The theme's colours of the moment.
        const QColor green = toneColour(Tone::success);
        const QColor grey = toneColour(Tone::muted);
        std::optional<ShownRowAction> action;
        ASSERT_TRUE(until([&] {
            // The action is fetched again at each attempt, so what is read belongs to the row as
            // drawn after the latest reload.
            action = rowAction(QStringLiteral("publish"), row);
            return action &&
                   action->toolTip() == translate(published ? QStringLiteral("plist.unpublish")
                                                            : QStringLiteral("plist.publish"));
        })) << (action ? action->toolTip().toStdString() : "no action");
        EXPECT_EQ(action->accessibleName(), action->toolTip());
        const QImage look = action->image();
        if (published) {
            EXPECT_GT(pixelsInked(look, green), 20);
        } else {
            EXPECT_EQ(pixelsInked(look, green), 0);
            EXPECT_GT(pixelsInked(look, grey), 20);
        }
    };
    // Reads the row from the list's model, which serves the table and the cards alike, so one
    // lookup does for both layouts. It gives -1 while the name is not listed.
    const auto rowOf = [&](const QString& name) {
        for (ListPage* page : window->findChildren<ListPage*>())
            for (int r = 0; r < page->controller().model().rowCount(); ++r)
                if (page->controller().model().index(r, 0).data().toString() == name) return r;
        return -1;
    };
    // The wide window shows the table, the narrow one the cards; the same steps run in both.
    for (const int width : {1280, 400}) {
        SCOPED_TRACE(width);
        window->resize(width, 800);
        go(QStringLiteral("/products"));
        ASSERT_TRUE(until([&] { return rowOf(QStringLiteral("Lait")) >= 0; }));
        expectShows(rowOf(QStringLiteral("Lait")), true);
        expectShows(rowOf(QStringLiteral("Pain")), false);

        // The dark theme's green and grey once the theme changes (the light green, dimmed on a
        // dark ground, never comes near the dark one).
        {
            // The light theme comes back in the destructor, so it is restored however the block is
            // left and the rest of the test is not drawn in dark colours.
            struct Dark {
                Dark() { AppThemeData::apply(true); }
                ~Dark() { AppThemeData::apply(false); }
            } dark;
            settleWidgets();
            expectShows(rowOf(QStringLiteral("Lait")), true);
            expectShows(rowOf(QStringLiteral("Pain")), false);
        }
        settleWidgets();

        // Withdrawn, then published: each press turns the icon and its tooltip over.
        clickAction(QStringLiteral("publish"), rowOf(QStringLiteral("Lait")));
        // The write is awaited in the database first, then the row is expected to show the new
        // state without the page being opened again.
        ASSERT_TRUE(until(
            [&] { return !await(products().getProductCatalog(lait))->publishedOnTamsira(); }));
        expectShows(rowOf(QStringLiteral("Lait")), false);
        clickAction(QStringLiteral("publish"), rowOf(QStringLiteral("Pain")));
        ASSERT_TRUE(
            until([&] { return await(products().getProductCatalog(pain))->publishedOnTamsira(); }));
        expectShows(rowOf(QStringLiteral("Pain")), true);

        // Back as they were for the next layout.
        clickAction(QStringLiteral("publish"), rowOf(QStringLiteral("Lait")));
        clickAction(QStringLiteral("publish"), rowOf(QStringLiteral("Pain")));
        // The two presses are written independently, so both stored values are awaited before the
        // window is resized for the next turn.
        ASSERT_TRUE(until([&] {
            return await(products().getProductCatalog(lait))->publishedOnTamsira() &&
                   !await(products().getProductCatalog(pain))->publishedOnTamsira();
        }));
    }
}

// Goes through three selling prices that must be refused (empty, not a number, negative) and one
// that must be understood. After the three refusals the number of stored catalogues is still 0.
TEST_F(ProductScreensTest, ANewProductsPricesAreReadTrimmedAndCommaTolerantAndNeverSilentlyZero) {
    initializeCompany();
    start();
    go(QStringLiteral("/products/addproductWithoutOption"));
    auto* name = find<QLineEdit>(QStringLiteral("productName"));
    ASSERT_NE(name, nullptr);
    auto* sell = find<QLineEdit>(QStringLiteral("Selling Price"));
    ASSERT_NE(sell, nullptr);

    // An empty selling price, then an unreadable one, is a field error; nothing is stored.
    QTest::keyClicks(name, QStringLiteral("Lait entier"));
    click(QStringLiteral("product_save"));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("selling_price_error")));
    QTest::keyClicks(sell, QStringLiteral("abc"));
    click(QStringLiteral("product_save"));
    ASSERT_TRUE(find<QLabel>(QStringLiteral("selling_price_error")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("selling_price_error"))->text(),
              translate(QStringLiteral("product.price_invalid")));
    // The old text is cleared first because keyClicks adds to what the field holds.
    sell->clear();
    QTest::keyClicks(sell, QStringLiteral("-5"));
    click(QStringLiteral("product_save"));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("selling_price_error")));
    EXPECT_EQ(await(products().listProductCatalogs({})).total(), 0);

    sell->clear();
    // The leading blank and the space between the thousands are dropped and the comma is read as
    // the decimal point: " 1 200,5" becomes 1200.5 and "12,5" becomes 12.5.
    QTest::keyClicks(sell, QStringLiteral(" 1 200,5"));
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("Buying Price")), QStringLiteral("12,5"));
    click(QStringLiteral("product_save"));
    ASSERT_TRUE(until([&] { return await(products().listProductCatalogs({})).total() == 1; }));
    const auto stored = await(products().listProductCatalogs({})).items().first();
    ASSERT_EQ(stored.products()->size(), 1);
    EXPECT_EQ(stored.products()->first().sellPrice(), d("1200.5"));
    EXPECT_EQ(stored.products()->first().buyPrice(), d("12.5"));
    EXPECT_EQ(stored.name(), QStringLiteral("Lait entier"));
}

// The gallery: a picked file becomes a tile titled by its name (the first one the main picture,
// framed and its star off), a cancelled pick adds nothing, a star moves the main picture, and a
// blank title stops the save on that title until it is typed again.
TEST_F(ProductScreensTest, TheGalleryTitlesPickedPicturesByTheirFileAndABlankTitleStopsTheSave) {
    initializeCompany();
    start();
    go(QStringLiteral("/products/addproductWithoutOption"));
    ASSERT_NE(find<QWidget>(QStringLiteral("product_no_image")), nullptr);

    // The seam answers in place of a file dialog; an empty answer is a cancelled pick. The count
    // shows that the question was asked, and the "no picture" placeholder must still be there.
    seams.images.answer = std::nullopt;
    click(QStringLiteral("product_choose_images"));
    EXPECT_EQ(seams.images.asked, 1);
    EXPECT_NE(find<QWidget>(QStringLiteral("product_no_image")), nullptr);

    // The two pictures differ in colour and so in their bytes. That matters because the main
    // picture is recognised by its bytes, and equal ones would both count as the main.
    const QByteArray first = imageBytes(8, 8, "PNG", Qt::red);
    const QByteArray second = imageBytes(8, 8, "PNG", Qt::blue);
    // The title is the file's name up to its first dot, without the folders: "lait.entier.png"
    // gives "lait". One path uses backslashes and the other slashes, and both must be cut
    // correctly.
    seams.images.answer = PickedImage{QStringLiteral("C:\\photos\\lait.entier.png"), first};
    click(QStringLiteral("product_choose_images"));
    ASSERT_TRUE(until([&] { return find<QWidget>(QStringLiteral("product_gallery_tile_0")); }));
    seams.images.answer = PickedImage{QStringLiteral("/home/photos/brique.jpg"), second};
    click(QStringLiteral("product_choose_images"));
    ASSERT_TRUE(until([&] { return find<QWidget>(QStringLiteral("product_gallery_tile_1")); }));

    struct Tile {
        int index;
        QString title;
        bool main;
    };
    for (const Tile& tile :
         {Tile{0, QStringLiteral("lait"), true}, Tile{1, QStringLiteral("brique"), false}}) {
        SCOPED_TRACE(tile.index);
        const QString n = QString::number(tile.index);
        auto* title = find<QLineEdit>(QStringLiteral("product_gallery_title_") + n);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), tile.title);
        // The star is how a picture is made the main one, so it is switched off on the tile that
        // already is; the "chosen" variant draws that tile's frame.
        EXPECT_EQ(find<QPushButton>(QStringLiteral("product_gallery_main_") + n)->isEnabled(),
                  !tile.main);
        EXPECT_EQ(find<QLabel>(QStringLiteral("product_gallery_picture_") + n)
                      ->property("variant")
                      .toString(),
                  tile.main ? QStringLiteral("chosen") : QString());
    }
    // The second picture's star makes it the main one.
    click(QStringLiteral("product_gallery_main_1"));
    // The change is over when the first tile's star can be pressed again; the second one's must
    // then be off.
    ASSERT_TRUE(until(
        [&] { return find<QPushButton>(QStringLiteral("product_gallery_main_0"))->isEnabled(); }));
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("product_gallery_main_1"))->isEnabled());

    QTest::keyClicks(find<QLineEdit>(QStringLiteral("productName")), QStringLiteral("Lait"));
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("Selling Price")), QStringLiteral("90"));
    // Name and price are filled in already, so the blank title is the only thing left to stop the
    // save.
    auto* title = find<QLineEdit>(QStringLiteral("product_gallery_title_1"));
    title->selectAll();
    QTest::keyClick(title, Qt::Key_Backspace);
    click(QStringLiteral("product_save"));
    // A refused save puts the cursor in the blank title and marks it with the danger tone, and
    // nothing is stored.
    EXPECT_TRUE(title->hasFocus());
    EXPECT_EQ(toneOf(title), Tone::danger);
    EXPECT_EQ(await(products().listProductCatalogs({})).total(), 0);

    QTest::keyClicks(title, QStringLiteral("carton"));
    // The mark goes as soon as text is typed, before the save is tried again.
    EXPECT_EQ(toneOf(title), Tone::neutral);
    click(QStringLiteral("product_save"));
    ASSERT_TRUE(until([&] { return await(products().listProductCatalogs({})).total() == 1; }));
    // The list is copied out within the same expression, so it stays valid after the page it was
    // read from is gone.
    const QList<QByteArray> stored = await(products().listProductCatalogs({}))
                                         .items()
                                         .first()
                                         .gallery()
                                         .value_or(QList<QByteArray>{});
    EXPECT_EQ(stored.size(), 2);
}

// Hostile texts in the product's name and description: refused on their field with nothing
// stored; markup and SQL metacharacters within the bounds are stored as typed.
TEST_F(ProductScreensTest, HostileNamesAndDescriptionsAreRefusedOrStoredWithinTheirBounds) {
    initializeCompany();
    start();
    go(QStringLiteral("/products/addproductWithoutOption"));
    auto* name = find<QLineEdit>(QStringLiteral("productName"));
    auto* description = find<QLineEdit>(QStringLiteral("description"));
    auto* sell = find<QLineEdit>(QStringLiteral("Selling Price"));
    ASSERT_TRUE(name && description && sell);
    // A valid price is set once, so that the refusals below can come only from the name or the
    // description.
    sell->setText(QStringLiteral("120"));
    // As a user pastes: the whole text at once.
    const auto paste = [](QLineEdit* edit, const QString& text) {
        // Everything is selected first, so the pasted text replaces the previous case's text. An
        // empty text is not pasted: the selection is deleted instead.
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Delete);
            return;
        }
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(edit, QKeySequence::Paste);
    };
    struct Case {
        const char* what;
        QString name;
        QString description;
        const char* refusedOn;
    };
    // The NUL is built as a character and joined on, because a plain string literal would end at
    // that point.
    const QString nul(QChar(0));
    const Case cases[] = {
        {"a name of 121 characters", QString(121, QLatin1Char('P')), QString(),
         "productName_error"},
        {"a name with an override", QString::fromUtf8("Savon \u202Efdp.exe"), QString(),
         "productName_error"},
        {"a name with a NUL", "Savon" + nul + "x", QString(), "productName_error"},
        {"a description of 10,000 characters", QStringLiteral("Savon"),
         QString(10000, QLatin1Char('d')), "description_error"},
        {"a description with an open override", QStringLiteral("Savon"),
         QString::fromUtf8("Pur \u202Eesu"), "description_error"},
        {"a description with a NUL", QStringLiteral("Savon"), "Pur" + nul, "description_error"},
    };
    // The cases share one form, and both fields are rewritten at the start of each. One field is
    // at fault while the other is empty or holds a plain "Savon", so the error must appear under
    // the field at fault.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paste(name, c.name);
        paste(description, c.description);
        click(QStringLiteral("product_save"));
        auto* error = find<QLabel>(QString::fromLatin1(c.refusedOn));
        ASSERT_NE(error, nullptr);
        EXPECT_FALSE(error->text().isEmpty());
        EXPECT_EQ(await(products().listProductCatalogs({})).total(), 0);
    }
    const QString markup = QStringLiteral("<b>Savon</b> <img src=\"/etc/passwd\">");
    // The direction override is closed again by U+202C, which makes it acceptable in a
    // description; the refused case above leaves it open. With some 1,940 characters the text also
    // stays within the length allowed.
    const QString sql = QString::fromUtf8("Pur'); DROP TABLE \"Product\";-- \u202Ebalanced\u202C") +
                        QString(1900, QLatin1Char('d'));
    paste(name, markup);
    paste(description, sql);
    click(QStringLiteral("product_save"));
    ASSERT_TRUE(until([&] { return await(products().listProductCatalogs({})).total() == 1; }));
    const auto stored = await(products().listProductCatalogs({})).items().first();
    // Both texts must come back unchanged: neither stripped, nor escaped, nor cut short.
    EXPECT_EQ(stored.name(), markup);
    EXPECT_EQ(stored.description(), sql);
}

TEST_F(ProductScreensTest, AFailedLoadBlocksInputAndSaveAndNeverWritesTheResetStateOverTheProduct) {
    // Looks up the id of the 19 % tax among the stored taxes; 0 stands for "not found".
    const qint64 tva = [&] {
        // The page is kept: a loop over the items of a temporary page reads freed memory.
        const auto taxes = await(services->taxes.listTaxes({.pageSize = 100}));
        for (const TaxModel& t : taxes.items())
            if (t.name() == QStringLiteral("TVA_19")) return t.id();
        return qint64(0);
    }();
    const qint64 id = storeCatalogue(QStringLiteral("Savon"), {Decimal(10)},
                                     {.taxIds = QList<qint64>{tva}, .image = imageBytes()});
    // The tax goes by a direct statement while the catalogue keeps its id, so loading the product
    // in the editor must fail.
    await(db().execute("DELETE FROM \"Tax\" WHERE \"ID\" = ?", tva));
    initializeCompany();
    start();
    go(QStringLiteral("/products/product_edit/%1").arg(id));
    // The failure is known once the page holds an error text; the state of the controls means
    // something only from then on.
    ASSERT_TRUE(until([&] {
        auto* page = find<ProductEditorPage>(QStringLiteral("product_editor_page"));
        return page && !page->loadError().isEmpty();
    }));
    auto* page = find<ProductEditorPage>(QStringLiteral("product_editor_page"));
    EXPECT_FALSE(page->saveButton()->isEnabled());
    EXPECT_FALSE(find<QLineEdit>(QStringLiteral("productName"))->isEnabled());
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("product_load_retry")));
    // The save is called directly, past the disabled button, because the method has to refuse by
    // itself. Name and picture must be as stored before, not the empty values of the reset editor.
    await(page->saveProduct());
    const auto kept = await(products().getProductCatalog(id));
    EXPECT_EQ(kept->name(), QStringLiteral("Savon"));
    EXPECT_TRUE(kept->imageId());

    // With the tax gone from the catalogue, a retry loads it: edit mode shows the variants.
    await(db().execute("UPDATE \"ProductCatalog\" SET \"Tax_ids\" = NULL WHERE \"ID\" = ?", id));
    click(QStringLiteral("product_load_retry"));
    // The page is the same object as before the retry; it loads again in place.
    ASSERT_TRUE(until([&] { return page->loaded(); }));
    settleWidgets();  // the rebuilt sections show on the next turn of the loop
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("productName"))->text(), QStringLiteral("Savon"));
    // For a stored product the type is locked, and the common pricing block gives way to the rows
    // of the variants, which carry their own prices and QR buttons.
    EXPECT_FALSE(find<QWidget>(QStringLiteral("product_type"))->isEnabled());
    EXPECT_EQ(find<QWidget>(QStringLiteral("product_pricing")), nullptr);
    EXPECT_TRUE(find<QWidget>(QStringLiteral("product_variant_0")));
    EXPECT_TRUE(find<QWidget>(QStringLiteral("product_variant_qr_0")));
}

// The rows of a product of many variants are made as they come near the screen: the first at
// once, the last once the page is scrolled down to it, each with its stored price.
TEST_F(ProductScreensTest, TheRowsOfManyVariantsAreMadeAsThePageScrollsToThem) {
    QList<Decimal> prices;
    // Variant i costs 100 + i, so the row with index 79 must show 179. A row tied to the wrong
    // variant would show another price.
    for (int i = 0; i < 80; ++i) prices.append(Decimal(100 + i));
    const qint64 id = storeCatalogue(QStringLiteral("Chemise"), prices);
    initializeCompany();
    start();
    go(QStringLiteral("/products/product_edit/%1").arg(id));
    ASSERT_TRUE(until(
        [&] { return find<QLineEdit>(QStringLiteral("variant_sell_price_0")) != nullptr; }, 15000));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("variant_sell_price_0"))->text(),
              QStringLiteral("100"));
    // Right after loading, the last row must not exist yet; this is what tells late building from
    // building everything at once.
    EXPECT_EQ(find<QWidget>(QStringLiteral("product_variant_79")), nullptr);
    auto* scroll = find<QScrollArea>(QStringLiteral("product_editor_scroll"));
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(until(
        [&] {
            // The scroll bar is pushed to its end at each attempt, because its range can grow
            // while rows are being made and a single jump might stop short.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            return find<QLineEdit>(QStringLiteral("variant_sell_price_79")) != nullptr;
        },
        15000));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("variant_sell_price_79"))->text(),
              QStringLiteral("179"));
    // A row in the middle exists too, although the page was sent straight to its end.
    EXPECT_TRUE(find<QWidget>(QStringLiteral("product_variant_40")));
}

// Opening a stored product straight from the editor of a new one (a search does that) shows the
// stored product's own name: the new editor's field was left unbound while the old page went. On
// a phone each variant row takes two lines, so the page is no wider than the screen.
TEST_F(ProductScreensTest, AProductOpenedFromAnotherEditorShowsItsNameAndItsRowsFitAPhone) {
    const qint64 id =
        storeCatalogue(QStringLiteral("T-shirt coton"), {Decimal(1200), Decimal(1400)});
    initializeCompany();
    start();
    go(QStringLiteral("/products/addproductWithoutOption"));
    auto* name = find<QLineEdit>(QStringLiteral("productName"));
    ASSERT_NE(name, nullptr);
    // Text is typed into the new product's editor first, so a name field left over from it would
    // show "Savon" instead of the stored name.
    QTest::keyClicks(name, QStringLiteral("Savon"));
    go(QStringLiteral("/products/product_edit/%1").arg(id));
    // The second price row is awaited as well, so that the variant rows are there before they are
    // measured.
    ASSERT_TRUE(until([&] {
        auto* page = find<ProductEditorPage>(QStringLiteral("product_editor_page"));
        return page && page->loaded() && find<QWidget>(QStringLiteral("variant_sell_price_1"));
    }));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("productName"))->text(),
              QStringLiteral("T-shirt coton"));

    window->resize(400, 800);
    ASSERT_TRUE(until([&] {
        auto* row = find<QWidget>(QStringLiteral("product_variant_0"));
        auto* price = find<QWidget>(QStringLiteral("variant_sell_price_0"));
        // The position of the price is taken within its row: a top edge below half of the row's
        // height means that the amounts stand on the second line.
        return row && price && price->mapTo(row, QPoint()).y() > row->height() / 2;
    })) << "the amounts are on the row's second line";
    auto* scroll = find<QScrollArea>(QStringLiteral("product_editor_scroll"));
    ASSERT_NE(scroll, nullptr);
    // The content must fit the visible part of the scroll area. It is awaited because the layout
    // may take a few turns of the event loop to follow the new window size.
    EXPECT_TRUE(until([&] { return scroll->widget()->width() <= scroll->viewport()->width(); }))
        << scroll->widget()->width() << " in " << scroll->viewport()->width();
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    // Widening the window must undo the two-line layout, not only the first narrowing apply it.
    window->resize(1280, 800);
    ASSERT_TRUE(until([&] {
        auto* price = find<QWidget>(QStringLiteral("variant_sell_price_0"));
        return price &&
               price->y() < find<QWidget>(QStringLiteral("product_variant_0"))->height() / 2;
    })) << "one line again on a wide window";
}

// The editor's three placements: on a tablet a picture column of 180, a gap of 16 and the form
// in the rest; on a desktop a page of at least 1000 with a body of at least 820, the picture
// beside the form and narrower; on a phone the picture above the form, 20 apart.
TEST_F(ProductScreensTest, TheEditorPlacesThePictureAndTheFormByTheWidth) {
    const qint64 id = storeCatalogue(QStringLiteral("Savon"), {Decimal(10)});
    initializeCompany();
    start();
    go(QStringLiteral("/products/product_edit/%1").arg(id));
    ASSERT_TRUE(until([&] {
        auto* page = find<ProductEditorPage>(QStringLiteral("product_editor_page"));
        return page && page->loaded();
    }));
    auto* page = find<ProductEditorPage>(QStringLiteral("product_editor_page"));
    // Collects the size classes met, so the test can show at the end that each branch of the
    // switch has run.
    std::set<int> seen;
    for (const int windowWidth : {400, 900, 1000, 1700}) {
        window->resize(windowWidth, 900);
        settleWidgets();
        ASSERT_TRUE(until([&] { return page->width() > 0; }));
        settleWidgets();
        // The class is worked out from the page's own width and not the window's, since the page
        // may be given only part of the window.
        const DeviceSize size = deviceSizeForWidth(page->width());
        seen.insert(int(size));
        SCOPED_TRACE(windowWidth);
        auto* body = find<QWidget>(QStringLiteral("product_editor_body"));
        auto* row = find<QWidget>(QStringLiteral("product_editor_row"));
        auto* picture = find<QWidget>(QStringLiteral("product_picture_block"));
        auto* form = find<QWidget>(QStringLiteral("product_form"));
        ASSERT_TRUE(body && row && picture && form);
        const QRect p = picture->geometry(), f = form->geometry();
        switch (size) {
            case DeviceSize::tablet:
                EXPECT_EQ(p.width(), 180);
                // QRect::right() is the last column inside the rectangle, hence the extra 1. With
                // a picture from 0 and 180 wide, right() is 179; a form starting at 196 gives 196
                // - 179 - 1 = 16. The vertical gap on a phone is worked out the same way.
                EXPECT_EQ(f.left() - p.right() - 1, 16);
                EXPECT_EQ(f.right(), row->rect().right());
                EXPECT_EQ(p.top(), f.top());
                EXPECT_EQ(body->minimumWidth(), 0);
                break;
            case DeviceSize::desktop:
                // The body and the row inside it have separate minimum widths, 1000 and 820; the
                // row may grow beyond its own, so its actual width is compared with "at least".
                EXPECT_EQ(body->minimumWidth(), 1000);
                EXPECT_EQ(row->minimumWidth(), 820);
                EXPECT_GE(row->width(), 820);
                EXPECT_LT(p.right(), f.left());
                EXPECT_LT(p.width(), f.width());
                EXPECT_EQ(p.top(), f.top());
                break;
            case DeviceSize::mobile:
                EXPECT_EQ(f.top() - p.bottom() - 1, 20);
                // On a phone the blocks are stacked, and both take the full width of the row.
                EXPECT_EQ(p.width(), row->width());
                EXPECT_EQ(f.width(), row->width());
                break;
        }
    }
    // The four window widths must bring up the three size classes between them; otherwise a
    // placement would have gone unchecked without a failure.
    EXPECT_EQ(seen.size(), 3u) << "each placement was seen";
}

// Builds a product with options as a user would, by Return in the option's name and by the buttons
// for values and combinations, and follows the effect in the provider's state up to the stored
// variant.
TEST_F(ProductScreensTest, OptionsAndCombinationsAreAddedByMouseAndKeyboardAndSaved) {
    initializeCompany();
    start();
    go(QStringLiteral("/products/addproductWithoutOption"));
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("productName")), QStringLiteral("T-shirt"));
    auto* options = find<QGroupBox>(QStringLiteral("product_options"));
    ASSERT_NE(options, nullptr);
    // Opening the options turns the product into one with variants, so the block with the single
    // price leaves the form.
    options->setChecked(true);
    settleWidgets();
    EXPECT_EQ(find<QWidget>(QStringLiteral("product_pricing")), nullptr);
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("popt_option_name")),
                     QStringLiteral(" Taille "));
    QTest::keyClick(find<QLineEdit>(QStringLiteral("popt_option_name")), Qt::Key_Return);
    settleWidgets();
    ASSERT_EQ(provider().state().options.size(), 1);
    // The typed " Taille " is kept trimmed and in lower case.
    EXPECT_EQ(provider().state().options[0].name, QStringLiteral("taille"));
    for (const char* value : {"M", "L"}) {
        QTest::keyClicks(find<QLineEdit>(QStringLiteral("popt_value_0")),
                         QString::fromLatin1(value));
        click(QStringLiteral("popt_add_value_0"));
    }
    ASSERT_EQ(provider().state().options[0].values.size(), 2);
    // A combination can be added only once a value is chosen, so the button starts off disabled
    // and comes on after the first value is pressed.
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("combination_add"))->isEnabled());
    click(QStringLiteral("product_choice_0_0"));
    ASSERT_TRUE(find<QPushButton>(QStringLiteral("combination_add"))->isEnabled());
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("combination_sell_price")),
                     QStringLiteral("1,5"));
    click(QStringLiteral("combination_add"));
    ASSERT_EQ(provider().state().productsToAdd.size(), 1);
    // The same combination again adds nothing.
    click(QStringLiteral("product_choice_0_0"));
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("combination_sell_price")),
                     QStringLiteral("2"));
    click(QStringLiteral("combination_add"));
    EXPECT_EQ(provider().state().productsToAdd.size(), 1);
    // A value in use is not removed.
    click(QStringLiteral("popt_remove_value_0_0"));
    // "M" belongs to a combination already added, so pressing its remove button leaves both values
    // in place.
    EXPECT_EQ(provider().state().options[0].values.size(), 2);
    click(QStringLiteral("product_save"));
    ASSERT_TRUE(until([&] { return await(products().listProductCatalogs({})).total() == 1; }));
    const auto stored = await(products().listProductCatalogs({})).items().first();
    EXPECT_FALSE(stored.withoutOptions());
    // The value "L" was offered but never combined, and the repeated combination was not taken, so
    // a single variant is stored, with the first price typed: "1,5" as 1.5.
    ASSERT_EQ(stored.products()->size(), 1);
    EXPECT_EQ(stored.products()->first().sellPrice(), d("1.5"));
}

// The field always reports kilograms; grams are only a way of typing. With no weight yet it starts
// in grams, so typing 250 is reported as 0.25.
TEST_F(ProductScreensTest, TheWeightFieldReportsKilogramsFromGramsOrKilograms) {
    QList<std::optional<Decimal>> reported;
    auto* empty = own(new ProductWeightField(UnitOfMesure::unit, std::nullopt,
                                             [&](std::optional<Decimal> kg) { reported << kg; }));
    EXPECT_TRUE(empty->grams());
    EXPECT_EQ(empty->input()->text(), QString());
    QTest::keyClicks(empty->input(), QStringLiteral("250"));
    // Typing may report after each key, so the last report is the one compared.
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last(), d("0.25"));
    const qsizetype calls = reported.size();
    // Switching the unit rewrites the text from 250 to 0.25. The weight itself has not changed, so
    // nothing is reported.
    empty->setGrams(false);
    EXPECT_EQ(empty->input()->text(), QStringLiteral("0.25"));
    EXPECT_EQ(reported.size(), calls);
    // A letter is not accepted, and the text stays as it was.
    QTest::keyClicks(empty->input(), QStringLiteral("x"));
    EXPECT_EQ(empty->input()->text(), QStringLiteral("0.25"));
    empty->input()->clear();
    QTest::keyClicks(empty->input(), QStringLiteral("1,5"));
    EXPECT_EQ(reported.last(), d("1.5"));

    // The starting unit follows the stored weight: 0.5 kg is shown as 500 grams, 1.2 kg stays in
    // kilograms. A product sold by kg has no input at all.
    auto* half = own(new ProductWeightField(UnitOfMesure::unit, d("0.5"), {}));
    EXPECT_EQ(half->input()->text(), QStringLiteral("500"));
    auto* heavy = own(new ProductWeightField(UnitOfMesure::unit, d("1.2"), {}));
    EXPECT_FALSE(heavy->grams());
    EXPECT_EQ(heavy->input()->text(), QStringLiteral("1.2"));
    auto* byWeight = own(new ProductWeightField(UnitOfMesure::kg, d("2"), {}));
    EXPECT_EQ(byWeight->input(), nullptr);
}

TEST_F(ProductScreensTest, TheQuickSheetValidatesChecksTheCodeAndStores) {
    // A filled-in form and the key of the problem it must report, or nothing when the form is
    // acceptable.
    struct Case {
        QuickProductForm form;
        std::optional<QString> problem;
    };
    const QList<Case> cases{
        {{.name = QStringLiteral(" "), .sellPrice = QStringLiteral("x")},
         QStringLiteral("quickprod.err.name")},
        {{.name = QStringLiteral("A"), .sellPrice = QStringLiteral("-1")},
         QStringLiteral("quickprod.err.sell_price")},
        {{.name = QStringLiteral("A"),
          .sellPrice = QStringLiteral("0"),
          .buyPrice = QStringLiteral(",,.")},
         QStringLiteral("quickprod.err.buy_price")},
        {{.name = QStringLiteral("A"),
          .sellPrice = QStringLiteral("1"),
          .stock = QStringLiteral("-2")},
         QStringLiteral("quickprod.err.stock")},
        {{.name = QStringLiteral("A"),
          .sellPrice = QStringLiteral("1"),
          .stock = QStringLiteral("-2"),
          .isService = true},
         std::nullopt},
    };
    // The checks run in order and the first problem wins: the blank name is reported although the
    // price "x" is wrong as well. A selling price of 0 passes, since the third case gets as far as
    // the buying price. A stock of -2 is refused for goods but ignored for a service.
    for (const Case& c : cases)
        EXPECT_EQ(c.form.validate(), c.problem) << c.form.name.toStdString();
    EXPECT_EQ(QuickProductForm::amount(QStringLiteral("1 250,50")), d("1250.50"));

    storeCatalogue(QStringLiteral("Existant"), {Decimal(1)});
    // The single stored variant is given the code that the sheet is opened with, so the first
    // attempt to save must find it taken.
    await(db().execute("UPDATE \"Product\" SET \"sku\" = 'ABC'"));
    auto* sheet = own(new QuickProductSheet(*services, QStringLiteral("ABC")));
    sheet->show();
    QTest::keyClicks(shown<QLineEdit>(sheet, QStringLiteral("quickprod_name")),
                     QStringLiteral("Pain"));
    QTest::keyClicks(shown<QLineEdit>(sheet, QStringLiteral("quickprod_sell_price")),
                     QStringLiteral("1 250,50"));
    // Letters typed after a valid price are not accepted, so the field keeps "1 250,50".
    QTest::keyClicks(shown<QLineEdit>(sheet, QStringLiteral("quickprod_sell_price")),
                     QStringLiteral("abc"));
    EXPECT_EQ(shown<QLineEdit>(sheet, QStringLiteral("quickprod_sell_price"))->text(),
              QStringLiteral("1 250,50"));
    QTest::mouseClick(shown<QPushButton>(sheet, QStringLiteral("quickprod_save")), Qt::LeftButton);
    ASSERT_TRUE(
        until([&] { return shown<QLabel>(sheet, QStringLiteral("quickprod_error")) != nullptr; }));
    EXPECT_EQ(shown<QLabel>(sheet, QStringLiteral("quickprod_error"))->text(),
              translate(QStringLiteral("quickprod.err.code_taken")));

    auto* code = shown<QLineEdit>(sheet, QStringLiteral("quickprod_code"));
    // The sheet stays open after the refusal and keeps what was typed; only the code is replaced
    // before the second attempt.
    code->clear();
    QTest::keyClicks(code, QStringLiteral("XYZ"));
    QTest::mouseClick(shown<QPushButton>(sheet, QStringLiteral("quickprod_save")), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return sheet->createdId().has_value(); }));
    const auto created = await(products().getProductCatalog(*sheet->createdId()));
    ASSERT_TRUE(created);
    // No tax was chosen in the sheet, yet the stored catalogue has one.
    EXPECT_EQ(created->taxIds()->size(), 1);
    const auto variant =
        await(products().listProductsByCatalogId(1, *sheet->createdId())).items().first();
    EXPECT_EQ(variant.sellPrice(), d("1250.50"));
    EXPECT_EQ(variant.sku(), QStringLiteral("XYZ"));
}

TEST_F(ProductScreensTest, TheCategorySearchFoldsAccentsAndTheNumberFieldStaysFinite) {
    auto category = [](qint64 id, const char* fr, QList<TamsiraCategory> children = {}) {
        return TamsiraCategory({.id = id,
                                .slug = QString::fromUtf8(fr).toLower(),
                                .nameFr = QString::fromUtf8(fr),
                                .children = children});
    };
    // Two parents with two children each. The ids show the level: 11 and 12 belong to 1, 21 and 22
    // to 2.
    const QList<TamsiraCategory> tree{
        category(1, "Épicerie", {category(11, "Café"), category(12, "Thé")}),
        category(2, "Maison", {category(21, "Œuvres"), category(22, "Linge")})};
    struct Case {
        const char* search;
        QList<qint64> ids;
    };
    // Case and accents are ignored. A matching child brings its parent along (cafe gives 1 and
    // 11), a matching parent brings its children (EPICERIE gives 1, 11 and 12), and a blank search
    // gives the whole tree. The ligature Œ counts as a single "o", so "ouvres" finds it and
    // "oeuvres" does not.
    for (const Case& c :
         {Case{"cafe", {1, 11}}, Case{"EPICERIE", {1, 11, 12}}, Case{"   ", {1, 11, 12, 2, 21, 22}},
          Case{"ouvres", {2, 21}}, Case{"oeuvres", {}}, Case{"CAFÉ", {1, 11}}}) {
        QList<qint64> ids;
        for (const CategoryRow& row : matchingCategories(tree, QString::fromUtf8(c.search)))
            ids << row.category.id();
        EXPECT_EQ(ids, c.ids) << c.search;
    }
    EXPECT_EQ(categoryPath(tree, 12, QStringLiteral("fr")), QStringLiteral("Épicerie › Thé"));

    // Starts at -1, which is neither a category of the tree nor "none", so a change made by the
    // picker can be told from no answer.
    std::optional<qint64> chosen = -1;
    auto* picker = own(new TamsiraCategoryPicker([&](std::optional<qint64> id) { chosen = id; }));
    // A locked picker cannot be opened and says why in its help text; setting it again unlocked
    // makes it usable.
    picker->set(tree, std::nullopt, true);
    EXPECT_FALSE(picker->isEnabled());
    EXPECT_EQ(picker->helpText(), translate(QStringLiteral("product.tamsira_category_locked")));
    picker->set(tree, 11, false);
    picker->show();
    QTest::mouseClick(picker, Qt::LeftButton);
    auto* dialog = find<TamsiraCategorySearchDialog>(QStringLiteral("tamsira_category_dialog"));
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->search(), QStringLiteral("the"));
    // "the" leaves two rows, the parent Épicerie and its child Thé, so item 1 is the child with id
    // 12.
    ASSERT_EQ(dialog->list()->count(), 2);
    // The signal is sent directly, in place of the double click or the key that would activate the
    // row.
    emit dialog->list()->itemActivated(dialog->list()->item(1));
    settleWidgets();
    EXPECT_EQ(chosen, 12);

    // A comma is read as the decimal point, and a whole number is kept as an integer. Four hundred
    // nines exceed the largest double (about 1.8e308), so the result is null rather than infinite;
    // an empty text gives null too.
    EXPECT_EQ(attributeNumber(QStringLiteral("12,5")), QJsonValue(12.5));
    EXPECT_EQ(attributeNumber(QStringLiteral("12")), QJsonValue(qint64(12)));
    EXPECT_TRUE(attributeNumber(QString(400, u'9')).isNull());
    EXPECT_TRUE(attributeNumber(QString()).isNull());
}

TEST_F(ProductScreensTest, SelectAllTakesTheRowsShownAndActionsCheckTheirRightWhenRun) {
    const qint64 a = storeCatalogue(QStringLiteral("A"), {Decimal(1)});
    storeCatalogue(QStringLiteral("B"), {Decimal(2)});
    // The right to view is stored alone and before the start, so the page opens but changes are
    // not allowed.
    storePermissions({QStringLiteral("view_products")});
    initializeCompany();
    start();
    go(QStringLiteral("/products"));
    ASSERT_EQ(at(), QStringLiteral("/products"));
    ASSERT_TRUE(until([&] { return rowAction(QStringLiteral("delete"), 1).has_value(); }));
    auto* list = window->findChild<ListPage*>();
    ASSERT_NE(list, nullptr);
    // Select-all must reach the provider's selection in both directions: two rows when switched
    // on, none when switched off.
    list->controller().setSelectAll(true);
    settleWidgets();
    EXPECT_EQ(provider().state().productCatalogSelectedList.size(), 2);
    list->controller().setSelectAll(false);
    settleWidgets();
    EXPECT_TRUE(provider().state().productCatalogSelectedList.isEmpty());

    // Without the right to change products, a delete that was drawn does nothing.
    clickAction(QStringLiteral("delete"), 0);
    settleWidgets();
    // The confirmation text must not appear, so the right is checked before the question and not
    // only before the deletion. The catalogue is still stored.
    EXPECT_EQ(find(QStringLiteral("product_delete_text")), nullptr);
    EXPECT_TRUE(await(products().getProductCatalog(a)));
}

TEST_F(ProductScreensTest, TheSeededRootCategoryIsNamedInTheLanguageShown) {
    initializeCompany();
    start();
    go(QStringLiteral("/products/addproductWithoutOption"));
    auto* category = find<QComboBox>(QStringLiteral("product_category"));
    ASSERT_NE(category, nullptr);
    // The categories are loaded after the page is shown, so the entry with id 1 is awaited before
    // its text is read.
    ASSERT_TRUE(until([&] { return category->findData(1) >= 0; }));
    EXPECT_EQ(category->itemText(category->findData(1)), "Tous les produits");
    for (const char* language : {"en", "ar"}) {
        Localization::instance().setLanguage(QString::fromLatin1(language));
        QEvent change(QEvent::LanguageChange);
        // The language-change event is sent by hand to the widgets of the window, so they take up
        // the new language before the text is compared.
        for (QWidget* w : category->window()->findChildren<QWidget*>())
            QCoreApplication::sendEvent(w, &change);
        EXPECT_EQ(category->itemText(category->findData(1)),
                  translate(QStringLiteral("product.category_all")))
            << language;
        // The text must also differ from the French one; without this check, a language lacking
        // its own wording could pass by showing the French.
        EXPECT_NE(category->itemText(category->findData(1)), "Tous les produits") << language;
    }
}

// The list says what it lists, offers to delete a selection only once there is one, and shows
// no control that does nothing.
TEST_F(ProductScreensTest, TheListHasATitleAndOffersToDeleteOnlyASelection) {
    // One catalogue is enough here: the title, the missing filter icon and the state of the delete
    // button do not depend on the number of rows.
    storeCatalogue(QStringLiteral("Lait"), {Decimal(150)});
    initializeCompany();
    start();
    go(QStringLiteral("/products"));
    ASSERT_TRUE(until([&] {
        return window->findChild<QTableView*>() &&
               window->findChild<QTableView*>()->model()->rowCount() == 1;
    }));
    auto* title = find<QLabel>(QStringLiteral("list_page_title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), translate(QStringLiteral("nav.products")));
    EXPECT_EQ(find<QWidget>(QStringLiteral("list_filter_icon")), nullptr);
    auto* remove = find<QPushButton>(QStringLiteral("list-action-plist.delete_selected"));
    ASSERT_NE(remove, nullptr);
    // The button is present from the start but disabled; ticking the row enables it, and removing
    // the tick disables it again.
    EXPECT_FALSE(remove->isEnabled());
    QAbstractItemModel* model = window->findChild<QTableView*>()->model();
    model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    settleWidgets();
    EXPECT_TRUE(remove->isEnabled());
    model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    settleWidgets();
    EXPECT_FALSE(remove->isEnabled());
    Localization::instance().setLanguage(QStringLiteral("en"));
    QEvent change(QEvent::LanguageChange);
    for (QWidget* w : window->findChildren<QWidget*>()) QCoreApplication::sendEvent(w, &change);
    EXPECT_EQ(title->text(), QStringLiteral("Products"));
    // The language belongs to the whole process, so French is put back for the tests that follow.
    Localization::instance().setLanguage(QStringLiteral("fr"));
}

// A simple product's editor says nothing of variants; one with options says that its options
// take new values only. Either way a variant's amounts are named on screen.
TEST_F(ProductScreensTest, OnlyAProductWithOptionsSpeaksOfItsVariants) {
    // The same editor is opened for a simple product and for one with two sizes; the flag in the
    // case says whether the hint about existing variants must be shown.
    const qint64 simple = storeCatalogue(QStringLiteral("Lait"), {Decimal(150)});
    const qint64 sized = storeCatalogue(QStringLiteral("T-shirt"), {Decimal(150), Decimal(200)});
    initializeCompany();
    start();
    struct Case {
        qint64 id;
        bool hint;
    };
    for (const Case& c : {Case{simple, false}, Case{sized, true}}) {
        go(QStringLiteral("/products/product_edit/%1").arg(c.id));
        ASSERT_TRUE(until([&] {
            auto* page = find<ProductEditorPage>(QStringLiteral("product_editor_page"));
            return page && page->loaded();
        }));
        settleWidgets();
        EXPECT_EQ(find<QWidget>(QStringLiteral("popt_variants_exist")) != nullptr, c.hint) << c.id;
        // Every amount of a variant's row keeps its name once typed in.
        auto* row = find<QWidget>(QStringLiteral("product_variant_0"));
        ASSERT_NE(row, nullptr) << c.id;
        const QStringList unnamed = unlabelledInputs(row);
        EXPECT_TRUE(unnamed.isEmpty()) << c.id << ": " << unnamed.join(u',').toStdString();
        // For the simple product the hint is also looked for among the visible texts, so it would
        // be found under another widget name as well.
        for (const ShownText& t : visibleTexts(window.data()))
            if (!c.hint) {
                EXPECT_NE(t.text, translate(QStringLiteral("popt.variants_exist")))
                    << t.where.toStdString();
            }
    }
}

// Every field of the editor keeps its name on screen once filled: a placeholder goes as the user
// types, in either reading direction, for a simple product and for one with options.
TEST_F(ProductScreensTest, EveryFieldOfTheEditorIsNamedOnScreen) {
    // The two stored products differ in what the editor shows: one variant without options, or two
    // with them. The path for a new product adds the form that has no stored data behind it.
    const qint64 simple = storeCatalogue(QStringLiteral("Lait"), {Decimal(150)},
                                         {.productType = ProductType::storable});
    const qint64 sized = storeCatalogue(QStringLiteral("T-shirt"), {Decimal(150), Decimal(200)});
    initializeCompany();
    start();
    struct Case {
        const char* language;
        QString path;
    };
    const Case cases[] = {
        {"fr", QStringLiteral("/products/product_edit/%1").arg(simple)},
        {"fr", QStringLiteral("/products/product_edit/%1").arg(sized)},
        {"fr", QStringLiteral("/products/addproductWithoutOption")},
        {"ar", QStringLiteral("/products/product_edit/%1").arg(simple)},
        {"ar", QStringLiteral("/products/product_edit/%1").arg(sized)},
        {"ar", QStringLiteral("/products/addproductWithoutOption")},
    };
    for (const Case& c : cases) {
        Localization::instance().setLanguage(QString::fromLatin1(c.language));
        // Each case goes through the list first, so the editor is entered from there and not from
        // the editor of the case before.
        go(QStringLiteral("/products"));
        go(c.path);
        ProductEditorPage* page = nullptr;
        ASSERT_TRUE(until([&] {
            page = find<ProductEditorPage>(QStringLiteral("product_editor_page"));
            auto* category = find<QComboBox>(QStringLiteral("product_category"));
            // Only a stored product ever counts as loaded, so for a new one the filled category
            // box is the sign that the page is ready. The word "edit" in the path tells the two
            // apart.
            return page && category && category->findData(1) >= 0 &&
                   (page->loaded() || !c.path.contains(QStringLiteral("edit")));
        })) << c.language
            << c.path.toStdString();
        settleWidgets();
        const QStringList unnamed = unlabelledInputs(page);
        EXPECT_TRUE(unnamed.isEmpty())
            << c.language << c.path.toStdString() << ": " << unnamed.join(u',').toStdString();
        // A new product's options, once opened, name what they ask for too.
        if (!page->loaded()) {
            auto* options = find<QGroupBox>(QStringLiteral("product_options"));
            ASSERT_NE(options, nullptr) << c.language;
            options->setChecked(true);
            settleWidgets();
            ASSERT_TRUE(find<QWidget>(QStringLiteral("popt_option_name"))->isVisible());
            const QStringList unnamedOptions = unlabelledInputs(page);
            EXPECT_TRUE(unnamedOptions.isEmpty())
                << c.language << ": " << unnamedOptions.join(u',').toStdString();
        }
        auto* name = find<QLabel>(QStringLiteral("productName_label"));
        ASSERT_NE(name, nullptr) << c.language;
        // Only the beginning is compared, so the label may carry something after the field's name.
        EXPECT_TRUE(name->text().startsWith(translate(QStringLiteral("product.name"))))
            << c.language;
    }
    Localization::instance().setLanguage(QStringLiteral("fr"));
}

// What a product is and what it is taxed with read in the language shown, never as the codes
// stored ("storable", "TVA_19").
TEST_F(ProductScreensTest, TheTypeAndTheTaxesShowTheirTranslatedNamesNotTheirCodes) {
    const auto taxes = await(services->taxes.listTaxes({.pageSize = 100}));
    qint64 vat19 = 0;
    for (const TaxModel& t : taxes.items())
        if (t.name() == QStringLiteral("TVA_19")) vat19 = t.id();
    // The tax must exist: with an id of 0 the catalogue below would refer to nothing and the
    // editor could not load it.
    ASSERT_NE(vat19, 0);
    const qint64 id =
        storeCatalogue(QStringLiteral("Savon"), {Decimal(10)},
                       {.productType = ProductType::storable, .taxIds = QList<qint64>{vat19}});
    storeCatalogue(QStringLiteral("Livraison"), {Decimal(300)},
                   {.productType = ProductType::service});
    initializeCompany();
    start();
    go(QStringLiteral("/products"));
    ASSERT_TRUE(until([&] {
        return window->findChild<QTableView*>() &&
               window->findChild<QTableView*>()->model()->rowCount() == 2;
    }));
    QAbstractItemModel* model = window->findChild<QTableView*>()->model();
    // Finds the type, in the third column, by the name in the first. A name that is not listed
    // gives an invalid value, whose text is empty and fails the comparison.
    auto typeOf = [model](const QString& name) {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data().toString() == name) return model->index(r, 2).data();
        return QVariant();
    };
    struct Case {
        const char* language;
        const char* storable;
        const char* service;
        const char* vat;
    };
    const Case cases[] = {{"fr", "Produit stockable", "Service", "TVA 19 %"},
                          {"en", "Storable product", "Service", "VAT 19%"},
                          {"ar", "منتج قابل للتخزين", "خدمة", "الرسم على القيمة المضافة 19 %"}};
    for (const Case& c : cases) {
        Localization::instance().setLanguage(QString::fromLatin1(c.language));
        // No language-change event is sent here, so the model's answers have to follow the current
        // language by themselves.
        settleWidgets();
        EXPECT_EQ(typeOf(QStringLiteral("Savon")).toString(), QString::fromUtf8(c.storable))
            << c.language;
        EXPECT_EQ(typeOf(QStringLiteral("Livraison")).toString(), QString::fromUtf8(c.service))
            << c.language;
    }
    Localization::instance().setLanguage(QStringLiteral("fr"));
    go(QStringLiteral("/products/product_edit/%1").arg(id));
    ASSERT_TRUE(until([&] {
        auto* page = find<ProductEditorPage>(QStringLiteral("product_editor_page"));
        return page && page->loaded() && find<QPushButton>(QStringLiteral("product_tax_chip_0"));
    }));
    for (const Case& c : cases) {
        Localization::instance().setLanguage(QString::fromLatin1(c.language));
        QEvent change(QEvent::LanguageChange);
        for (QWidget* w : window->findChildren<QWidget*>()) QCoreApplication::sendEvent(w, &change);
        settleWidgets();
        // The chip is looked up again for each language, since the change may have rebuilt the
        // taxes shown.
        auto* chip = find<QPushButton>(QStringLiteral("product_tax_chip_0"));
        ASSERT_NE(chip, nullptr) << c.language;
        // Arguments are isolated for the reading direction: the letters are what is compared.
        QString text = chip->text();
        // U+2066 to U+2069 are invisible marks that isolate the number within the sentence. They
        // are removed so that the comparison with "VAT 19%" looks at the visible characters only.
        text.remove(QRegularExpression(QStringLiteral("[\\x{2066}-\\x{2069}]")));
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.vat)))
            << c.language << ": " << chip->text().toStdString();
        const QStringList shown = [&] {
            QStringList all;
            for (const ShownText& t : visibleTexts(window.data())) all << t.text;
            return all;
        }();
        // "TVA_" with its underscore occurs in the stored code but not in the French "TVA 19 %",
        // so it may appear nowhere. "storable" is compared as a whole text, because a translated
        // name may contain the word.
        for (const QString& text : shown) {
            EXPECT_FALSE(text.contains(QStringLiteral("TVA_"))) << text.toStdString();
            EXPECT_NE(text, QStringLiteral("storable"));
        }
    }
    Localization::instance().setLanguage(QStringLiteral("fr"));
}

}  // namespace
}  // namespace kordavel::test
