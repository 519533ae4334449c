/*
 * Prints an invoice or credit note, and works out the figures the invoice model does not hold: the
 * stamp duty and the split between the amount before tax and each tax. The build awaits its
 * database lookups one after another, then adds the header, buyer, lines, totals and, under the
 * IFU regime, a notice. That regime also decides whether the tax breakdown is computed at all. The
 * database is only read here. The net total is the common base of the printed total and the stamp
 * duty, so both must keep using the same helper.
 */
#include "core/services/pdf/invoice_pdf_builder.h"

#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/partner.g.h"
#include "core/services/database/db_definition/tables/tax.g.h"
#include "core/services/database/tables/table_support.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "core/services/management/tax_service/taxes/business_tax.h"
#include "core/services/pdf/pdf_common.h"

namespace kordavel {

using namespace pdf;

namespace {

// An invoice with neither a reference nor an id gives an empty string, so the file names built on
// it then have nothing after their prefix.
QString referenceOrId(const InvoiceModel& invoice) {
    if (!invoice.invoiceRef().isEmpty()) return invoice.invoiceRef();
    return invoice.id() ? QString::number(*invoice.id()) : QString();
}

// A missing discount counts as zero. Stamp duty is not part of this total; the build adds it
// afterwards as a separate line.
Decimal netTotal(const InvoiceModel& invoice) {
    return invoice.totalAmount() - invoice.discount().value_or(Decimal());
}

// The printed name of a tax: a value-added tax by its rate ("TVA 19 %"), any other by its name.
QString taxLabel(const QString& name, const BusinessTax& rule) {
    // The result is also the key by which taxBreakdown groups amounts, so two value-added taxes
    // with the same fixed rate share one printed line whatever their names. Without a fixed rate
    // the name itself is used.
    if (name.startsWith(QLatin1String("TVA")) && rule.fixedRate())
        return pdfTr(QStringLiteral("pdf.vat_rate"), {{"rate", rule.fixedRate()->toString()}});
    return name;
}

}  // namespace

// Any kind other than a credit note takes the facture_ prefix.
QString InvoicePdfBuilder::fileName(const InvoiceModel& invoice) {
    const QString prefix = invoice.kind() == InvoiceKind::creditNote ? QStringLiteral("avoir_")
                                                                     : QStringLiteral("facture_");
    return pdfFileName(prefix + referenceOrId(invoice) + QStringLiteral(".pdf"));
}

// The kind is not looked at: a credit note gets the same prefix as an invoice here.
QString InvoicePdfBuilder::pointOfSaleFileName(const InvoiceModel& invoice) {
    return pdfFileName(QStringLiteral("invoice_") + referenceOrId(invoice) +
                       QStringLiteral(".pdf"));
}

// False when there is no order or its row is not found. stampDuty reads the same flag in its own
// query, along with the order's date, so a change to the waiver rule belongs in both places.
QCoro::Task<bool> InvoicePdfBuilder::stampWaived(const InvoiceModel& invoice) {
    if (!invoice.orderID()) co_return false;
    const SqlRows rows = co_await _database.database().select(
        QStringLiteral("SELECT \"No_stamp_duty\" FROM \"Order\" WHERE \"ID\" = ?"),
        *invoice.orderID());
    co_return !rows.isEmpty() && rows.front().value(QStringLiteral("No_stamp_duty")).toBool();
}

// The invoice link wins: once it is set, the ticket is not tried, even if the invoice's row or
// reference is missing. An empty result makes the build leave out the line naming the credited
// document.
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
    // Decided from the invoice alone, before any query is made.
    if (invoice.paymentMode() != PaymentMode::cash || invoice.kind() == InvoiceKind::creditNote)
        co_return Decimal();
    AppDatabase& db = _database.database();
    // The starting value, kept when there is no order, when its row is not found or when its date
    // is null.
    std::optional<QDateTime> at = invoice.invoiceDate();
    if (invoice.orderID()) {
        const SqlRows rows = co_await db.select(
            QStringLiteral(
                "SELECT \"No_stamp_duty\", \"Order_date\" FROM \"Order\" WHERE \"ID\" = ?"),
            *invoice.orderID());
        if (!rows.isEmpty()) {
            // A waived order ends the calculation whatever the amount or date.
            if (rows.front().value(QStringLiteral("No_stamp_duty")).toBool()) co_return Decimal();
            const SqlValue date = rows.front().value(QStringLiteral("Order_date"));
            if (!date.isNull()) at = sql::parseDateTime(date.toString());
        }
    }
    co_return StampDuty::on(netTotal(invoice), at);
}

// Starts from tax-included line totals and takes the taxes out. Say a line of 119 covers 100
// before tax and bears a tax of 19, and its discount share is 11.90: 107.10 remains, a ratio of
// 0.9, so the tax is 17.10 and the amount before tax 90.00.
QCoro::Task<InvoicePdfBuilder::TaxBreakdown> InvoicePdfBuilder::taxBreakdown(
    const InvoiceModel& invoice) {
    AppDatabase& db = _database.database();
    const QList<InvoiceLineModel> lines =
        invoice.invoiceLines().value_or(QList<InvoiceLineModel>());
    // The order lines billed, for their totals before tax.
    QHash<qint64, std::pair<Decimal, Decimal>> ordered;  // id -> (quantity, total before tax)
    QStringList ids;
    for (const InvoiceLineModel& line : lines)
        if (line.orderLineID()) ids << QString::number(*line.orderLineID());
    // The ids are integers written as digits, so they are joined into the IN list instead of being
    // bound one by one. Without any, the query is skipped and no line finds an order line.
    if (!ids.isEmpty()) {
        const SqlRows rows = co_await db.select(
            QStringLiteral("SELECT \"ID\", \"Quantity\", \"Total_HT\" FROM \"Order_line\" WHERE "
                           "\"ID\" IN (") +
            ids.join(u',') + u')');
        for (const SqlRow& row : rows) {
            const SqlValue quantity = row.value(QStringLiteral("Quantity"));
            const SqlValue before = row.value(QStringLiteral("Total_HT"));
            // An order line lacking either value is left out of the map, so the invoice line falls
            // back on its own total below.
            if (quantity.isNull() || before.isNull()) continue;
            ordered.insert(
                row.value(QStringLiteral("ID")).toLongLong(),
                {Decimal::parse(quantity.toString()), Decimal::parse(before.toString())});
        }
    }
    // The document discount shared over the lines as the posting shares it.
    Decimal total;
    for (const InvoiceLineModel& line : lines) total += line.totalAmount();
    const Decimal discount = invoice.discount().value_or(Decimal());
    QList<Decimal> shares(lines.size());
    // The shares start at zero and stay so unless there is a positive discount to spread. The test
    // on the total also keeps the division below from dividing by zero.
    if (!lines.isEmpty() && discount.sign() > 0 && total.sign() > 0) {
        Decimal given;
        // Stops before the last line, which takes what is left so that the shares add up to the
        // discount exactly. A discount of 10 over three lines of 100 gives 3.33, 3.33 and 3.34.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            shares[i] = (discount * lines[i].totalAmount()).divide(total, 10).round(2);
            given += shares[i];
        }
        shares.last() = discount - given;
    }
    // Taxes already looked up during this call, by id. An empty entry records a tax that could not
    // be loaded, so it is not queried again for the next line.
    QHash<qint64, std::optional<std::pair<QString, std::shared_ptr<const BusinessTax>>>> rules;
    TaxBreakdown breakdown;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const InvoiceLineModel& line = lines[i];
        const Decimal gross = line.totalAmount() - shares[i];
        // The part of the line left after its discount share. A line of zero takes 1, as there is
        // nothing to divide by.
        const Decimal ratio =
            line.totalAmount().isZero() ? Decimal(1) : gross.divide(line.totalAmount(), 10);
        Decimal before = line.totalAmount();
        // Scales the order line's total to the quantity billed: 10 ordered for 1000 before tax,
        // with 4 billed, gives 400. A zero ordered quantity leaves the line's own total as the
        // base.
        if (line.orderLineID() && ordered.contains(*line.orderLineID())) {
            const auto& [quantity, orderedBefore] = ordered.value(*line.orderLineID());
            if (!quantity.isZero())
                before = (orderedBefore * line.quantity()).divide(quantity, 10).round(2);
        }
        Decimal taxed;
        for (const qint64 taxId : line.taxIds().value_or(QList<qint64>())) {
            if (!rules.contains(taxId)) {
                const QList<TaxData> found = co_await db.selectFrom(
                    db.tax(), QStringLiteral("WHERE \"ID\" = ?"), SqlRunner::makeArgs(taxId));
                std::optional<std::pair<QString, std::shared_ptr<const BusinessTax>>> rule;
                // The rule stays empty when the row, its calculator class or the loaded calculator
                // is missing, and the tax is then skipped.
                if (!found.isEmpty() && found.first().calculatorClass) {
                    std::shared_ptr<const BusinessTax> loaded =
                        business_tax::loadData(*found.first().calculatorClass, found.first().data);
                    if (loaded) rule.emplace(found.first().name.value_or(QString()), loaded);
                }
                rules.insert(taxId, rule);
            }
            const auto& rule = rules.value(taxId);
            if (!rule) continue;
            // Each tax is worked out on the same undiscounted base, then scaled and rounded, so
            // one tax never enters the base of another.
            const Decimal amount = (rule->second->apply(before) * ratio).round(2);
            if (amount.isZero()) continue;
            taxed += amount;
            const QString label = taxLabel(rule->first, *rule->second);
            // A linear search over a list, where a hash would lose the order of first appearance
            // that the totals print in.
            bool added = false;
            for (auto& tax : breakdown.taxes)
                if (tax.first == label) {
                    tax.second += amount;
                    added = true;
                }
            if (!added) breakdown.taxes.append({label, amount});
        }
        // Taken as the remainder and not from the base above, so that the amount before tax plus
        // the taxes gives back the lines less their discount shares to the cent, whatever the
        // rounding of each tax.
        breakdown.totalBeforeTax += gross - taxed;
    }
    co_return breakdown;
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
    // Converted to local time before the day is taken: 23:30 UTC on 31 January is printed as 1
    // February in a zone one hour ahead.
    if (invoice.invoiceDate()) date = invoice.invoiceDate()->toLocalTime().date();
    flow.add(PdfCommon::header(company, title, invoice.invoiceRef(), date, true));
    if (creditNote && origin)
        flow.add(column({text(pdfTr(QStringLiteral("pdf.credit_note_of"), {{"ref", *origin}}),
                              TextStyle().asBold()),
                         spacer(8)}));
    if (!customer.isEmpty()) {
        QList<BlockPtr> buyer{text(pdfTr(QStringLiteral("pdf.customer"), {{"name", customer}}),
                                   TextStyle().asBold())};
        // Needs no further check, as a non-empty customer name can only have come from partner
        // data that is present.
        const PartnerData& partner = *invoice.partnerData();
        buyer << identifierLines(partner.nif, partner.nis, partner.rc, partner.art, {9});
        buyer << spacer(12);
        flow.add(column(buyer));
    }
    // Under the real regime the invoice carries its taxes: the lines' totals say they include
    // them, and the totals give what they come to before tax and each rate's VAT.
    std::optional<TaxBreakdown> taxed;
    if (!ifu) taxed = co_await taxBreakdown(invoice);

    TableSpec lines;
    // These four headings and the total added after them must match the five cells of each line
    // row below.
    for (const char* key : {"common.description", "table.qty", "pdf.unit_price", "doc.discount"})
        lines.header.append({pdfTr(QString::fromLatin1(key))});
    lines.header.append(
        {pdfTr(ifu ? QStringLiteral("common.total") : QStringLiteral("pdf.col_total_ttc"))});
    lines.headerStyle.bold = true;
    lines.cellVAlign = VAlign::center;
    // Without lines the table keeps only its header. Under IFU the discount is a plain figure,
    // zero included; otherwise zero is left blank and other values carry a percent sign.
    if (invoice.invoiceLines())
        for (const InvoiceLineModel& line : *invoice.invoiceLines())
            lines.rows.append(
                {{line.description()},
                 {pdfQuantity(line.quantity(), line.unitOfMesure())},
                 {pdfMoney(line.unitPrice(), symbol)},
                 {ifu                        ? pdfDecimal(line.discount())
                  : line.discount().isZero() ? QString()
                                             : pdfDecimal(line.discount()) + QStringLiteral(" %")},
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
    // Only a positive discount is printed, the same condition under which taxBreakdown spreads it.
    if (discount > Decimal())
        totals << text(
            pdfTr(QStringLiteral("pdf.discount"), {{"amount", pdfMoney(discount, symbol)}}), {10},
            HAlign::right);
    if (taxed) {
        totals << text(pdfTr(QStringLiteral("pdf.total_ht"),
                             {{"amount", pdfMoney(taxed->totalBeforeTax, symbol)}}),
                       {10}, HAlign::right);
        for (const auto& [label, amount] : taxed->taxes)
            totals << text(label + QStringLiteral(" : ") + pdfMoney(amount, symbol), {10},
                           HAlign::right);
    }
    const QString totalKey =
        creditNote ? QStringLiteral("pdf.credit_total") : QStringLiteral("pdf.total_ttc");
    totals << text(pdfTr(totalKey, {{"amount", pdfMoney(total, symbol)}}), {14, true},
                   HAlign::right);
    // Duty comes after the invoice total because it is charged on top: a total of 1000 with a duty
    // of 10 leaves 1010 to pay. Without duty both lines are dropped and the total stands as the
    // amount to pay.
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
