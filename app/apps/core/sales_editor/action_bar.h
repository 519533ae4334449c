#pragma once

#include "apps/core/sales_editor/payment_dialog.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace kordavel {

class Clock;
class DatePicker;
class DeliveryDraft;
class PartnerService;
class ResourcesService;
class TicketService;
class WorkingCapitalService;
struct DeliveryFormTexts;
class InvoiceProvider;
class OrderPdfBuilder;
class OrderProvider;
class PrintDialog;
class QuotePdfBuilder;
class QuoteService;
class InvoiceService;

struct ActionBarServices {
    OrderProvider& editor;
    InvoiceProvider& invoices;
    InvoiceService& invoiceService;
    QuoteService& quotes;
    OrderPdfBuilder& orderPdf;
    QuotePdfBuilder& quotePdf;
    PrintDialog& print;
    DatePicker& dates;
    Clock& clock;
    // Opens the editor of an order (the quote actions move to the order made from a quote).
    std::function<void(qint64 orderId)> openOrder;
    TicketService& tickets;
    DeliveryDraft& delivery;
    PartnerService& partners;
    ResourcesService& resources;
    WorkingCapitalService& capital;
    // The owner's injection offered by a purchase payment that the money does not cover.
    CapitalInjection injectCapital;
};

// The column of the document's actions: confirm and print a draft order; invoice, pay and print
// a confirmed one; turn a quote into an order, decline, reopen, open its order and print it.
// Every action that fails says why, ends its busy state and leaves the inputs as they were.
class ActionManager : public QWidget {
    Q_OBJECT

  public:
    ActionManager(ActionBarServices services, std::optional<qint64> documentId,
                  QWidget* parent = nullptr);

    bool busy() const { return _busy; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    std::optional<qint64> orderId() const;
    void sync();
    QPushButton* button(const QString& name, const QString& text, bool enabled,
                        std::function<void()> press);
    void run(QString context, std::function<QCoro::Task<void>()> work);
    void confirmOrder();
    void print();
    void invoiceAction();
    void quoteToOrder();
    void quoteMove(bool decline);
    void start();
    void deliveryNote();

    ActionBarServices _s;
    std::optional<qint64> _documentId;
    QVBoxLayout* _column;
    QString _shown;
    bool _busy = false;
    // The stored document is still being read: its lines may show before its id and partner.
    bool _loading = false;
    std::shared_ptr<DeliveryFormTexts> _deliveryTexts;
};

}  // namespace kordavel
