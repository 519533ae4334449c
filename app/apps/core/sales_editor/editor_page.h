#pragma once

#include "apps/core/sales_editor/deliveries_card.h"
#include "apps/core/sales_editor/payment_dialog.h"
#include "core/components/responsive/device_size.h"
#include "core/models/enums/enums.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace kordavel {

class DataChangeListener;
class DeliveryDraft;
class InvoiceProvider;
class OrderPdfBuilder;
class OrderProvider;
class PartnerPicker;
class QuotePdfBuilder;
class SalesDocumentPdf;
class TaxProvider;
struct ScreenServices;

// What the editor page works with: the screens' services, the holders above it and the moves it
// makes to other pages.
struct EditorPageContext {
    ScreenServices& services;
    OrderProvider& editor;
    TaxProvider& taxes;
    InvoiceProvider& invoices;
    PartnerPicker& partners;
    std::function<void(const QString& name, const QMap<QString, QString>& params)> goNamed;
    DeliveryDraft& delivery;
    // The document lists' credit-note dialog; none leaves the deliveries card without it.
    CreditNoteOpener creditNote = {};
    // The owner's capital movement for an injection; none leaves the payment dialog without it.
    CapitalInjection injectCapital = {};
};

// The sales document editor: a new or stored sale order, purchase order or quote, laid out for
// the window's width. It notices changes made elsewhere to the open document: it reloads when
// nothing is unsaved, says so with a reload button when something is, and says when the
// document is gone.
class EditOrderPageView : public QWidget {
    Q_OBJECT

  public:
    EditOrderPageView(EditorPageContext context, std::optional<qint64> documentId,
                      std::optional<OrderType> type, bool quote, QWidget* parent = nullptr,
                      std::chrono::milliseconds quiet = std::chrono::milliseconds(400));
    ~EditOrderPageView() override;

    std::optional<qint64> documentId() const { return _documentId; }
    int reloadCount() const { return _reloadCount; }
    // The deliveries card's place is shown once the order left its draft (never for quotes).
    bool showsDetails() const;
    void reload();

  private:
    void buildBody();
    void start();
    void showFailure(const QString& key);
    void syncBanner();
    void onDataChanged();
    QWidget* layout(DeviceSize size);
    QWidget* sheet(DeviceSize size);

    EditorPageContext _c;
    std::optional<qint64> _documentId;
    std::optional<OrderType> _type;
    bool _quote;
    int _reloadCount = 0;
    QVBoxLayout* _column;
    QWidget* _banner = nullptr;
    QWidget* _body = nullptr;
    DataChangeListener* _listener;
    std::unique_ptr<SalesDocumentPdf> _pdfLayout;
    std::unique_ptr<OrderPdfBuilder> _orderPdf;
    std::unique_ptr<QuotePdfBuilder> _quotePdf;
};

}  // namespace kordavel
