/*
 * Turns a G50 declaration into an A4 worksheet. The build awaits the current company for the page
 * header, then adds blocks to one flow in print order (period, section A, section B, grand total)
 * and lays the flow out last. The figures come ready from the declaration: nothing here adds them
 * up or compares them.
 */
#include "core/services/pdf/g50_pdf_builder.h"

#include "core/services/pdf/pdf_common.h"

namespace kordavel {

using namespace pdf;

// Pads the month to two digits, so March gives 03. The period line and the document title both use
// it.
QString G50PdfBuilder::period(const G50DeclarationModel& declaration) {
    const QDate& start = declaration.periodStart();
    return QStringLiteral("%1/%2").arg(start.month(), 2, 10, QLatin1Char('0')).arg(start.year());
}

QString G50PdfBuilder::fileName(int year, int month) {
    return pdfFileName(QStringLiteral("g50_%1_%2.pdf").arg(year).arg(month));
}

QCoro::Task<PdfDocument> G50PdfBuilder::build(const G50DeclarationModel& g) {
    const std::optional<CompanyModel> company = co_await PdfCommon::currentCompany(_companies);
    Flow flow = PdfCommon::a4Flow();
    const QString title = pdfTr(QStringLiteral("pdf.g50_title"));
    flow.add(PdfCommon::header(company, title));
    const TextStyle section{11, true};
    // Translates its key, so a label without one, like TAP below, goes to lineRow directly. Bold
    // is kept for the VAT due and the grand total.
    auto figure = [](const char* key, const Decimal& value, bool bold = false) {
        return lineRow(pdfTr(QString::fromLatin1(key)), pdfDecimal(value), bold);
    };
    flow.add(column(
        {text(pdfTr(QStringLiteral("pdf.period"), {{"period", period(g)}}), {12, true}), spacer(4),
         text(pdfTr(QStringLiteral("pdf.g50_help")), {8, false, false, QColor(97, 97, 97)})}));
    flow.add(
        column({spacer(16), text(pdfTr(QStringLiteral("g50.section_a")), section), rule(),
                figure("g50.turnover", g.turnover()), figure("g50.vat_collected", g.vatCollected()),
                figure("g50.vat_deductible", g.vatDeductible()),
                figure("g50.vat_credit_previous", g.vatCreditPrevious()), rule(),
                figure("g50.vat_due", g.vatDue(), true),
                figure("g50.vat_credit_carry", g.vatCreditCarry())}));
    flow.add(
        column({spacer(16), text(pdfTr(QStringLiteral("g50.section_b")), section), rule(),
                lineRow(QStringLiteral("TAP"), pdfDecimal(g.tap())), figure("g50.irg", g.irg()),
                figure("g50.ibs_ifu", g.ibs()), figure("g50.stamp", g.stampDuty())}));
    flow.add(column({spacer(16), rule(1.5), figure("g50.total_due", g.totalAPayer(), true)}));
    PdfDocument document = flow.layout();
    document.setTitle(title + u' ' + period(g));
    co_return document;
}

}  // namespace kordavel
