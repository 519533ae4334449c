/*
 * Turns a ticket into a one-page roll receipt and gives the file name for it. build() first awaits
 * the current company and the stamp duty, then adds the blocks to a single flow from top to
 * bottom, so the order of the add calls is the printed order. The duty is worked out afresh for
 * each build and joins the ticket's total only in print; nothing is written back.
 */
#include "core/services/pdf/ticket_pdf_builder.h"

#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/tables/table_support.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "core/services/pdf/pdf_common.h"

namespace kordavel {

using namespace pdf;

// With an empty reference and the id 42 the name is put together as "ticket_42.pdf"; with neither,
// the middle part is empty.
QString TicketPdfBuilder::fileName(const TicketModel& ticket) {
    const QString ref = !ticket.ticketRef().isEmpty()
                            ? ticket.ticketRef()
                            : (ticket.id() ? QString::number(*ticket.id()) : QString());
    return pdfFileName(QStringLiteral("ticket_") + ref + QStringLiteral(".pdf"));
}

QCoro::Task<Decimal> TicketPdfBuilder::stampDuty(const TicketModel& ticket) {
    // Any other payment mode ends here, before the database is touched.
    if (ticket.paymentMode() != PaymentMode::cash) co_return Decimal();
    AppDatabase& db = _database.database();
    // The ticket's own total and date are the fallback when no order row is found. Each is
    // replaced separately, so an order with a null date but a readable total gives the order's
    // total at the ticket's date.
    Decimal base = ticket.totalAmount();
    std::optional<QDateTime> at;
    if (ticket.ticketDate().isValid()) at = ticket.ticketDate();
    const SqlRows rows = co_await db.select(
        QStringLiteral("SELECT \"No_stamp_duty\", \"Order_date\", \"Total_amount\" FROM \"Order\" "
                       "WHERE \"ID\" = ?"),
        ticket.orderId());
    if (!rows.isEmpty()) {
        const SqlRow& order = rows.front();
        if (order.value(QStringLiteral("No_stamp_duty")).toBool()) co_return Decimal();
        if (!order.value(QStringLiteral("Order_date")).isNull())
            at = sql::parseDateTime(order.value(QStringLiteral("Order_date")).toString());
        if (const auto total =
                Decimal::tryParse(order.value(QStringLiteral("Total_amount")).toString()))
            base = *total;
    }
    co_return StampDuty::on(base, at);
}

QCoro::Task<PdfDocument> TicketPdfBuilder::build(const TicketModel& ticket) {
    // The ticket is held by reference across both awaits, so the caller must keep it alive until
    // the task ends.
    const std::optional<CompanyModel> company = co_await PdfCommon::currentCompany(_companies);
    const Decimal duty = co_await stampDuty(ticket);
    const QString symbol = ticket.currencySymbol().value_or(QString());
    const TextStyle small{8};

    Flow flow(PageFormat::roll80());
    if (company && company->companyName())
        flow.add(text(*company->companyName(), {12, true}, HAlign::center));
    if (company && company->address())
        flow.add(text(company->address()->toFormattedString(), small, HAlign::center));
    flow.add(spacer(6));
    flow.add(text(pdfTr(QStringLiteral("pdf.ticket")), {10, true}, HAlign::center));
    flow.add(text(pdfTr(QStringLiteral("pdf.ref"), {{"value", ticket.ticketRef()}}), small));
    if (ticket.ticketDate().isValid()) flow.add(text(pdfDateTime(ticket.ticketDate()), small));
    flow.add(rule());
    for (const TicketLineModel& line : ticket.ticketLines()) {
        const QString left = pdfQuantity(line.quantity(), line.unitOfMesure()) +
                             QStringLiteral(" x ") + pdfDecimal(line.unitPrice());
        flow.add(column({spacer(2), text(line.description(), small),
                         row({{text(left, small), RowItem::Sizing::flex},
                              {text(pdfMoney(line.totalAmount(), symbol), small, HAlign::right),
                               RowItem::Sizing::natural}},
                             VAlign::top, 6),
                         spacer(2)}));
    }
    flow.add(rule());
    // A zero duty prints no line, as for a sale not paid in cash or an order flagged without duty.
    if (duty > Decimal())
        flow.add(row(
            {{text(pdfTr(QStringLiteral("pdf.stamp_duty_label")), small), RowItem::Sizing::flex},
             {text(pdfMoney(duty, symbol), small, HAlign::right), RowItem::Sizing::natural}},
            VAlign::center, 6));
    const TextStyle total{10, true};
    // A ticket total of 1000 with a duty of 10 prints 1010; without duty the ticket's total is
    // printed unchanged.
    flow.add(
        row({{text(pdfTr(QStringLiteral("common.total")).toUpper(), total), RowItem::Sizing::flex},
             {text(pdfMoney(ticket.totalAmount() + duty, symbol), total, HAlign::right),
              RowItem::Sizing::natural}},
            VAlign::center, 6));
    flow.add(spacer(4));
    // The mode's label is looked up by a composed key, so a new payment mode needs a translation
    // under "enum.payment_mode." plus its enumName().
    flow.add(text(
        pdfTr(QStringLiteral("pdf.payment"), {{"mode", pdfTr(QStringLiteral("enum.payment_mode.") +
                                                             enumName(ticket.paymentMode()))}}),
        small));
    if (PdfCommon::underIfu(company)) {
        flow.add(spacer(6));
        flow.add(text(ifuNotice(), {7}));
    }
    flow.add(spacer(8));
    flow.add(text(pdfTr(QStringLiteral("pdf.thanks")), small, HAlign::center));

    PdfDocument document = flow.layout();
    document.setTitle(pdfTr(QStringLiteral("pdf.ticket")) + u' ' + ticket.ticketRef());
    co_return document;
}

}  // namespace kordavel
