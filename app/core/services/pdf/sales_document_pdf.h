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
class DatabaseService;
class StampDutySettings;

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
    SalesDocumentPdf(CompanyService& companies, DatabaseService& database)
        : _companies(companies), _database(database) {}

    QCoro::Task<pdf::PdfDocument> build(const SalesDocument& document);

    static pdf::BlockPtr totals(const SalesDocument& document, bool underIfu,
                                const StampDutySettings& stampDuty);
    static std::optional<pdf::BlockPtr> partnerBlock(const std::optional<PartnerModel>& partner,
                                                     bool supplier);

  private:
    CompanyService& _companies;
    DatabaseService& _database;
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
    explicit OrderPdfBuilder(SalesDocumentPdf& layout) : _layout(layout) {}
    QCoro::Task<pdf::PdfDocument> build(const OrderPdfSource& source);
    static SalesDocument documentOf(const OrderPdfSource& source);
    // "bon_commande_<ref>.pdf" or "bon_commande_fournisseur_<ref>.pdf", the id without a
    // reference.
    static QString fileName(const std::optional<QString>& reference, qint64 orderId, bool purchase);

  private:
    SalesDocumentPdf& _layout;
};

class QuotePdfBuilder {
  public:
    explicit QuotePdfBuilder(SalesDocumentPdf& layout) : _layout(layout) {}
    // The quote and its partner, as the partner service loads it.
    QCoro::Task<pdf::PdfDocument> buildFrom(const QuoteModel& quote,
                                            const std::optional<PartnerModel>& partner);
    static SalesDocument documentOf(const QuoteModel& quote,
                                    const std::optional<PartnerModel>& partner);
    // "devis_<ref>.pdf", the id without a reference.
    static QString fileName(const QuoteModel& quote);

  private:
    SalesDocumentPdf& _layout;
};

}  // namespace kordavel
