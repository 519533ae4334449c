#pragma once

#include "apps/core/my_documents/presentation/documents_routed_page.h"
#include "core/models/business/invoice_model.h"

#include <QCoro/QCoroTask>

namespace kordavel {

class InvoiceListProvider;
class RouterLocation;
struct ScreenServices;

// The routed invoice list ("invoices"): the device pages over the application's invoice list
// holder. Each invoice row deletes (a draft) or cancels, makes a credit note (confirmed, partly
// paid or paid invoices), opens its order and prints; a credit note row opens and prints only.
// The header leads to the sale orders for a new invoice and deletes or cancels the ticked rows.
class InvoiceListPage : public DocumentsRoutedPage {
    Q_OBJECT
  public:
    InvoiceListPage(InvoiceListProvider& holder, ScreenServices& services, RouterLocation& router,
                    QWidget* parent = nullptr);

  private:
    void rowAction(const QString& action, const InvoiceModel& invoice);
    QCoro::Task<void> deleteOrCancel(InvoiceModel invoice);
    QCoro::Task<void> credit(InvoiceModel invoice);
    QCoro::Task<void> print(InvoiceModel invoice);
    QCoro::Task<void> bulk();

    InvoiceListProvider& _holder;
    ScreenServices& _services;
    RouterLocation& _router;
};

}  // namespace kordavel
