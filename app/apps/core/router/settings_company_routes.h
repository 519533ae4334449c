#pragma once

#include "apps/core/router/route.h"

namespace kordavel {

// The page reached with an accountant's code ("link_accountant", parameter "code").
Route linkAccountantRoute();
// One payment request of the maker ("seller_payment", parameter "paymentRef", query "result").
Route sellerPaymentRoute();

}  // namespace kordavel
