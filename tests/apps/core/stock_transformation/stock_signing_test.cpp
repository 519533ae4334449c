/*
 * Exercises the list screen of stock transformations through real widgets, against a running test
 * session. Products and transformations are seeded through the services, with direct SQL for
 * values the tests impose on a row, then the router opens the list and the tests click, wait and
 * read. Checks compare the card texts with translated strings and the product quantities with what
 * the database holds. Card names carry the transformation's ID, so the tests depend on IDs
 * counting up from 1 in creation order.
 */
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "apps/core/screen_services/screen_services.h"
#include "apps/core/stock_transformation/stock_transformations_list.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/product/product_service.h"
#include "core/services/management/stock_transformation/stock_transformation_service.h"
#include "core/services/permissions/permission_service.h"
#include "tests/support/auth_session.h"
#include "tests/support/model_values.h"
#include "tests/support/seam_doubles.h"
#include "tests/support/widget_lookup.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// The transformations list against the local back end, signed in as alice, the owner of company
// 1, whose members are alice and bob.
class StockSigningTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session.start());
        session.company.id = 1;
        session.signIn(BackendPeer::alice());
        await(locator<PermissionService>().refresh());
        await(locator<CurrentContextService>().init());
        locator<CurrentContextService>().setSelectedCompanyId(1);
        locator<CurrentContextService>().setInitialized(true);
        services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(seams.seams()));
        router = makeAppRouter(*services, nullptr);
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        // The layout gives the view to the window as a child, so deleting the window deletes the
        // view as well.
        layout->addWidget(router->view());
        window->resize(1280, 800);
        window->show();
        UIHelper::setFeedbackHost(window);
    }
    void TearDown() override {
        // Both are guarded pointers: if something else has already destroyed the object, the
        // pointer is null and the delete does nothing.
        delete window.data();
        delete router.data();
        EXPECT_TRUE(settleDetached());
        UIHelper::setFeedbackHost(nullptr);
        await(services->database.close());
        // Released last, because closing the database above still goes through it.
        services.reset();
    }

    // Creates a catalogue holding one product and returns the product's ID, not the catalogue's.
    // The quantity is passed as text and written to the row as given.
    qint64 variant(const QString& name, const char* quantity) {
        ProductModel::Fields v{.description = name};
        v.sellPrice = Decimal(10);
        v.buyPrice = Decimal(4);
        ProductCatalogModel::Fields f{.name = name};
        f.productType = ProductType::storable;
        f.products = QList<ProductModel>{ProductModel(v)};
        const qint64 catalogue =
            await(services->products.addProductCatalog(ProductCatalogModel(f)));
        // The service call gives back the catalogue's ID, so the product is looked up through it.
        // With a single product in the catalogue, the first row is the right one.
        const qint64 id =
            await(services->database.database().select(
                      "SELECT \"ID\" FROM \"Product\" WHERE \"ProductCatalog_ID\" = ?", catalogue))
                .value(0)
                .value("ID")
                .toLongLong();
        await(services->database.database().execute(
            "UPDATE \"Product\" SET \"Quantity\" = ? WHERE \"ID\" = ?",
            QString::fromLatin1(quantity), id));
        return id;
    }
    // Gives the quantity as text, so callers compare strings: "4" and "4.0" would differ.
    QString onHand(qint64 product) {
        return await(services->database.database().select(
                         "SELECT \"Quantity\" AS q FROM \"Product\" WHERE \"ID\" = ?", product))
            .value(0)
            .value("q")
            .toString();
    }
    // Searches the visible top-level windows, so it reaches a separate dialog as well as the main
    // window's content. A window that bears the name itself is tried before its contents. The
    // result is null when nothing matches.
    template <typename T = QWidget>
    T* find(const QString& name) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // Skipping hidden windows lets a closed dialog count as gone even while its object
            // still exists.
            if (!top->isVisible()) continue;
            if (top->objectName() == name)
                if (auto* t = qobject_cast<T*>(top)) return t;
            if (T* w = shown<T>(top, name)) return w;
        }
        return nullptr;
    }
    // An absent card and an absent label both give an empty string, so this can be polled while
    // the list is still loading.
    QString subtitle(qint64 id) {
        QWidget* card = find(QStringLiteral("stl_card_%1").arg(id));
        auto* label = card ? shown<QLabel>(card, QStringLiteral("stl_card_subtitle")) : nullptr;
        return label ? label->text() : QString();
    }
    // The assertion leaves this helper before a null button is used, but it does not end the
    // calling test, which goes on with the failure recorded.
    void click(QWidget* button) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settleWidgets();
    }
    // Settles the widgets before each test of the condition, and gives up with false after 5000
    // milliseconds.
    bool until(const std::function<bool()>& condition) {
        return QTest::qWaitFor(
            [&] {
                settleWidgets();
                return condition();
            },
            5000);
    }

    AuthSession session;
    TestSeams seams;
    std::unique_ptr<ScreenServices> services;
    QPointer<AppRouter> router;
    QPointer<QWidget> window;
};

TEST_F(StockSigningTest, TheCreatorWaitsForAnotherMemberWhoSignsAndNamesComeFromTheMembers) {
    const qint64 flour = variant(QStringLiteral("Farine"), "1");
    const qint64 bread = variant(QStringLiteral("Pain"), "0");
    // Directions are seen from the transformation: "in" is consumed, so it lowers stock, and "out"
    // is produced, so it raises it. One run takes 2 flour and yields 4 bread.
    const auto lines = [&] {
        return QList<StockTransformationLineModel>{
            StockTransformationLineModel(
                {.productId = flour, .quantity = d("2"), .role = StockMoveDirection::directionIn}),
            StockTransformationLineModel({.productId = bread,
                                          .quantity = d("4"),
                                          .role = StockMoveDirection::directionOut})};
    };
    // Alice's own, and one bob made (as the row says), both awaiting a signature.
    await(services->stockTransformations.createTransformation(
        StockTransformationModel({.lines = lines(), .requiresSignature = true})));
    await(services->stockTransformations.createTransformation(
        StockTransformationModel({.lines = lines(), .requiresSignature = true})));
    // Both were created in alice's session, so the row is changed by hand, before the list reads
    // it.
    await(services->database.database().execute(
        "UPDATE \"StockTransformation\" SET \"CreatedByUserId\" = 'user-bob' WHERE \"ID\" = 2"));

    router->go(QStringLiteral("/stock_transformations/list"));
    // Text on card 2 serves as the sign that the list has loaded; card 1 is then read without a
    // wait of its own.
    ASSERT_TRUE(until([&] { return !subtitle(2).isEmpty(); }));
    EXPECT_TRUE(subtitle(1).contains(translate("stock.created_by", {{"name", "alice"}})));
    EXPECT_TRUE(subtitle(1).contains(translate("stock.awaiting_other_signature")));
    QWidget* own = find(QStringLiteral("stl_card_1"));
    // The creator's card shows the pending mark in place of a sign button.
    EXPECT_EQ(shown<QPushButton>(own, QStringLiteral("stl_sign")), nullptr);
    EXPECT_NE(shown<QWidget>(own, QStringLiteral("stl_pending")), nullptr);
    EXPECT_TRUE(subtitle(2).contains(translate("stock.created_by", {{"name", "bob"}})));
    EXPECT_TRUE(subtitle(2).contains(translate("stock.awaiting_your_signature")));

    // Signing drives the flour below zero: the list shows the signature, then the warning.
    click(shown<QPushButton>(find(QStringLiteral("stl_card_2")), QStringLiteral("stl_sign")));
    ASSERT_TRUE(until([&] {
        return subtitle(2).contains(translate("stock.signed_by", {{"name", "alice"}}));
    }));
    ASSERT_TRUE(until([&] { return UIHelper::currentSnackBar().startsWith("⚠ "); }));
    // Only the signed transformation has moved stock: 1 - 2 = -1 and 0 + 4 = 4. Had the unsigned
    // one counted too, these would be -3 and 8.
    EXPECT_EQ(onHand(flour), "-1");
    EXPECT_EQ(onHand(bread), "4");
    EXPECT_EQ(shown<QWidget>(find(QStringLiteral("stl_card_2")), QStringLiteral("stl_sign")),
              nullptr);
}

TEST_F(StockSigningTest, DeferredOutputsAreCompletedFromTheListAndAnEmptyDialogSendsNothing) {
    const qint64 flour = variant(QStringLiteral("Farine"), "10");
    const qint64 bread = variant(QStringLiteral("Pain"), "0");
    // Only the consumed line is given; the outputs are left to be entered later in the dialog.
    await(services->stockTransformations.createTransformation(StockTransformationModel(
        {.lines = {StockTransformationLineModel(
             {.productId = flour, .quantity = d("2"), .role = StockMoveDirection::directionIn})},
         .outputsPending = true})));
    router->go(QStringLiteral("/stock_transformations/list"));
    ASSERT_TRUE(until([&] { return subtitle(1).contains(translate("stock.awaiting_outputs")); }));
    click(shown<QPushButton>(find(QStringLiteral("stl_card_1")), QStringLiteral("stl_complete")));
    auto* dialog =
        find<CompleteTransformationDialog>(QStringLiteral("complete_transformation_dialog"));
    ASSERT_NE(dialog, nullptr);
    // The first output row must exist before confirming, since the empty attempt and the later
    // entry both rely on it.
    ASSERT_TRUE(until(
        [&] { return shown<QWidget>(dialog, QStringLiteral("ctd_output_row_0")) != nullptr; }));
    // Confirming with the row untouched must leave an error in the dialog, which stays open and is
    // filled in below.
    click(shown<QWidget>(dialog, QStringLiteral("ctd_confirm")));
    EXPECT_EQ(dialog->errorText(), translate("stock.add_output"));

    QWidget* row = shown<QWidget>(dialog, QStringLiteral("ctd_output_row_0"));
    auto* catalogues = shown<QComboBox>(row, QStringLiteral("stock_line_catalogue"));
    const int pain = catalogues->findText(QStringLiteral("Pain"));
    catalogues->setCurrentIndex(pain);
    // Setting the index from code does not emit this signal, which Qt keeps for a choice made by
    // the user, so it is sent by hand.
    emit catalogues->activated(pain);
    auto* quantity = shown<QLineEdit>(row, QStringLiteral("stock_line_quantity"));
    quantity->setFocus();
    QTest::keyClicks(quantity, QStringLiteral("6"));
    click(shown<QWidget>(dialog, QStringLiteral("ctd_confirm")));
    // The dialog's disappearance is the cue to read the stored record.
    ASSERT_TRUE(
        until([&] { return find(QStringLiteral("complete_transformation_dialog")) == nullptr; }));
    const auto stored = await(services->stockTransformations.getTransformation(1));
    ASSERT_TRUE(stored && stored->completedAt());
    // The expected text is built from the stored time, not the clock, so a minute passing during
    // the test cannot break the match.
    const QString recorded =
        translate("stock.outputs_recorded",
                  {{"date", stored->completedAt()->toLocalTime().toString("yyyy-MM-dd HH:mm")}});
    ASSERT_TRUE(until([&] { return subtitle(1).contains(recorded); })) << subtitle(1).toStdString();
    EXPECT_EQ(onHand(bread), "6");
    EXPECT_EQ(shown<QWidget>(find(QStringLiteral("stl_card_1")), QStringLiteral("stl_complete")),
              nullptr);
}

}  // namespace
