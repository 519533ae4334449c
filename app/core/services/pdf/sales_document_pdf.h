#pragma once

#include "core/models/business/order_model.h"
#include "core/models/business/quote_model.h"
#include "core/models/company/company_model.h"
#include "core/models/partner/partner_model.h"
#include "core/services/pdf/layout/pdf_layout.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace kordavel {

class CompanyService;
class InvoiceService;
class PartnerService;
class QuoteService;

// One printed line of an order or a quote; `discount` is a percentage.
struct SalesDocumentLine {
    QString description;
    Decimal quantity;
    std::optional<UnitOfMesure> unitOfMesure;
    std::optional<Decimal> unitPrice;
    Decimal discount;
    Decimal totalHT;
    Decimal totalAmount;
};

struct SalesDocument {
    QString currencySymbol;
    std::optional<QDateTime> date;
    Decimal discount;
    QList<SalesDocumentLine> lines;
    QStringList notes;
    std::optional<PartnerModel> partner;
    std::optional<PaymentMode> paymentMode;
    std::optional<PaymentTerm> paymentTerm;
    QString reference;
    QString title;
    Decimal totalAmount;
    Decimal totalHT;
    Decimal totalTax;
    bool noStampDuty = false;
    bool supplier = false;
};

// The layout that orders, purchase orders and quotes share.
class SalesDocumentPdf {
  public:
    explicit SalesDocumentPdf(CompanyService& companies) : _companies(companies) {}

    QCoro::Task<pdf::PdfDocument> build(const SalesDocument& document);

    // The stamp duty is the one in force at the document's date (`StampDuty`), as the postings
    // compute it.
    static pdf::BlockPtr totals(const SalesDocument& document, bool underIfu);
    static std::optional<pdf::BlockPtr> partnerBlock(const std::optional<PartnerModel>& partner,
                                                     bool supplier);

  private:
    CompanyService& _companies;
};

// What an order's document prints, as the sales services load it: the order with its lines,
// its partner and the reference of the quote it was made from.
struct OrderPdfSource {
    OrderModel order;
    std::optional<PartnerModel> partner;
    std::optional<QString> quoteRef;
};

class OrderPdfBuilder {
  public:
    OrderPdfBuilder(SalesDocumentPdf& layout, InvoiceService& invoices, PartnerService& partners,
                    QuoteService& quotes)
        : _layout(layout), _invoices(invoices), _partners(partners), _quotes(quotes) {}
    // Fails with "Order not found: <id>" when there is no such order.
    QCoro::Task<pdf::PdfDocument> build(qint64 orderId);
    QCoro::Task<OrderPdfSource> sourceOf(qint64 orderId);
    static SalesDocument documentOf(const OrderPdfSource& source);
    // "bon_commande_<ref>.pdf" or "bon_commande_fournisseur_<ref>.pdf", the id without a
    // reference.
    static QString fileName(const std::optional<QString>& reference, qint64 orderId, bool purchase);

  private:
    SalesDocumentPdf& _layout;
    InvoiceService& _invoices;
    PartnerService& _partners;
    QuoteService& _quotes;
};

class QuotePdfBuilder {
  public:
    QuotePdfBuilder(SalesDocumentPdf& layout, QuoteService& quotes, PartnerService& partners)
        : _layout(layout), _quotes(quotes), _partners(partners) {}
    // Fails with "Quote not found: <id>" when there is no such quote.
    QCoro::Task<pdf::PdfDocument> build(qint64 quoteId);
    QCoro::Task<pdf::PdfDocument> buildFrom(const QuoteModel& quote);
    // The quote and its partner, as the partner service loads it.
    QCoro::Task<pdf::PdfDocument> buildFrom(const QuoteModel& quote,
                                            const std::optional<PartnerModel>& partner);
    static SalesDocument documentOf(const QuoteModel& quote,
                                    const std::optional<PartnerModel>& partner);
    // "devis_<ref>.pdf", the id without a reference.
    static QString fileName(const QuoteModel& quote);

  private:
    SalesDocumentPdf& _layout;
    QuoteService& _quotes;
    PartnerService& _partners;
};

}  // namespace kordavel
