#pragma once

#include "core/components/list/paged_list_holder.h"
#include "core/services/management/payment/payment_service.h"

#include <QWidget>

namespace kordavel {

class DataChangeListener;
struct ScreenServices;

// The payments against invoices, newest first, a page at a time (10 rows at the start, 10, 25 or
// 50 offered), loaded again 400 ms after payments or invoices change.
class PaymentListHolder : public PagedListHolder<PaymentListEntry> {
    Q_OBJECT
  public:
    PaymentListHolder(PaymentService& payments, QObject* parent = nullptr);
};

// The routed page "payments": the title and the list as a table (desktop), cards two a row
// (tablet) or one a row (phone).
class PaymentListPage : public QWidget {
    Q_OBJECT
  public:
    PaymentListPage(PaymentListHolder& holder, ScreenServices& services, QWidget* parent = nullptr);

  private:
    PaymentListHolder& _holder;
    DataChangeListener* _changes;
};

}  // namespace kordavel
