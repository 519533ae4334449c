/*
 * Checks how the amount paid against the total decides an invoice's status.
 */
#include "core/helpers/invoice_status_helper.h"

#include <gtest/gtest.h>

namespace kordavel {
namespace {

TEST(InvoiceStatusHelperTest, StatusFromAmountPaid) {
    struct Case {
        int paid, total;
        InvoiceStatus expected;
    };
    // Nothing paid is decided before fully paid: 0 of 0 stays confirmed although the total is
    // covered, and so does a negative amount. Paying more than the total counts as paid.
    const Case cases[] = {
        {0, 100, InvoiceStatus::confirmed},      {-5, 100, InvoiceStatus::confirmed},
        {100, 100, InvoiceStatus::paid},         {120, 100, InvoiceStatus::paid},
        {40, 100, InvoiceStatus::partiallyPaid}, {0, 0, InvoiceStatus::confirmed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(computeInvoiceStatus(c.paid, c.total), c.expected) << c.paid << "/" << c.total;
    EXPECT_EQ(computeInvoiceStatus(Decimal::parse(u"99.99"), 100), InvoiceStatus::partiallyPaid);
}

}  // namespace
}  // namespace kordavel
