/*
 * Checks the layer that changes the stock figures of single product variants, and the service that
 * stores stock moves. Requests go through one batch call or through named methods for a single
 * request; outcomes come back in the order of the requests. Within a call, later requests build on
 * what earlier ones wrote, and an exception rolls the whole call back, whereas a refused or partly
 * covered request is just reported in its outcome. Stock moves are records of their own: storing
 * one leaves the figures alone.
 */
#include "core/models/business/amount_bounds.h"
#include "core/services/management/stock_move/stock_move_service_impl.h"
#include "tests/core/services/management/stock/stock_fixture.h"
#include "tests/support/failures.h"

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;
using kordavel::test::StoredFigures;

namespace {

using Status = StockOutcome::Status;

// Turns a null pointer into an empty optional, so that a table can tell a null column from "0".
std::optional<QString> t(const char* text) {
    return text ? std::optional(QString::fromLatin1(text)) : std::nullopt;
}

class ProductStockTest : public kordavel::test::StockFixture {};

// Each primitive from its starting figures: what it writes, and what it tells the caller when
// it could not do all of it.
TEST_F(ProductStockTest, EachPrimitiveMovesItsQuantitiesAndReportsWhatFellShort) {
    struct Case {
        const char* name;
        StockOperation operation;
        StoredFigures start;
        const char* quantity;
        StoredFigures end;
        Status status;
        // For a refused move, what the limiting figure held: available for a reservation, reserved
        // or expected for a release. It is 0 when the move was applied.
        const char* held;
        // The part of a shipment that neither reserved nor available stock covered. Shipping 10
        // with 4 reserved and 3 available leaves 10 - 4 - 3 = 3.
        const char* unrecorded;
    };
    // Reserving and releasing are all or nothing: one unit too many and the figures stay as they
    // were. Shipping and receiving always go through, because the goods have really moved. A
    // shipment takes reserved stock first, then available stock, and a negative available figure
    // is left as it is. A receipt adds its full quantity to available and lowers the expected
    // figure to 0 at most. The tenths show exact decimals: in doubles 0.3 - 0.1 is not 0.2.
    const Case cases[] = {
        {"reserve all that is available",
         StockOperation::reserve,
         {t("5"), t("1"), t("0")},
         "5",
         {t("0"), t("6"), t("0")},
         Status::applied,
         "0",
         "0"},
        {"reserve one more than available",
         StockOperation::reserve,
         {t("5"), t("1"), t("0")},
         "6",
         {t("5"), t("1"), t("0")},
         Status::notEnough,
         "5",
         "0"},
        {"reserve exactly, in tenths",
         StockOperation::reserve,
         {t("0.3"), t("0"), t("0")},
         "0.1",
         {t("0.2"), t("0.1"), t("0")},
         Status::applied,
         "0",
         "0"},
        {"release what is reserved",
         StockOperation::releaseReserved,
         {t("1"), t("2"), t("0")},
         "2",
         {t("3"), t("0"), t("0")},
         Status::applied,
         "0",
         "0"},
        {"release more than reserved",
         StockOperation::releaseReserved,
         {t("1"), t("2"), t("0")},
         "3",
         {t("1"), t("2"), t("0")},
         Status::notEnough,
         "2",
         "0"},
        {"expect on empty columns",
         StockOperation::addPreview,
         {},
         "4",
         {std::nullopt, std::nullopt, t("4")},
         Status::applied,
         "0",
         "0"},
        {"cancel part of what is expected",
         StockOperation::releasePreview,
         {t("0"), t("0"), t("2.5")},
         "0.5",
         {t("0"), t("0"), t("2")},
         Status::applied,
         "0",
         "0"},
        {"cancel more than expected",
         StockOperation::releasePreview,
         {t("0"), t("0"), t("2")},
         "3",
         {t("0"), t("0"), t("2")},
         Status::notEnough,
         "2",
         "0"},
        {"ship within reserved",
         StockOperation::shipReserved,
         {t("3"), t("4"), t("0")},
         "3",
         {t("3"), t("1"), t("0")},
         Status::applied,
         "0",
         "0"},
        {"ship beyond reserved and available",
         StockOperation::shipReserved,
         {t("3"), t("4"), t("0")},
         "10",
         {t("0"), t("0"), t("0")},
         Status::applied,
         "0",
         "3"},
        {"ship with negative available",
         StockOperation::shipReserved,
         {t("-2"), t("4"), t("0")},
         "10",
         {t("-2"), t("0"), t("0")},
         Status::applied,
         "0",
         "6"},
        {"ship from empty columns",
         StockOperation::shipReserved,
         {},
         "2",
         {t("0"), t("0"), std::nullopt},
         Status::applied,
         "0",
         "2"},
        {"receive more than expected",
         StockOperation::receivePreview,
         {t("1"), t("0"), t("4")},
         "10",
         {t("11"), t("0"), t("0")},
         Status::applied,
         "0",
         "0"},
        {"receive less than expected",
         StockOperation::receivePreview,
         {t("1"), t("0"), t("4")},
         "1.5",
         {t("2.5"), t("0"), t("2.5")},
         Status::applied,
         "0",
         "0"},
        {"add to empty stock",
         StockOperation::addToStock,
         {},
         "3",
         {t("3"), std::nullopt, std::nullopt},
         Status::applied,
         "0",
         "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = variant(catalogue(), c.start);
        const QList<StockOutcome> outcomes = await(stock.apply({{c.operation, id, d(c.quantity)}}));
        ASSERT_EQ(outcomes.size(), 1);
        EXPECT_EQ(figures(id), c.end);
        EXPECT_EQ(outcomes[0].status, c.status);
        EXPECT_EQ(outcomes[0].held, d(c.held));
        EXPECT_EQ(outcomes[0].unrecorded, d(c.unrecorded));
        // Applied is not the same as complete: a shipment beyond the stock is applied but leaves
        // an unrecorded part. The warning must be empty exactly when the outcome is complete.
        EXPECT_EQ(outcomes[0].complete(), c.status == Status::applied && d(c.unrecorded) == 0);
        EXPECT_EQ(outcomes[0].warning().isEmpty(), outcomes[0].complete());
    }
}

// The calls build on each other, so their order matters: the refused reservation leaves 3
// available, the shipment uses them up, and the last addition starts from 0.
TEST_F(ProductStockTest, TheNamedPrimitivesReportInTheInterfaceLanguage) {
    const qint64 id = stocked("3");
    EXPECT_EQ(await(stock.addToReservedStock(id, d("4"))).warning(),
              "Product #" + QString::number(id) +
                  ": 4 could not be reserved, only 3 available. Nothing was reserved.");
    // Nothing is reserved, so the 5 shipped units come out of the 3 available, which leaves 2 that
    // were not in stock.
    EXPECT_EQ(await(stock.shipReservedStock(id, d("5"))).warning(),
              "Product #" + QString::number(id) + ": 2 of the 5 shipped were not in stock.");
    EXPECT_EQ(await(stock.releasePreviewStock(999, d("1"))).warning(),
              "Product #999 does not exist: its stock was not changed.");
    EXPECT_TRUE(await(stock.addToStock(id, d("1"))).complete());
    EXPECT_EQ(figures(id).available, "1");
}

// Every primitive on an unknown variant writes nothing and says so.
TEST_F(ProductStockTest, AnUnknownVariantIsReportedAndNothingIsWritten) {
    // An existing variant beside the unknown one, to show that the requests do not land on another
    // row.
    const qint64 other = stocked("2");
    QList<StockRequest> requests;
    for (StockOperation operation :
         {StockOperation::reserve, StockOperation::releaseReserved, StockOperation::addPreview,
          StockOperation::releasePreview, StockOperation::shipReserved,
          StockOperation::receivePreview, StockOperation::addToStock})
        requests.append({operation, 4242, d("1")});
    const qint64 deltas = count("\"StockDelta\"");
    const QList<StockOutcome> outcomes = await(stock.apply(requests));
    // Each request gets an outcome of its own, also when the variant is missing; the first miss
    // does not end the batch.
    ASSERT_EQ(outcomes.size(), 7);
    for (const StockOutcome& outcome : outcomes) EXPECT_EQ(outcome.status, Status::productMissing);
    EXPECT_EQ(count("\"StockDelta\""), deltas);
    EXPECT_EQ(figures(other).available, "2");
}

// A figure is never written beyond the bound of quantities (12 digits before the point): the
// whole batch is refused and rolled back, so the stock-delta triggers, which compute in doubles,
// never journal an unreadable difference.
TEST_F(ProductStockTest, AFigureBeyondTheBoundOfQuantitiesIsNeverWritten) {
    // Twelve nines is the largest whole figure allowed, so a single further unit passes the bound.
    const qint64 full = stocked("999999999999");
    const qint64 other = stocked("5");
    const qint64 deltas = count("\"StockDelta\"");
    struct Case {
        const char* name;
        QList<StockRequest> requests;
        const char* refusal;
    };
    // In the first case the valid addition to the other variant comes first, so its unchanged 5
    // proves the rollback. In the other two the quantity itself is beyond the bound: 1e12 has 13
    // digits, and 1e400 does not even fit into a double.
    const QList<Case> cases{
        {"the figure would pass",
         {{StockOperation::addToStock, other, d("1")}, {StockOperation::addToStock, full, d("1")}},
         "The stock of product"},
        {"the quantity moved",
         {{StockOperation::addPreview, other, d("1e12")}},
         "The quantity moved of product"},
        {"a huge quantity",
         {{StockOperation::receivePreview, other, d("1e400")}},
         "The quantity moved of product"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            await(stock.apply(c.requests));
            ADD_FAILURE() << "applied";
        } catch (const AmountRangeError& error) {
            // The start of the message tells which check refused: the one on the resulting figure
            // or the one on the quantity moved.
            EXPECT_TRUE(error.message().startsWith(QLatin1String(c.refusal))) << error.what();
        }
        EXPECT_EQ(figures(full).available, "999999999999");
        EXPECT_EQ(figures(other).available, "5");
        EXPECT_EQ(count("\"StockDelta\""), deltas);
    }
    // At the bound, the delta is journalled as written.
    await(stock.apply({{StockOperation::addToStock, other, d("999999999994")}}));
    EXPECT_EQ(figures(other).available, "999999999999");
    // The newest row is the one of the addition above. Comparing it as text would show digits lost
    // or an exponent, which a numeric comparison could hide.
    EXPECT_EQ(await(db().select("SELECT \"Quantity_delta\" AS q FROM \"StockDelta\" ORDER BY "
                                "\"ID\" DESC LIMIT 1"))
                  .value(0)
                  .value("q")
                  .toString(),
              "999999999994.0000");
}

// The figures are read once a call: a later request for the same variant starts from what the
// earlier ones of the call wrote, so it is refused on what is left, not on what was there.
TEST_F(ProductStockTest, RepeatedVariantsInOneCallSeeEachOthersMoves) {
    const qint64 id = stocked("10");
    const qint64 other = stocked("4");
    // Available and reserved of the first variant run from 10 and 0 to 4 and 6, stay there for the
    // refused second 6, then go to 1 and 9, 1 and 4 after the shipment, and 3 and 4 after the
    // addition. The other variant's request in between must not disturb them.
    const QList<StockOutcome> outcomes =
        await(stock.apply({{StockOperation::reserve, id, d("6")},
                           {StockOperation::reserve, other, d("1")},
                           {StockOperation::reserve, id, d("6")},
                           {StockOperation::reserve, id, d("3")},
                           {StockOperation::shipReserved, id, d("5")},
                           {StockOperation::addToStock, id, d("2")}}));
    ASSERT_EQ(outcomes.size(), 6);
    EXPECT_EQ(outcomes[0].status, Status::applied);
    EXPECT_EQ(outcomes[2].status, Status::notEnough);
    EXPECT_EQ(outcomes[2].held, d("4"));
    EXPECT_EQ(outcomes[3].status, Status::applied);
    EXPECT_TRUE(outcomes[4].complete());
    EXPECT_EQ(figures(id), (StoredFigures{t("3"), t("4"), std::nullopt}));
    EXPECT_EQ(figures(other), (StoredFigures{t("3"), t("1"), std::nullopt}));
}

// Started together without waiting for each other, the calls still read what the previous one
// wrote: no update is lost and only one of two reservations of the last units passes.
TEST_F(ProductStockTest, PrimitivesStartedTogetherLoseNoUpdate) {
    const qint64 id = stocked("10");
    // The reservations are started before the additions. With the additions written first there
    // would be 20 available, enough for both sevens, and the test could no longer expect one to be
    // refused.
    QCoro::Task<StockOutcome> first = stock.addToReservedStock(id, d("7"));
    QCoro::Task<StockOutcome> second = stock.addToReservedStock(id, d("7"));
    std::vector<QCoro::Task<StockOutcome>> additions;
    for (int i = 0; i < 20; ++i) additions.push_back(stock.addToStock(id, d("0.5")));
    const StockOutcome a = await(std::move(first));
    const StockOutcome b = await(std::move(second));
    for (auto& addition : additions) await(std::move(addition));
    // Either reservation may win, but not both: 7 + 7 is more than the 10 there at the start.
    EXPECT_EQ(int(a.complete()) + int(b.complete()), 1);
    // One reservation and twenty additions of 0.5 give 10 - 7 + 10 = 13. A lost update would show
    // as a lower or higher figure.
    EXPECT_EQ(figures(id), (StoredFigures{t("13"), t("7"), std::nullopt}));
}

// The four primitives that wrap a write failure say which move failed; the others pass it on
// as it is. A failure rolls back the earlier requests of the same call.
TEST_F(ProductStockTest, AWriteFailureRollsTheCallBackAndIsWrappedWhereTheMoveSaysSo) {
    struct Case {
        StockOperation operation;
        const char* message;
    };
    const Case cases[] = {
        {StockOperation::reserve, "Failed to add reserved stock: "},
        {StockOperation::releaseReserved, "Failed to releas reserved stock: "},
        {StockOperation::addPreview, "Failed to add preview stock: "},
        {StockOperation::releasePreview, "Failed to releas preview stock: "},
        {StockOperation::shipReserved, ""},
        {StockOperation::receivePreview, ""},
        {StockOperation::addToStock, ""},
    };
    const qint64 first = stocked("5");
    // All three figures are 5, so a move of 1 is covered for every operation and gets as far as
    // the write that fails.
    const qint64 broken = variant(catalogue(), {t("5"), t("5"), t("5")});
    // The trigger fires for this one variant, so the first request of each call is written before
    // the second fails. RAISE(ABORT) undoes just the failing statement in SQLite; the earlier
    // write goes away only if the call rolls back its transaction. The id is put into the text
    // because a trigger cannot hold bound parameters.
    await(db().execute(
        QStringLiteral(
            "CREATE TEMP TRIGGER break_one BEFORE UPDATE ON \"Product\" WHEN OLD.\"ID\" = %1 "
            "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
            .arg(broken)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            await(stock.apply(
                {{StockOperation::addToStock, first, d("1")}, {c.operation, broken, d("1")}}));
            ADD_FAILURE() << "no failure";
        } catch (const AppException& error) {
            EXPECT_TRUE(error.message().startsWith(QString::fromLatin1(c.message)))
                << error.message().toStdString();
            // The cause from the database has to stay readable, whether or not a prefix was put
            // before it.
            EXPECT_TRUE(error.message().contains("disk full"));
            if (!*c.message) {
                EXPECT_FALSE(error.message().startsWith("Failed to"));
            }
        }
        // Still 5 and not 6: the addition that had succeeded was rolled back with the failing
        // move.
        EXPECT_EQ(figures(first).available, "5");
    }
}

// The service type is what excludes a variant, not the lack of a particular type: a catalogue
// without a type and one of another type both count as shippable.
TEST_F(ProductStockTest, OnlyExistingVariantsOfStockCataloguesAreShippable) {
    const qint64 storable = variant(catalogue());
    const qint64 untyped = variant(catalogue(std::nullopt));
    const qint64 other = variant(catalogue(QStringLiteral("consumable")));
    const qint64 service = variant(catalogue(QStringLiteral("service")));
    // A variant without any catalogue is left out, unlike one whose catalogue merely has no type.
    const qint64 orphan = variant(std::nullopt);
    EXPECT_TRUE(await(stock.shippableProductIds({})).isEmpty());
    // The id that does not exist is dropped without an error, and the repeated one appears once
    // because the result is a set.
    EXPECT_EQ(await(stock.shippableProductIds(
                  {storable, untyped, other, service, orphan, 9999, storable})),
              (QSet<qint64>{storable, untyped, other}));
}

class StockMoveServiceTest : public kordavel::test::StockFixture {
  protected:
    StockMoveServiceImpl moves{service};
};

// The move and its lines are stored as given; a move without lines is only its header; a line
// that cannot be stored leaves nothing of the move.
TEST_F(StockMoveServiceTest, AMoveIsStoredWithItsLinesOrNotAtAll) {
    // Both variants have 1 in stock, less than the 2.5 moved for the first, so a check against the
    // stock or a change to it would show here.
    const qint64 a = stocked("1");
    const qint64 b = stocked("1");
    // The order needs no lines; it is there to give the moves an order id that exists.
    const OrderModel sale = order(OrderType::sell, {});
    const QDateTime when = QDateTime::fromString("2026-03-01T10:00:00Z", Qt::ISODate);
    const qint64 id = await(moves.addStockMove(StockMoveModel(
        {.direction = StockMoveDirection::directionOut,
         .orderId = *sale.id(),
         .moveDate = when,
         .lines = {StockMoveLineModel(d("2.5"), a), StockMoveLineModel(d("1"), b)}})));
    // The dates are compared as points in time through julianday, so the test does not depend on
    // how the stored text is written.
    const SqlRows header = await(db().select(
        "SELECT \"Direction\" AS dir, \"Order_id\" AS o, \"Delivery_ID\" AS del, "
        "julianday(\"Move_date\") = julianday(?) AS sameDate FROM \"StockMove\" WHERE \"ID\" = ?",
        QStringLiteral("2026-03-01T10:00:00.000Z"), id));
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header[0].value("dir").toString(), "directionOut");
    EXPECT_EQ(header[0].value("o").toLongLong(), *sale.id());
    EXPECT_TRUE(header[0].value("del").isNull());
    EXPECT_EQ(header[0].value("sameDate").toInt(), 1);
    const SqlRows lines = await(
        db().select("SELECT \"Quantity\" AS q, \"Product_ID\" AS p, \"Warehouse_ID\" AS w FROM "
                    "\"StockMoveLine\" WHERE \"StockMove_ID\" = ? ORDER BY \"ID\"",
                    id));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].value("q").toString(), "2.5");
    EXPECT_EQ(lines[0].value("p").toLongLong(), a);
    EXPECT_TRUE(lines[0].value("w").isNull());
    EXPECT_EQ(lines[1].value("p").toLongLong(), b);
    // Recording the move has not changed the stock; the figures are moved by the requests tested
    // above.
    EXPECT_EQ(figures(a).available, "1");

    // Without lines and without a date the header is still stored, and the missing date stays null
    // instead of being filled in.
    const qint64 bare = await(moves.addStockMove(
        StockMoveModel({.direction = StockMoveDirection::directionIn, .orderId = *sale.id()})));
    EXPECT_GT(bare, id);
    EXPECT_TRUE(
        await(db().select("SELECT \"Move_date\" AS m FROM \"StockMove\" WHERE \"ID\" = ?", bare))
            .value(0)
            .value("m")
            .isNull());
    EXPECT_EQ(count("\"StockMoveLine\""), 2);

    // The header and the first line are valid, and product 777 fails the foreign key on the second
    // line. The counts below must therefore still be those of the two earlier moves, which shows
    // that header and lines are written in one transaction.
    EXPECT_TRUE(
        test::failureDetailOf([&] {
            await(moves.addStockMove(StockMoveModel(
                {.orderId = *sale.id(),
                 .lines = {StockMoveLineModel(d("1"), a), StockMoveLineModel(d("1"), 777)}})));
        }).contains(QStringLiteral("FOREIGN KEY constraint failed")));
    EXPECT_EQ(count("\"StockMove\""), 2);
    EXPECT_EQ(count("\"StockMoveLine\""), 2);
}

}  // namespace
