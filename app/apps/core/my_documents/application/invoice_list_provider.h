#pragma once

#include "apps/core/my_documents/application/document_list_support.h"
#include "core/components/list/paged_list_holder.h"
#include "core/models/business/invoice_model.h"

#include <chrono>

namespace kordavel {

class CancellationService;
class DataChangeListener;
class InvoiceService;
class TamsiraFeesProvider;
struct ScreenServices;

// What the bulk action of the invoice list will do with the ticked rows.
struct InvoiceBulkPlan {
    int deleted = 0;
    int cancelled = 0;
    int kept = 0;
};

// The state holder of the invoice list, for the application's life: the page of invoices and
// credit notes with its search, sort and the rows ticked on any page; the single and bulk
// delete-or-cancel; a reload of the query on show 400 ms after a change of the invoices, their
// lines, payments or partners. Every page load has the marketplace fees computed again.
class InvoiceListProvider : public PagedListHolder<InvoiceModel> {
    Q_OBJECT
  public:
    InvoiceListProvider(ScreenServices& services, TamsiraFeesProvider& fees,
                        QObject* parent = nullptr,
                        std::chrono::milliseconds quiet = std::chrono::milliseconds(400));

    TamsiraFeesProvider& fees() const { return _fees; }
    const QList<InvoiceModel>& selectedInvoices() const { return _ticked.rows(); }

    QCoro::Task<bool> canDeleteInvoice(qint64 invoiceId);
    // Each reloads the query on show once done.
    QCoro::Task<void> cancelInvoice(qint64 invoiceId);
    QCoro::Task<void> deleteInvoice(qint64 invoiceId);
    // Drafts deleted, other invoices cancelled by a credit note, credit notes left as they are,
    // one after the other; then a reload and an empty selection. A failure stops it: its text
    // names the documents already done, and the selection stays.
    QCoro::Task<void> deleteAndCancelSelected();
    QCoro::Task<InvoiceBulkPlan> planSelected();

  signals:
    void rowAction(const QString& action, const InvoiceModel& invoice);

  private:
    void mirrorSelection();

    InvoiceService& _invoices;
    CancellationService& _cancellation;
    TamsiraFeesProvider& _fees;
    TickedRows<InvoiceModel> _ticked;
    DataChangeListener* _listener = nullptr;
};

}  // namespace kordavel
