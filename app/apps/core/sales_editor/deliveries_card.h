#pragma once

#include "apps/core/sales_editor/order_state.h"
#include "core/components/responsive/device_size.h"
#include "core/models/enums/enums.h"

#include <QFrame>
#include <QMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace kordavel {

class DeliveryService;
class InvoiceService;
class OrderProvider;
class TicketService;

// What a credit note is made of: the document's payment mode and its invoice or its ticket.
struct CreditTarget {
    std::optional<PaymentMode> paymentMode;
    std::optional<qint64> invoiceId;
    std::optional<qint64> ticketId;
};

// Opens the credit-note dialog of the document lists for that invoice or ticket; true when a
// credit note was made.
using CreditNoteOpener = std::function<QCoro::Task<bool>(QWidget*, CreditTarget)>;

struct DetailCardServices {
    OrderProvider& editor;
    DeliveryService& deliveries;
    InvoiceService& invoices;
    TicketService& tickets;
    // None leaves the credit-note button out.
    CreditNoteOpener creditNote;
    std::function<void(const QString& name, const QMap<QString, QString>& params)> goNamed;
};

// The confirmed invoice, else the ticket not cancelled, of the open order.
std::optional<CreditTarget> creditTargetOf(const OrderState& state);

// The order's deliveries and returns with their status, each opening the delivery editor; a
// delivery of what is not packed yet, the hand-over (or reception) of the whole order without a
// delivery, and the credit note of its invoice or ticket.
class DetailCard : public QFrame {
    Q_OBJECT

  public:
    DetailCard(DetailCardServices services, DeviceSize size, QWidget* parent = nullptr);

    bool loading() const { return _loading; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void sync();
    void rebuild();
    void clearBody();
    void addPackage();
    void handOver();
    void creditNote();

    DetailCardServices _s;
    QVBoxLayout* _body;
    QString _shown;
    int _generation = 0;
    bool _loading = false;
    bool _busy = false;
};

}  // namespace kordavel
