/*
 * Prints orders and quotes through one shared page layout. OrderPdfBuilder and QuotePdfBuilder
 * load their record and its partner, and their documentOf methods copy it into a SalesDocument,
 * which holds texts already translated and amounts already computed. SalesDocumentPdf::build then
 * turns that into pages without knowing which kind it came from; the supplier flag picks the
 * wording for a purchase. The company's tax regime is read during the build and decides which
 * columns, totals and notices appear. Amounts come from the record, except the stamp duty and the
 * sum due, which are worked out in totals.
 */
#include "core/services/pdf/sales_document_pdf.h"

#include "core/errors/app_exception.h"
#include "core/services/database/db_definition/tables/quote.g.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/quote/quote_service.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "core/services/pdf/pdf_common.h"

namespace kordavel {

using namespace pdf;

namespace {

// Makes missing and blank values test alike. Callers below use it only for that test and print the
// stored value.
QString blankToEmpty(const std::optional<QString>& value) {
    return value ? value->trimmed() : QString();
}

BlockPtr rightLine(const QString& content, const TextStyle& style) {
    return text(content, style, HAlign::right);
}

// Serves both order and quote lines, which offer the same accessors. The values are passed by
// position, so their order must follow SalesDocumentLine; swapping two amounts of the same type
// would still compile.
template <typename Line>
SalesDocumentLine printedLine(const Line& line) {
    return {line.description(), line.quantity(), line.unitOfMesure(), line.unitPrice(),
            line.discount(),    line.totalHT(),  line.totalAmount()};
}

}  // namespace

// Without a partner there is no block at all, and the caller adds nothing to the flow.
std::optional<BlockPtr> SalesDocumentPdf::partnerBlock(const std::optional<PartnerModel>& partner,
                                                       bool supplier) {
    if (!partner) return std::nullopt;
    const TextStyle small{9};
    QList<BlockPtr> lines;
    lines << text(pdfTr(supplier ? QStringLiteral("pdf.supplier") : QStringLiteral("pdf.customer"),
                        {{"name", partner->displayName()}}),
                  TextStyle().asBold());
    if (partner->defaultAddress()) {
        // Trimmed before the test so that an address with no filled fields does not leave a blank
        // line in the box.
        const QString address = partner->defaultAddress()->toFormattedString().trimmed();
        if (!address.isEmpty()) lines << text(address, small);
    }
    if (!blankToEmpty(partner->phoneNumber()).isEmpty())
        lines << text(pdfTr(QStringLiteral("pdf.phone"), {{"value", *partner->phoneNumber()}}),
                      small);
    if (!blankToEmpty(partner->email()).isEmpty()) lines << text(*partner->email(), small);
    // Follows the same rule as identifierLines: blank values are left out, and a pair without
    // values adds no line.
    auto pair = [&](const char* a, const std::optional<QString>& va, const char* b,
                    const std::optional<QString>& vb) {
        QStringList parts;
        if (!blankToEmpty(va).isEmpty()) parts << QString::fromUtf8(a) + *va;
        if (!blankToEmpty(vb).isEmpty()) parts << QString::fromUtf8(b) + *vb;
        if (!parts.isEmpty()) lines << text(parts.join(QStringLiteral("   ")), small);
    };
    pair("NIF : ", partner->nif(), "NIS : ", partner->nis());
    pair("RC : ", partner->rc(), "ART : ", partner->art());
    // The gap below the box belongs to the block, so it disappears together with a missing
    // partner.
    return column({box(column(lines), 8, 0.5), spacer(14)});
}

BlockPtr SalesDocumentPdf::totals(const SalesDocument& d, bool underIfu) {
    const QString& symbol = d.currencySymbol;
    // The duty is based on the document's total amount and is not contained in it. A document
    // marked noStampDuty gets zero, which also suppresses the duty and amount due lines at the
    // end.
    const Decimal duty =
        d.noStampDuty ? Decimal() : StampDuty::forMode(d.totalAmount, d.paymentMode, d.date);
    const TextStyle normal{10};
    QList<BlockPtr> lines;
    if (d.paymentMode)
        lines << rightLine(
            pdfTr(
                QStringLiteral("pdf.payment_mode"),
                {{"mode", pdfTr(QStringLiteral("enum.payment_mode.") + enumName(*d.paymentMode))}}),
            normal);
    if (d.paymentTerm)
        lines << rightLine(
            pdfTr(
                QStringLiteral("pdf.payment_term"),
                {{"term", pdfTr(QStringLiteral("enum.payment_term.") + enumName(*d.paymentTerm))}}),
            normal);
    lines << spacer(6);
    // Under the flat-rate regime no tax is shown separately, so the total before tax and the tax
    // amount are both left out.
    if (!underIfu) {
        lines << rightLine(
            pdfTr(QStringLiteral("pdf.total_ht"), {{"amount", pdfMoney(d.totalHT, symbol)}}),
            normal);
        lines << rightLine(
            pdfTr(QStringLiteral("pdf.total_tax"), {{"amount", pdfMoney(d.totalTax, symbol)}}),
            normal);
    }
    // Printed for information: the stored totals are not reduced by it here. A zero discount gives
    // no line.
    if (d.discount > Decimal())
        lines << rightLine(
            pdfTr(QStringLiteral("pdf.discount"), {{"amount", pdfMoney(d.discount, symbol)}}),
            normal);
    lines << spacer(4);
    lines << rightLine(
        pdfTr(underIfu ? QStringLiteral("pdf.total_ttc") : QStringLiteral("pdf.total"),
              {{"amount", pdfMoney(d.totalAmount, symbol)}}),
        {14, true});
    // With a total of 1000 and a duty of 10, the page shows the total 1000, the duty 10 and an
    // amount due of 1010. Without duty the total is the last line.
    if (duty > Decimal()) {
        lines << rightLine(
            pdfTr(QStringLiteral("pdf.stamp_duty"), {{"amount", pdfMoney(duty, symbol)}}), normal);
        lines << rightLine(pdfTr(QStringLiteral("pdf.amount_due"),
                                 {{"amount", pdfMoney(d.totalAmount + duty, symbol)}}),
                           {12, true});
    }
    return column(lines);
}

// The document is taken by reference and used after the first suspension, so the caller must keep
// it alive until the task has finished.
QCoro::Task<PdfDocument> SalesDocumentPdf::build(const SalesDocument& d) {
    // Fetched before any block is built, because the tax regime decides the table's columns as
    // well as the header's content.
    const std::optional<CompanyModel> company = co_await PdfCommon::currentCompany(_companies);
    const bool ifu = PdfCommon::underIfu(company);
    const QString& symbol = d.currencySymbol;

    Flow flow = PdfCommon::a4Flow();
    std::optional<QDate> date;
    // Converted to local time before the day is taken: 23:30 UTC on 31 January is 1 February in a
    // zone one hour ahead.
    if (d.date) date = d.date->toLocalTime().date();
    flow.add(PdfCommon::header(company, d.title, d.reference, date));
    if (auto partner = partnerBlock(d.partner, d.supplier)) flow.add(*partner);

    TableSpec lines;
    QStringList keys{QStringLiteral("common.description"), QStringLiteral("table.qty"),
                     QStringLiteral("pdf.unit_price"), QStringLiteral("doc.discount")};
    // The table has six columns, or five under the flat-rate regime, where the total before tax is
    // dropped and the last column is headed simply as the total.
    if (!ifu) keys << QStringLiteral("pdf.col_total_ht");
    keys << (ifu ? QStringLiteral("common.total") : QStringLiteral("pdf.col_total_ttc"));
    for (const QString& key : keys) lines.header.append({pdfTr(key)});
    lines.headerStyle.bold = true;
    lines.cellVAlign = VAlign::center;
    for (const SalesDocumentLine& line : d.lines) {
        QList<TableCell> cells{
            {line.description},
            {pdfQuantity(line.quantity, line.unitOfMesure)},
            {pdfMoney(line.unitPrice.value_or(Decimal()), symbol)},
            {line.discount.isZero() ? QString()
                                    : pdfDecimal(line.discount) + QStringLiteral(" %")}};
        // Must use the same condition as the header above, or the amounts would no longer stand
        // under their own headings.
        if (!ifu) cells.append({pdfMoney(line.totalHT, symbol)});
        cells.append({pdfMoney(line.totalAmount, symbol)});
        lines.rows.append(cells);
    }
    flow.add(table(std::move(lines)));
    flow.add(column({spacer(16), totals(d, ifu)}));
    // Skipped when there are no notes, so that the leading gap is not printed by itself.
    if (!d.notes.isEmpty()) {
        QList<BlockPtr> notes{spacer(16)};
        for (const QString& note : d.notes) notes << text(note, {10});
        flow.add(column(notes));
    }
    if (ifu) flow.add(column({spacer(12), text(ifuNotice(), {9, false, true})}));
    const TextStyle normal{10};
    // The seller's signature stands at the left and the other party's at the right, where a
    // purchase names the supplier instead of the customer.
    flow.add(column(
        {spacer(36),
         row({{text(pdfTr(QStringLiteral("pdf.quote_seller_sign")), normal), RowItem::Sizing::flex},
              {text(pdfTr(d.supplier ? QStringLiteral("pdf.supplier_sign")
                                     : QStringLiteral("pdf.quote_customer_sign")),
                    normal, HAlign::right),
               RowItem::Sizing::natural}},
             VAlign::top, 8)}));

    // Laid out only after the last block has been added, since the pages are made from what the
    // flow holds at this point.
    PdfDocument document = flow.layout();
    document.setTitle(d.title + u' ' + d.reference);
    co_return document;
}

SalesDocument OrderPdfBuilder::documentOf(const OrderPdfSource& source) {
    const OrderModel& order = source.order;
    // A buy order changes the title and the note, and through the supplier flag also the partner's
    // label and the right-hand signature.
    const bool purchase = order.orderType() == OrderType::buy;
    SalesDocument d;
    d.currencySymbol = order.currencySymbol().value_or(QString());
    d.date = order.orderDate();
    d.discount = order.discount();
    if (order.orderLines())
        for (const OrderLineModel& line : *order.orderLines()) d.lines.append(printedLine(line));
    // Added before the general note, because notes are printed in list order.
    if (source.quoteRef && !source.quoteRef->isEmpty())
        d.notes << pdfTr(QStringLiteral("pdf.from_quote"), {{"ref", *source.quoteRef}});
    d.notes << pdfTr(purchase ? QStringLiteral("pdf.purchase_order_note")
                              : QStringLiteral("pdf.order_note"));
    d.partner = source.partner;
    d.paymentMode = order.paymentMode();
    d.paymentTerm = order.paymentTerm();
    d.reference = order.orderRef().value_or(QString());
    d.title = pdfTr(purchase ? QStringLiteral("pdf.purchase_order") : QStringLiteral("pdf.order"));
    d.totalAmount = order.totalAmount();
    d.totalHT = order.totalHT();
    d.totalTax = order.totalTax();
    d.noStampDuty = order.noStampDuty();
    d.supplier = purchase;
    return d;
}

// Only the order is required. A missing partner or source quote leaves its field empty, and the
// page is printed without that part.
QCoro::Task<OrderPdfSource> OrderPdfBuilder::sourceOf(qint64 orderId) {
    std::optional<OrderModel> order = co_await _invoices.getOrder(orderId);
    if (!order) throw AppException(QStringLiteral("Order not found: ") + QString::number(orderId));
    // The order is moved from here, so the code below reads it through source.order.
    OrderPdfSource source{.order = std::move(*order), .partner = {}, .quoteRef = {}};
    if (source.order.partnerID())
        source.partner = co_await _partners.getPartner(*source.order.partnerID());
    if (const std::optional<QuoteData> quote = co_await _quotes.quoteOfOrder(orderId))
        source.quoteRef = quote->quoteRef;
    co_return source;
}

QCoro::Task<PdfDocument> OrderPdfBuilder::build(qint64 orderId) {
    const OrderPdfSource source = co_await sourceOf(orderId);
    // The temporary SalesDocument lives until the end of this full expression, which includes the
    // wait, so the reference held by the layout's build stays valid. Storing the task and awaiting
    // it in a later statement would break that.
    co_return co_await _layout.build(documentOf(source));
}

// Order 12 without a reference gives "bon_commande_12.pdf", or "bon_commande_fournisseur_12.pdf"
// for a purchase. pdfFileName then replaces characters such as a slash in the reference: "A/7"
// becomes "A-7".
QString OrderPdfBuilder::fileName(const std::optional<QString>& reference, qint64 orderId,
                                  bool purchase) {
    const QString ref = reference && !reference->isEmpty() ? *reference : QString::number(orderId);
    return pdfFileName(
        (purchase ? QStringLiteral("bon_commande_fournisseur_") : QStringLiteral("bon_commande_")) +
        ref + QStringLiteral(".pdf"));
}

// Does no loading itself, so the partner has to be fetched beforehand. The fields noStampDuty and
// supplier are not set here and keep the defaults of SalesDocument.
SalesDocument QuotePdfBuilder::documentOf(const QuoteModel& quote,
                                          const std::optional<PartnerModel>& partner) {
    SalesDocument d;
    d.currencySymbol = quote.currencySymbol().value_or(QString());
    // An invalid quote date leaves the field unset, so the header prints no date.
    if (quote.quoteDate().isValid()) d.date = quote.quoteDate();
    d.discount = quote.discount();
    for (const QuoteLineModel& line : quote.quoteLines()) d.lines.append(printedLine(line));
    // One validity note is added in either case: the end date, or a statement that there is none.
    d.notes << (quote.validUntil() ? pdfTr(QStringLiteral("pdf.quote_valid_until"),
                                           {{"date", pdfDate(*quote.validUntil())}})
                                   : pdfTr(QStringLiteral("pdf.quote_no_validity")));
    d.notes << pdfTr(QStringLiteral("pdf.quote_note"));
    d.partner = partner;
    d.paymentMode = quote.paymentMode();
    d.paymentTerm = quote.paymentTerm();
    d.reference = quote.quoteRef();
    d.title = pdfTr(QStringLiteral("pdf.quote"));
    d.totalAmount = quote.totalAmount();
    d.totalHT = quote.totalHT();
    d.totalTax = quote.totalTax();
    return d;
}

// Loads the quote and passes it down the two buildFrom overloads, the first adding the partner and
// the second the layout. The local quote outlives the awaited call, which holds it by reference.
QCoro::Task<PdfDocument> QuotePdfBuilder::build(qint64 quoteId) {
    const std::optional<QuoteModel> quote = co_await _quotes.get(quoteId);
    if (!quote) throw AppException(QStringLiteral("Quote not found: ") + QString::number(quoteId));
    co_return co_await buildFrom(*quote);
}

// For a caller that already has the quote, perhaps one not stored yet, as no quote is looked up
// here.
QCoro::Task<PdfDocument> QuotePdfBuilder::buildFrom(const QuoteModel& quote) {
    std::optional<PartnerModel> partner;
    if (quote.partnerID()) partner = co_await _partners.getPartner(*quote.partnerID());
    co_return co_await buildFrom(quote, partner);
}

QCoro::Task<PdfDocument> QuotePdfBuilder::buildFrom(const QuoteModel& quote,
                                                    const std::optional<PartnerModel>& partner) {
    co_return co_await _layout.build(documentOf(quote, partner));
}

// The reference is preferred, then the id; a quote with neither gives "devis_.pdf".
QString QuotePdfBuilder::fileName(const QuoteModel& quote) {
    const QString ref = !quote.quoteRef().isEmpty()
                            ? quote.quoteRef()
                            : (quote.id() ? QString::number(*quote.id()) : QString());
    return pdfFileName(QStringLiteral("devis_") + ref + QStringLiteral(".pdf"));
}

}  // namespace kordavel
