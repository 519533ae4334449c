#include "core/services/pdf/invoice_pdf_builder.h"

#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/partner.g.h"
#include "core/services/database/tables/table_support.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "core/services/pdf/pdf_common.h"

namespace kordavel {

using namespace pdf;

namespace {

QString referenceOrId(const InvoiceModel& invoice) {
    if (!invoice.invoiceRef().isEmpty()) return invoice.invoiceRef();
    return invoice.id() ? QString::number(*invoice.id()) : QString();
}

Decimal netTotal(const InvoiceModel& invoice) {
    return invoice.totalAmount() - invoice.discount().value_or(Decimal());
}

}  // namespace

QString InvoicePdfBuilder::fileName(const InvoiceModel& invoice) {
    const QString prefix = invoice.kind() == InvoiceKind::creditNote ? QStringLiteral("avoir_")
                                                                     : QStringLiteral("facture_");
    return pdfFileName(prefix + referenceOrId(invoice) + QStringLiteral(".pdf"));
}

QString InvoicePdfBuilder::pointOfSaleFileName(const InvoiceModel& invoice) {
    return pdfFileName(QStringLiteral("invoice_") + referenceOrId(invoice) +
                       QStringLiteral(".pdf"));
}

QCoro::Task<bool> InvoicePdfBuilder::stampWaived(const InvoiceModel& invoice) {
    if (!invoice.orderID()) co_return false;
    const SqlRows rows = co_await _database.database().select(
        QStringLiteral("SELECT \"No_stamp_duty\" FROM \"Order\" WHERE \"ID\" = ?"),
        *invoice.orderID());
    co_return !rows.isEmpty() && rows.front().value(QStringLiteral("No_stamp_duty")).toBool();
}

QCoro::Task<std::optional<QString>> InvoicePdfBuilder::originRef(const InvoiceModel& invoice) {
    AppDatabase& db = _database.database();
    if (invoice.originInvoiceID()) {
        const SqlRows rows = co_await db.select(
            QStringLiteral("SELECT \"Invoice_ref\" FROM \"Invoice\" WHERE \"ID\" = ?"),
            *invoice.originInvoiceID());
        if (rows.isEmpty() || rows.front().value(QStringLiteral("Invoice_ref")).isNull())
            co_return std::nullopt;
        co_return rows.front().value(QStringLiteral("Invoice_ref")).toString();
    }
    if (invoice.originTicketID()) {
        const SqlRows rows = co_await db.select(
            QStringLiteral("SELECT \"Ticket_ref\" FROM \"Ticket\" WHERE \"ID\" = ?"),
            *invoice.originTicketID());
        if (rows.isEmpty() || rows.front().value(QStringLiteral("Ticket_ref")).isNull())
            co_return std::nullopt;
        co_return rows.front().value(QStringLiteral("Ticket_ref")).toString();
    }
    co_return std::nullopt;
}

QCoro::Task<Decimal> InvoicePdfBuilder::stampDuty(const InvoiceModel& invoice) {
    if (invoice.paymentMode() != PaymentMode::cash || invoice.kind() == InvoiceKind::creditNote)
        co_return Decimal();
    AppDatabase& db = _database.database();
    std::optional<QDateTime> at = invoice.invoiceDate();
    if (invoice.orderID()) {
        const SqlRows rows = co_await db.select(
            QStringLiteral(
                "SELECT \"No_stamp_duty\", \"Order_date\" FROM \"Order\" WHERE \"ID\" = ?"),
            *invoice.orderID());
        if (!rows.isEmpty()) {
            if (rows.front().value(QStringLiteral("No_stamp_duty")).toBool()) co_return Decimal();
            const SqlValue date = rows.front().value(QStringLiteral("Order_date"));
            if (!date.isNull()) at = sql::parseDateTime(date.toString());
        }
    }
    co_return StampDuty::on(netTotal(invoice), at);
}

QCoro::Task<PdfDocument> InvoicePdfBuilder::build(const InvoiceModel& invoice) {
    const std::optional<CompanyModel> company = co_await PdfCommon::currentCompany(_companies);
    const bool creditNote = invoice.kind() == InvoiceKind::creditNote;
    std::optional<QString> origin;
    if (creditNote) origin = co_await originRef(invoice);
    const Decimal duty = co_await stampDuty(invoice);
    const QString symbol = invoice.currencySymbol().value_or(QString());
    const QString customer =
        invoice.partnerData() ? invoice.partnerData()->displayName() : QString();
    const bool ifu = PdfCommon::underIfu(company);

    Flow flow = PdfCommon::a4Flow();
    const QString title =
        pdfTr(creditNote ? QStringLiteral("pdf.credit_note") : QStringLiteral("pdf.invoice"));
    std::optional<QDate> date;
    if (invoice.invoiceDate()) date = invoice.invoiceDate()->date();
    flow.add(PdfCommon::header(company, title, invoice.invoiceRef(), date));
    if (creditNote && origin)
        flow.add(column({text(pdfTr(QStringLiteral("pdf.credit_note_of"), {{"ref", *origin}}),
                              TextStyle().asBold()),
                         spacer(8)}));
    if (!customer.isEmpty())
        flow.add(column({text(pdfTr(QStringLiteral("pdf.customer"), {{"name", customer}}),
                              TextStyle().asBold()),
                         spacer(12)}));

    TableSpec lines;
    for (const char* key :
         {"common.description", "table.qty", "pdf.unit_price", "doc.discount", "common.total"})
        lines.header.append({pdfTr(QString::fromLatin1(key))});
    lines.headerStyle.bold = true;
    lines.cellVAlign = VAlign::center;
    if (invoice.invoiceLines())
        for (const InvoiceLineModel& line : *invoice.invoiceLines())
            lines.rows.append({{line.description()},
                               {pdfQuantity(line.quantity(), line.unitOfMesure())},
                               {pdfMoney(line.unitPrice(), symbol)},
                               {pdfDecimal(line.discount())},
                               {pdfMoney(line.totalAmount(), symbol)}});
    flow.add(table(std::move(lines)));

    const Decimal discount = invoice.discount().value_or(Decimal());
    const Decimal total = netTotal(invoice);
    QList<BlockPtr> totals{spacer(16),
                           text(pdfTr(QStringLiteral("pdf.payment_mode"),
                                      {{"mode", pdfTr(QStringLiteral("enum.payment_mode.") +
                                                      enumName(invoice.paymentMode()))}}),
                                {10}, HAlign::right),
                           text(pdfTr(QStringLiteral("pdf.payment_term"),
                                      {{"term", pdfTr(QStringLiteral("enum.payment_term.") +
                                                      enumName(invoice.paymentTerm()))}}),
                                {10}, HAlign::right),
                           spacer(8)};
    if (discount > Decimal())
        totals << text(
            pdfTr(QStringLiteral("pdf.discount"), {{"amount", pdfMoney(discount, symbol)}}), {10},
            HAlign::right);
    const QString totalKey = creditNote ? QStringLiteral("pdf.credit_total")
                             : ifu      ? QStringLiteral("pdf.total_ttc")
                                        : QStringLiteral("pdf.total");
    totals << text(pdfTr(totalKey, {{"amount", pdfMoney(total, symbol)}}), {14, true},
                   HAlign::right);
    if (duty > Decimal()) {
        totals << text(
            pdfTr(QStringLiteral("pdf.stamp_duty"), {{"amount", pdfMoney(duty, symbol)}}), {10},
            HAlign::right);
        totals << text(
            pdfTr(QStringLiteral("pdf.amount_due"), {{"amount", pdfMoney(total + duty, symbol)}}),
            {12, true}, HAlign::right);
    }
    flow.add(column(totals));
    if (ifu) flow.add(column({spacer(16), text(ifuNotice(), {9, false, true})}));

    PdfDocument document = flow.layout();
    document.setTitle(title + u' ' + invoice.invoiceRef());
    co_return document;
}

}  // namespace kordavel
