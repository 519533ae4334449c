/*
 * Builds simple record models and reads their fields back: a page of results, an SQL failure and a
 * stock transformation. What matters is which values are kept apart and which defaults apply.
 */
#include "core/models/business/stock_transformation_model.h"
#include "core/models/failure.h"
#include "core/models/pagination.h"

#include <gtest/gtest.h>

namespace kordavel {
namespace {

TEST(RecordModelsTest, PlainHolders) {
    // The total, 11, is independent of the three items held.
    const Pagination<int> page({1, 2, 3}, 2, 3, 11);
    EXPECT_EQ(page.items().size(), 3);
    EXPECT_EQ(page.total(), 11);
    const SqlFailure failure(QStringLiteral("no such table: Foo"));
    // Read through the base type, the failure must still give its message.
    const Failure& asFailure = failure;
    EXPECT_EQ(asFailure.message().message(), QStringLiteral("no such table: Foo"));

    const StockTransformationModel pending(
        {.reference = QStringLiteral("TRF/4"),
         .lines = {StockTransformationLineModel({.productId = 1, .quantity = 2}),
                   StockTransformationLineModel(
                       {.productId = 2, .quantity = 1, .role = StockMoveDirection::directionIn})},
         .outputsPending = true});
    EXPECT_EQ(pending.outputsPending(), true);
    EXPECT_EQ(pending.completedAt(), std::nullopt);
    // The first line names no role, so it gets the default, directionOut.
    EXPECT_EQ(pending.lines().first().role(), StockMoveDirection::directionOut);
}

}  // namespace
}  // namespace kordavel
