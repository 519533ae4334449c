// The stock pages follow the data their holders read: a write elsewhere, by whichever service,
// shows on the open page once the quiet time after the last write has passed.
#include "apps/core/stock_transformation/stock_status_view.h"
#include "core/components/data_change/data_change_listener.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/services/localization/localization.h"
#include "core/services/management/product/product_service.h"
#include "core/services/management/stock_adjustment/stock_adjustment_service.h"
#include "core/services/management/stock_transformation/stock_transformation_service.h"
#include "tests/apps/core/router/router_fixture.h"
#include "tests/core/components/component_support.h"
#include "tests/support/widget_lookup.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kordavel::test {
namespace {

class StockDataChangesTest : public RouterFixture {
  protected:
    void SetUp() override {
        RouterFixture::SetUp();
        initializeCompany();
        UIHelper::setTimer(&timer);
    }
    void TearDown() override {
        RouterFixture::TearDown();
        UIHelper::setTimer(nullptr);
    }

    // A plain stored catalogue of that quantity; its one variant's id.
    qint64 stocked(const QString& name, const char* quantity) {
        const qint64 catalogue = await(services->products.addProductCatalog(ProductCatalogModel(
            {.name = name,
             .productType = ProductType::storable,
             .withoutOptions = true,
             .products = QList<ProductModel>{ProductModel(
                 {.description = name, .buyPrice = Decimal(10), .sellPrice = Decimal(100)})}})));
        const qint64 variant =
            await(db().select("SELECT \"ID\" FROM \"Product\" WHERE \"ProductCatalog_ID\" = ?",
                              catalogue))
                .value(0)
                .value("ID")
                .toLongLong();
        await(db().execute("UPDATE \"Product\" SET \"Quantity\" = ? WHERE \"ID\" = ?",
                           QString::fromLatin1(quantity), variant));
        return variant;
    }
    QWidget* find(const QString& name) {
        return window ? shown<QWidget>(window.data(), name) : nullptr;
    }
    // What the status page says is on hand for the plain catalogue, "<none>" without its card.
    QString onHand() {
        auto* label =
            window ? shown<QLabel>(window.data(), QStringLiteral("sts_card_subtitle")) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
    static QString onHandText(const char* quantity) {
        return translate(QStringLiteral("stock.on_hand"),
                         {{QStringLiteral("qty"), QString::fromLatin1(quantity)}});
    }
    StockStatusHolder* statusHolder() { return router->findChild<StockStatusHolder*>(); }
    // The page's first read, and the ones it started, have ended.
    bool readsEnded() {
        return waitUntil([&] { return detachedTasksRunning() == 0; });
    }
    void openStatus() {
        start();
        go(QStringLiteral("/stock_transformations/status"));
        ASSERT_TRUE(waitUntil([&] { return onHand() == onHandText("3"); })) << qPrintable(onHand());
    }

    ManualUiTimer timer;
};

// An adjustment made elsewhere shows 400 ms after it; a burst of writes (a sale, two
// corrections) reads again once, 400 ms after the last of them.
TEST_F(StockDataChangesTest, TheStatusShowsAWriteElsewhereAfterTheQuietTimeAndABurstReadsOnce) {
    const qint64 salt = stocked(QStringLiteral("Sel"), "3");
    openStatus();
    StockStatusHolder* holder = statusHolder();
    ASSERT_NE(holder, nullptr);
    const int opened = holder->generation();

    await(services->stockAdjustments.adjust(Decimal(7), QStringLiteral("Carton retrouvé"), salt,
                                            StockAdjustmentReason::found));
    settleWidgets();
    timer.advance(399);
    ASSERT_TRUE(readsEnded());
    EXPECT_EQ(holder->generation(), opened) << "still quiet";
    EXPECT_EQ(onHand(), onHandText("3"));
    timer.advance(1);
    EXPECT_EQ(holder->generation(), opened + 1);
    ASSERT_TRUE(waitUntil([&] { return onHand() == onHandText("7"); })) << qPrintable(onHand());

    // A till sale, then two corrections, each within the quiet time of the one before.
    await(db().execute("UPDATE \"Product\" SET \"Quantity\" = '6' WHERE \"ID\" = ?", salt));
    settleWidgets();
    timer.advance(300);
    await(services->stockAdjustments.adjust(Decimal(5), QString(), salt,
                                            StockAdjustmentReason::damaged));
    settleWidgets();
    timer.advance(300);
    await(services->stockAdjustments.adjust(Decimal(4), QString(), salt,
                                            StockAdjustmentReason::damaged));
    settleWidgets();
    timer.advance(399);
    ASSERT_TRUE(readsEnded());
    EXPECT_EQ(holder->generation(), opened + 1) << "no read inside the burst";
    EXPECT_EQ(onHand(), onHandText("7"));
    timer.advance(1);
    ASSERT_TRUE(readsEnded());
    EXPECT_EQ(holder->generation(), opened + 2) << "one read for the burst";
    EXPECT_TRUE(waitUntil([&] { return onHand() == onHandText("4"); })) << qPrintable(onHand());
    timer.advance(5000);
    EXPECT_EQ(holder->generation(), opened + 2);
}

// Two reads in flight: the answer of the first, overtaken by the second, never reaches the page,
// which shows what the second read, after the write that came between them.
TEST_F(StockDataChangesTest, AnOvertakenReadIsDroppedAndTheLastOneShows) {
    const qint64 salt = stocked(QStringLiteral("Sel"), "3");
    openStatus();
    StockStatusHolder* holder = statusHolder();
    ASSERT_NE(holder, nullptr);
    QStringList settled;
    QObject::connect(holder, &LoadingHolder::changed, holder, [&] {
        // Read once the page has shown what it rendered.
        if (!holder->loadState().loading)
            QMetaObject::invokeMethod(
                holder, [&] { settled << onHand(); }, Qt::QueuedConnection);
    });
    auto* refresh = qobject_cast<QPushButton*>(find(QStringLiteral("sts_refresh")));
    ASSERT_NE(refresh, nullptr);

    // Both reads and the sale between them are queued before any answer comes back.
    QTest::mouseClick(refresh, Qt::LeftButton);
    QCoro::Task<void> sale =
        db().execute("UPDATE \"Product\" SET \"Quantity\" = '1' WHERE \"ID\" = ?", salt);
    QTest::mouseClick(refresh, Qt::LeftButton);
    await(std::move(sale));
    ASSERT_TRUE(readsEnded());
    EXPECT_TRUE(waitUntil([&] { return !settled.isEmpty(); }));
    EXPECT_EQ(settled, QStringList{onHandText("1")});
}

// A read that fails says so on the status line with Retry, in place of the catalogues; Retry once
// the table reads again shows them, and the line goes.
TEST_F(StockDataChangesTest, AFailedReadShowsTheStatusLineWithARetry) {
    stocked(QStringLiteral("Sel"), "3");
    await(db().execute("ALTER TABLE \"ProductCatalog\" RENAME TO \"ProductCatalog_x\""));
    start();
    go(QStringLiteral("/stock_transformations/status"));
    // The line stays, without its busy sign, once no read runs.
    ASSERT_TRUE(waitUntil([&] {
        return find(QStringLiteral("sts_error")) != nullptr &&
               find(QStringLiteral("sts_busy")) == nullptr;
    }));
    EXPECT_EQ(onHand(), "<none>");
    auto* retry = qobject_cast<QPushButton*>(find(QStringLiteral("sts_retry")));
    ASSERT_NE(retry, nullptr);
    EXPECT_FALSE(retry->accessibleName().isEmpty());

    await(db().execute("ALTER TABLE \"ProductCatalog_x\" RENAME TO \"ProductCatalog\""));
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return onHand() == onHandText("3"); })) << qPrintable(onHand());
    EXPECT_EQ(find(QStringLiteral("sts_error")), nullptr);
    EXPECT_EQ(find(QStringLiteral("sts_retry")), nullptr);
}

// Every stock page follows the tables it reads: what a service writes elsewhere appears on it
// once the quiet time has passed, not before.
TEST_F(StockDataChangesTest, EveryStockPageShowsAWriteElsewhereAfterTheQuietTime) {
    const qint64 flour = stocked(QStringLiteral("Farine"), "10");
    const qint64 bread = stocked(QStringLiteral("Pain"), "0");
    struct Case {
        const char* location;
        // The widget the write makes appear.
        QString appears;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"/stock_transformations/adjustments", QStringLiteral("sah_tile_0"),
         [&] {
             await(services->stockAdjustments.adjust(Decimal(8), QStringLiteral("Sac percé"), flour,
                                                     StockAdjustmentReason::damaged));
         }},
        {"/stock_transformations/recipes", QStringLiteral("srv_card_1"),
         [&] {
             const QList<StockRecipeLineModel> lines{
                 StockRecipeLineModel({.productId = flour,
                                       .quantity = Decimal(2),
                                       .role = StockMoveDirection::directionIn}),
                 StockRecipeLineModel({.productId = bread,
                                       .quantity = Decimal(5),
                                       .role = StockMoveDirection::directionOut})};
             await(services->stockTransformations.saveRecipe(
                 StockRecipeModel({.name = QStringLiteral("Fournée"), .lines = lines})));
         }},
        {"/stock_transformations/list", QStringLiteral("stl_card_1"),
         [&] {
             const QList<StockTransformationLineModel> lines{
                 StockTransformationLineModel({.productId = flour,
                                               .quantity = Decimal(1),
                                               .role = StockMoveDirection::directionIn}),
                 StockTransformationLineModel({.productId = bread,
                                               .quantity = Decimal(3),
                                               .role = StockMoveDirection::directionOut})};
             await(services->stockTransformations.createTransformation(
                 StockTransformationModel({.lines = lines})));
         }},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        go(QString::fromLatin1(c.location));
        ASSERT_TRUE(readsEnded());
        settleWidgets();
        ASSERT_EQ(find(c.appears), nullptr);
        c.write();
        settleWidgets();
        timer.advance(399);
        ASSERT_TRUE(readsEnded());
        settleWidgets();
        EXPECT_EQ(find(c.appears), nullptr) << "still quiet";
        timer.advance(1);
        EXPECT_TRUE(waitUntil([&] { return find(c.appears) != nullptr; }));
    }
}

}  // namespace
}  // namespace kordavel::test
