#pragma once

#include "core/models/business/invoice_model.h"
#include "core/services/pdf/layout/pdf_layout.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <utility>

namespace kordavel {

class CompanyService;
class DatabaseService;

// An invoice or a credit note on A4 pages.
class InvoicePdfBuilder {
  public:
    InvoicePdfBuilder(CompanyService& companies, DatabaseService& database)
        : _companies(companies), _database(database) {}

    QCoro::Task<pdf::PdfDocument> build(const InvoiceModel& invoice);

    // The invoice list's name: "facture_<ref>.pdf" or "avoir_<ref>.pdf", the id without a
    // reference.
    static QString fileName(const InvoiceModel& invoice);
    // The point of sale's name: "invoice_<ref>.pdf".
    static QString pointOfSaleFileName(const InvoiceModel& invoice);

    // The order of the invoice is flagged without stamp duty.
    QCoro::Task<bool> stampWaived(const InvoiceModel& invoice);
    // The reference of the invoice, else of the ticket, that a credit note credits.
    QCoro::Task<std::optional<QString>> originRef(const InvoiceModel& invoice);
    // What the lines come to before tax and each tax they bear, as the sale's posting books
    // them: each line's total before tax (its order line's, for the quantity it bills) and its
    // taxes, less the line's share of the document discount. Taxes by their printed label, in
    // first appearance.
    struct TaxBreakdown {
        Decimal totalBeforeTax;
        QList<std::pair<QString, Decimal>> taxes;
    };
    QCoro::Task<TaxBreakdown> taxBreakdown(const InvoiceModel& invoice);
    // The duty a cash invoice owes on its net total (lines less the document discount), under
    // the rules in force on its order's date (the invoice's date without an order), as its
    // posting charges it; 0 for other modes, credit notes and waived orders.
    QCoro::Task<Decimal> stampDuty(const InvoiceModel& invoice);

  private:
    CompanyService& _companies;
    DatabaseService& _database;
};

}  // namespace kordavel
