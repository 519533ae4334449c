/*
 * Drives the developer test page, its product dialog and the grid demo through their widgets, with
 * simulated clicks and keys. The page tests build a TestProvider on the fixture's services, open a
 * page on it and press buttons found by object name. The page loads in the background, so a test
 * waits until a table, label or dialog shows the result, and often asks the service or the disk as
 * well. Picked images come from the fixture's image seam, whose answer must be set before the pick
 * button is pressed.
 */
#include "apps/core/developer/developer_screens.h"
#include "apps/core/developer/test_bench.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/services/database/platform/platform_app.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/file/files_service.h"
#include "core/services/management/product/product_service.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Encodes a small one-colour picture in memory. Different colours give different bytes, which lets
// a test tell two pictures apart and check their order.
QByteArray png(QColor colour) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class DeveloperPagesTest : public ScreenFixture {
  protected:
    // The page is sized and shown before it is returned, because simulated clicks aim at the
    // centre of a button and need it laid out.
    TestPage* openBench(TestProvider& bench) {
        auto* page = own(new TestPage(bench, *services));
        page->resize(1000, 900);
        page->show();
        return page;
    }
    // A button that isn't found is not clicked and gives null. Callers ignore the result, so a
    // missing button shows up in the check that follows.
    QPushButton* press(QWidget* page, const QString& name) {
        auto* b = shown<QPushButton>(page, name);
        if (b) QTest::mouseClick(b, Qt::LeftButton);
        return b;
    }
    // Searches below all top-level windows at any depth, so bars of the page and of a dialog are
    // found alike.
    QStringList snackBars() {
        QStringList texts;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (AnimatedSnackBar* bar : top->findChildren<AnimatedSnackBar*>())
                texts.append(bar->text());
        return texts;
    }
    // A missing table gives -1 and an empty one 0, so waiting for 0 rows is not satisfied by a
    // table that isn't there.
    int rows(QWidget* page, const QString& table) {
        auto* t = shown<QTableWidget>(page, table);
        return t ? t->rowCount() : -1;
    }
};

}  // namespace

TEST_F(DeveloperPagesTest, TheFirstVisitFillsTheCompaniesAndFilesPageOnTenAtATime) {
    // Counted before the page opens, so the test does not depend on how many companies the fixture
    // stores.
    const int stored = int(await(services->companies.listCompanies()).items().size());
    for (int i = 1; i <= 12; ++i)
        await(services->files.addFile(png(Qt::red), QStringLiteral("image/png"),
                                      QStringLiteral("photo %1").arg(i)));
    TestProvider bench(*services);
    auto* page = openBench(bench);
    // No button pressed: the companies, the countries and the currencies are fetched.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rows(page, "test-companies") == stored && settleDetached(); }));
    EXPECT_EQ(shown<QComboBox>(page, "test-countries")->count(), bench.state().countrylist.size());

    press(page, "test-fetch-files");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(page, "test-files") == 10; }));
    EXPECT_EQ(shown<QTableWidget>(page, "test-files")->item(0, 2)->text(), "photo 1");
    // 1 × 10 is below the 12 files: one more page.
    press(page, "test-load-more");
    // The second page replaces the first: 12 - 10 = 2 rows, not 12.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(page, "test-files") == 2; }));
    // Two pages of ten cover 20, which is no longer below 12, so the button is gone.
    EXPECT_EQ(shown<QPushButton>(page, "test-load-more"), nullptr);
    EXPECT_EQ(shown<QLabel>(page, "test-products-page")->text(), "Page 1 of 12");

    // Deleting a file also moves on: the page after the last is empty.
    const QString fileId = bench.state().files.first().fileId().value();
    // The button's name carries the file's id. The id is read before the press because the list it
    // comes from is empty afterwards.
    press(page, "test-delete-file-" + fileId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(page, "test-files") == 0; }));
    EXPECT_FALSE(await(services->files.getFile(fileId)).has_value());
}

TEST_F(DeveloperPagesTest, AnUploadNeedsAnImageAndATitleAndKeepsNothingOnceStored) {
    TestProvider bench(*services);
    auto* page = openBench(bench);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settleDetached(); }));
    // Asks the service, not the page, so a refused upload is shown to have stored nothing.
    const auto storedFiles = [&] { return await(services->files.fetchFiles(1)).total(); };

    press(page, "test-submit-upload");
    // The whole list is compared, so exactly one bar may be showing.
    EXPECT_EQ(snackBars(), QStringList{"Please select an image and provide a title"});

    seams.images.answer = PickedImage{QStringLiteral("/photos/a.png"), png(Qt::blue)};
    press(page, "test-upload-image");
    // The picture arrives after the click has returned, so the preview has to be waited for before
    // the next submit.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown<QWidget>(page, "test-upload-preview") != nullptr; }));
    press(page, "test-submit-upload");  // still no title
    // The picture is there and only the title is missing, so each of the two is required by
    // itself.
    EXPECT_EQ(storedFiles(), 0);

    QTest::keyClicks(shown<QLineEdit>(page, "test-image-title"), "Vitrine");
    press(page, "test-submit-upload");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return snackBars().contains("File uploaded successfully"); }));
    EXPECT_EQ(storedFiles(), 1);
    EXPECT_TRUE(shown<QLineEdit>(page, "test-image-title")->text().isEmpty());
    EXPECT_EQ(shown<QWidget>(page, "test-upload-preview"), nullptr);
    // Nobody pressed the fetch button: the upload itself refreshes the table.
    EXPECT_EQ(rows(page, "test-files"), 1);
}

TEST_F(DeveloperPagesTest, AProductRowsDeleteRemovesItsCatalogue) {
    // The service's page 1 is the rows after the first ten: eleven matches show one.
    QList<qint64> catalogues;
    // Each catalogue gets one variant. The ids are kept in the order of creation, so the last
    // belongs to the one row the page will show.
    for (int i = 1; i <= 11; ++i) {
        ProductModel::Fields variant{.description = QStringLiteral("Red %1").arg(i)};
        catalogues.append(await(services->products.addProductCatalog(
            ProductCatalogModel({.name = QStringLiteral("Amina %1").arg(i),
                                 .description = QStringLiteral("Red scarf"),
                                 .products = QList<ProductModel>{ProductModel(variant)}}))));
    }
    TestProvider bench(*services);
    auto* page = openBench(bench);
    // Eleven catalogues are stored, yet both sections report none until the button is pressed.
    EXPECT_NE(shown<QLabel>(page, "test-no-products"), nullptr);
    EXPECT_NE(shown<QLabel>(page, "test-no-catalogues"), nullptr);
    press(page, "test-fetch-products");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(page, "test-products") == 1; }));
    // This column shows the catalogue's name, not the variant's "Red 11".
    EXPECT_EQ(shown<QTableWidget>(page, "test-products")->item(0, 1)->text(), "Amina 11");
    EXPECT_EQ(shown<QTableWidget>(page, "test-products")->item(0, 2)->text(), "10  دج");
    // With products, the catalogue section shows its headers alone.
    EXPECT_EQ(rows(page, "test-catalogues"), 0);

    const qint64 variant = bench.state().products.first().id().value();
    press(page, QStringLiteral("test-delete-product-%1").arg(variant));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown<QLabel>(page, "test-no-products") != nullptr; }));
    // The button carries the variant's id, but the whole catalogue goes with it. The first one,
    // which was not on the page, must remain.
    EXPECT_FALSE(await(services->products.getProductCatalog(catalogues.last())).has_value());
    EXPECT_TRUE(await(services->products.getProductCatalog(catalogues.first())).has_value());
}

TEST_F(DeveloperPagesTest, DeletingTheDatabaseAsksFirst) {
    // This row tells the old database from a new one in the count at the end.
    await(db().execute("INSERT INTO \"Partner\" (\"FirstName\") VALUES ('Nadia')"));
    TestProvider bench(*services);
    auto* page = openBench(bench);
    // Lets the page's own fetches finish first. One still running could open the database again
    // after its file is deleted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settleDetached(); }));
    const QString file = PlatformInterface::databasePath();
    ASSERT_TRUE(QFile::exists(file));

    // Looks the dialog up on each call, because the test opens it twice and a kept pointer would
    // outlive the first.
    const auto dialog = [&] { return shown<QWidget>(page, "test-delete-database-dialog"); };
    press(page, "test-delete-database");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }));
    press(dialog(), "test-delete-database-cancel");
    // Also waits for anything the cancel started, so the file is checked only after a wrong
    // deletion would have happened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr && settleDetached(); }));
    EXPECT_TRUE(QFile::exists(file));

    press(page, "test-delete-database");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }));
    press(dialog(), "test-delete-database-confirm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(file); }));
    // The next use opens a new, empty database.
    EXPECT_EQ(
        await(db().select("SELECT COUNT(*) AS n FROM \"Partner\"")).value(0).value("n").toInt(), 0);
}

TEST_F(DeveloperPagesTest, TheTestProductDialogRefusesWhatCannotBeReadAndClosesOtherwise) {
    // The texts typed into the four fields, and whether the dialog must accept them.
    struct Case {
        const char* name;
        const char* description;
        const char* price;
        const char* quantity;
        bool accepted;
    };
    // The refused cases each spoil one field: a zero, letters where a number belongs, or blanks
    // only. The last one has blanks around the name and price and passes, so surrounding spaces
    // are dropped before 120.5 is read.
    for (const Case c :
         {Case{"Tapis", "Laine", "0", "3", false}, Case{"Tapis", "Laine", "120", "0", false},
          Case{"Tapis", "Laine", "abc", "3", false}, Case{"Tapis", "Laine", "120", "trois", false},
          Case{"   ", "Laine", "120", "3", false}, Case{"Tapis", "  ", "120", "3", false},
          Case{" Tapis ", "Laine", " 120.5 ", "3", true}}) {
        // A new dialog for each case keeps the typed text of one out of the next.
        AddProductDialogTest dialog(std::nullopt, seams.images);
        dialog.show();
        QTest::keyClicks(shown<QLineEdit>(&dialog, "test-product-name"), c.name);
        QTest::keyClicks(shown<QPlainTextEdit>(&dialog, "test-product-description"), c.description);
        QTest::keyClicks(shown<QLineEdit>(&dialog, "test-product-price"), c.price);
        QTest::keyClicks(shown<QLineEdit>(&dialog, "test-product-quantity"), c.quantity);
        press(&dialog, "test-product-submit");
        // A dialog that was never closed has the result Rejected, so the visibility is checked
        // too.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.name << c.price;
        EXPECT_EQ(dialog.isVisible(), !c.accepted) << c.name << c.price;
        // The bar must disappear with its dialog, or the accepted case would find the message of
        // an earlier one.
        EXPECT_EQ(snackBars().contains("Please fill all fields correctly."), !c.accepted);
    }
}

TEST_F(DeveloperPagesTest, TheTestProductDialogShowsPickedImagesAndRefusesACataloguesPlaceholders) {
    const QByteArray first = png(Qt::red), second = png(Qt::green);
    AddProductDialogTest dialog(ProductCatalogModel({.name = QStringLiteral("Tapis"),
                                                     .description = QStringLiteral("Laine")}),
                                seams.images);
    dialog.show();
    EXPECT_EQ(shown<QPushButton>(&dialog, "test-product-submit")->text(), "Update Product");
    // A catalogue being edited fills the price with words, not a number, so submitting it
    // unchanged is refused and the dialog stays open.
    EXPECT_EQ(shown<QLineEdit>(&dialog, "test-product-price")->text(), "prices test");
    EXPECT_EQ(shown<QWidget>(&dialog, "test-product-carousel"), nullptr);
    press(&dialog, "test-product-submit");
    EXPECT_TRUE(dialog.isVisible());

    for (const QByteArray& bytes : {first, second}) {
        seams.images.answer = PickedImage{QStringLiteral("/p.png"), bytes};
        press(&dialog, "test-product-image");
        // The seam holds one answer at a time, so the first pick must be finished before the next
        // answer replaces it.
        ASSERT_TRUE(settleDetached());
    }
    EXPECT_EQ(dialog.gallery(), (QList<QByteArray>{first, second}));
    auto* carousel = shown<ImageCarousel>(&dialog, "test-product-carousel");
    ASSERT_NE(carousel, nullptr);
    EXPECT_EQ(carousel->count(), 2);
    // With two pictures the index goes from 0 to 1 and back to 0.
    carousel->turn();
    carousel->turn();
    EXPECT_EQ(carousel->current(), 0);  // back to the first after the last
}

TEST_F(DeveloperPagesTest, TheGridDemoEditsWithEnterMovesDownAndTabsAcross) {
    DataGridDemo demo;
    demo.resize(700, 400);
    demo.show();
    auto* grid = shown<QTableWidget>(&demo, "data-grid");
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Nom");
    grid->setFocus();
    grid->setCurrentCell(0, 1);
    QTest::keyClick(grid, Qt::Key_Return);
    // The table creates its editor inside the viewport when editing starts, so it can only be
    // looked up after the key.
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // The old text is selected so that typing replaces it and does not add to it.
    editor->selectAll();
    QTest::keyClicks(editor, "Sofiane");
    QTest::keyClick(editor, Qt::Key_Return);
    settleWidgets();  // the grid keeps the edit once the key is handled
    EXPECT_EQ(grid->item(0, 1)->text(), "Sofiane");
    // The second Return both stores the text and moves from row 0 to row 1 in the same column.
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 1);
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(grid->currentColumn(), 2);
}
