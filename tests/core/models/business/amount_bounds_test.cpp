/*
 * Checks the limits on the size of amounts at three levels: the plain tests isMoney and
 * isQuantity, the require functions that throw AmountRangeError with a named field, and
 * requireWithin, which goes through a whole order, product or transformation. The messages are
 * checked as well as the throwing, since they tell which field and line was refused.
 */
#include "core/models/business/amount_bounds.h"
#include "core/models/business/order_line_model.h"
#include "core/models/business/order_model.h"
#include "core/models/business/product_model.h"
#include "core/models/business/stock_transformation_model.h"
#include "tests/support/model_values.h"

#include <gtest/gtest.h>

namespace kordavel {
namespace {

using kordavel::test::d;

// Money holds 15 digits before the point, quantities 12, either sign; the decimals are free.
TEST(AmountBounds, MoneyHoldsFifteenWholeDigitsAndQuantitiesTwelve) {
    struct Case {
        const char* value;
        bool money;
        bool quantity;
    };
    // The values stand on both sides of each bound: 1000000000000 is the first whole number too
    // large for a quantity, 1000000000000000 the first too large for money. 1e400 lies far beyond
    // both and must be refused, not overflow.
    const Case cases[] = {
        {"0", true, true},
        {"999999999999.999999", true, true},
        {"-999999999999.5", true, true},
        {"1000000000000", true, false},
        {"999999999999999.99", true, false},
        {"-999999999999999.999", true, false},
        {"1000000000000000", false, false},
        {"-1000000000000000", false, false},
        {"1e400", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(bounds::isMoney(d(c.value)), c.money);
        EXPECT_EQ(bounds::isQuantity(d(c.value)), c.quantity);
    }
}

// The refusal names the field and quotes no more than 64 characters of the value.
TEST(AmountBounds, TheRefusalNamesTheFieldAndQuotesAShortValue) {
    // Caught by hand because the message is examined; without the failure after the call, an
    // accepted value would pass unnoticed.
    try {
        bounds::requireMoney(d("1e400"), QStringLiteral("The amount"));
        ADD_FAILURE() << "accepted";
    } catch (const AmountRangeError& error) {
        EXPECT_TRUE(error.message().startsWith(
            "The amount is too large: an amount holds at most 15 digits before the decimal point "
            "(10000"))
            << error.what();
        // Written out, 1e400 has 401 digits, so the quoted value must be cut and end in an
        // ellipsis.
        EXPECT_TRUE(error.message().endsWith(QStringLiteral("0\u2026).")));
        EXPECT_LT(error.message().size(), 160);
    }
    // An absent value has nothing to check and is accepted.
    EXPECT_NO_THROW(bounds::requireMoney(std::optional<Decimal>(), QStringLiteral("x")));
    EXPECT_THROW(bounds::requireQuantity(std::optional(d("1e12")), QStringLiteral("x")),
                 AmountRangeError);
}

// Each document, line, variant and transformation field is checked, and the first one beyond its
// bound is named.
TEST(AmountBounds, EveryFieldOfADocumentIsCheckedAndTheFirstBeyondIsNamed) {
    const OrderLineModel fine(
        {.quantity = d("2"), .unitPrice = d("10"), .totalAmount = d("20"), .totalHT = d("20")});
    // Other fields may be given, but their order lines are replaced by the fine line and the
    // second one.
    const auto order = [&](OrderLineModel second, OrderModel::Fields fields = {}) {
        fields.orderLines = QList<OrderLineModel>{fine, std::move(second)};
        return OrderModel(fields);
    };
    struct Case {
        const char* name;
        // Called later, inside the loop's try, so that a refusal is caught there and not thrown
        // while the table is being filled.
        std::function<void()> check;
        const char* refusal;  // none: accepted
    };
    // Each refused case sets a single value beyond its bound: 1e15 has 16 digits where money
    // allows 15, and 1e12 has 13 where a quantity allows 12.
    const Case cases[] = {
        {"fine order", [&] { bounds::requireWithin(order(fine)); }, nullptr},
        {"line price",
         [&] { bounds::requireWithin(order(fine.copyWith({.unitPrice = d("1e15")}))); },
         "The unit price of line 2 is too large"},
        {"line quantity",
         [&] { bounds::requireWithin(order(fine.copyWith({.quantity = d("1e12")}))); },
         "The quantity of line 2 is too large: a quantity holds at most 12 digits"},
        {"line tax", [&] { bounds::requireWithin(order(fine.copyWith({.totalTax = d("-1e16")}))); },
         "The tax of line 2 is too large"},
        {"order total", [&] { bounds::requireWithin(order(fine, {.totalAmount = d("1e15")})); },
         "The total is too large"},
        {"variant stock", [&] { bounds::requireWithin(ProductModel({.quantity = d("1e13")})); },
         "The quantity in stock is too large"},
        {"variant price", [&] { bounds::requireWithin(ProductModel({.sellPrice = d("2e15")})); },
         "The sale price is too large"},
        {"transformation cost",
         [&] {
             bounds::requireWithin(StockTransformationModel(
                 {.lines = {StockTransformationLineModel(
                      {.productId = 1, .quantity = d("1"), .unitCost = d("1e15")})}}));
         },
         "The unit cost of line 1 is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.check();
            // Reached only when nothing was thrown, which is right only for a case without a
            // refusal.
            EXPECT_EQ(c.refusal, nullptr);
        } catch (const AmountRangeError& error) {
            // Stops at an unexpected refusal: a null text would become an empty prefix, which
            // every message starts with.
            ASSERT_NE(c.refusal, nullptr) << error.what();
            EXPECT_TRUE(error.message().startsWith(QLatin1String(c.refusal))) << error.what();
        }
    }
}

}  // namespace
}  // namespace kordavel
