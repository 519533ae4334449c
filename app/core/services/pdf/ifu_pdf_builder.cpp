/*
 * Prints the two yearly IFU documents: the declaration worksheet, and the register of sales or
 * purchases. Both builds follow the same path: await the current company, fill an A4 flow from the
 * header down, lay it out, then set the title. Taxes, instalments and totals are read from the
 * models, so this code decides only labels, order and format. The register is a single table whose
 * header, entry rows and total row must keep the same five columns.
 */
#include "core/services/pdf/ifu_pdf_builder.h"

#include "core/services/pdf/pdf_common.h"

namespace kordavel {

using namespace pdf;

namespace {

const QColor kHelpGrey(97, 97, 97);

// The switch has no default, so a compiler with enum warnings on can point here when an activity
// is added without a key. A value outside the cases gets an empty key.
QString activityKey(IfuActivity activity) {
    switch (activity) {
        case IfuActivity::goods:
            return QStringLiteral("ifu.goods");
        case IfuActivity::services:
            return QStringLiteral("ifu.services");
        case IfuActivity::autoEntrepreneur:
            return QStringLiteral("ifu.auto_entrepreneur");
    }
    return {};
}

}  // namespace

// The gap above the title is part of the block, so callers add no spacer of their own before a
// section.
BlockPtr IfuPdfBuilder::section(const QString& title) {
    return column({spacer(16), text(title, {11, true})});
}

QString IfuPdfBuilder::fileName(int year) {
    return pdfFileName(QStringLiteral("ifu_%1.pdf").arg(year));
}

QCoro::Task<PdfDocument> IfuPdfBuilder::build(const IfuDeclarationModel& d) {
    const std::optional<CompanyModel> company = co_await PdfCommon::currentCompany(_companies);
    Flow flow = PdfCommon::a4Flow();
    const QString title =
        pdfTr(QStringLiteral("pdf.ifu_title"), {{"year", QString::number(d.year())}});
    flow.add(PdfCommon::header(company, title));
    flow.add(column({text(pdfTr(QStringLiteral("pdf.ifu_header"),
                                {{"activity", pdfTr(activityKey(d.activity()))},
                                 {"threshold", pdfMoney(d.threshold(), QString())},
                                 {"minimum", pdfMoney(d.minimumTax(), QString())}}),
                          {10}),
                     spacer(4),
                     text(pdfTr(QStringLiteral("pdf.ifu_help")), {8, false, false, kHelpGrey})}));

    // Added to the tax label when the minimum tax applies. The two forms test it on different
    // bases: G12 on the forecast turnover, G12 bis on the actual one, so one may carry the suffix
    // without the other.
    const QString minimum = pdfTr(QStringLiteral("ifu.minimum_suffix"));
    QList<BlockPtr> g12{
        section(pdfTr(QStringLiteral("ifu.g12_section"), {{"date", pdfDate(d.g12Deadline())}})),
        rule(),
        lineRow(pdfTr(QStringLiteral("ifu.estimated_turnover")), pdfDecimal(d.forecastTurnover())),
        lineRow(pdfTr(QStringLiteral("ifu.rate")),
                pdfDecimal(d.ratePercent()) + QStringLiteral(" %")),
        lineRow(pdfTr(QStringLiteral("ifu.due")) +
                    (d.minimumApplies(d.forecastTurnover()) ? minimum : QString()),
                pdfDecimal(d.g12Tax()), true)};
    const QList<IfuInstallment> schedule = d.g12Schedule();
    // Translation keys count from 1 while the list counts from 0: the first instalment reads
    // ifu.installment_1. A longer schedule needs a key for each further instalment.
    for (int i = 0; i < schedule.size(); ++i)
        g12 << lineRow(QStringLiteral("  ") +
                           pdfTr(QStringLiteral("ifu.instalment"),
                                 {{"label", pdfTr(QStringLiteral("ifu.installment_%1").arg(i + 1))},
                                  {"from", pdfDate(schedule[i].from())},
                                  {"to", pdfDate(schedule[i].to())}}),
                       pdfDecimal(schedule[i].amount()));
    // Added only now, so that the instalments stand in the same column as the section they detail.
    flow.add(column(g12));

    // G12 bis sets the final tax against the G12 tax already due. The complement is the model's
    // own figure, not a subtraction of the two rows above it.
    flow.add(column(
        {section(
             pdfTr(QStringLiteral("ifu.g12bis_section"), {{"date", pdfDate(d.g12BisDeadline())}})),
         rule(), lineRow(pdfTr(QStringLiteral("ifu.actual_turnover")), pdfDecimal(d.turnover())),
         lineRow(pdfTr(QStringLiteral("ifu.charges")), pdfDecimal(d.charges())),
         lineRow(pdfTr(QStringLiteral("ifu.net_income")), pdfDecimal(d.netIncome())),
         lineRow(pdfTr(QStringLiteral("ifu.final")) +
                     (d.minimumApplies(d.turnover()) ? minimum : QString()),
                 pdfDecimal(d.g12BisTax())),
         lineRow(pdfTr(QStringLiteral("ifu.already_due")), pdfDecimal(d.g12Tax())), rule(1.5),
         lineRow(pdfTr(QStringLiteral("ifu.complement")), pdfDecimal(d.complement()), true)}));
    if (d.thresholdExceeded())
        flow.add(column({spacer(12), text(pdfTr(QStringLiteral("pdf.ifu_exceeded")),
                                          {10, true, false, QColor(198, 40, 40)})}));
    PdfDocument document = flow.layout();
    document.setTitle(title);
    co_return document;
}

QString IfuRegisterPdfBuilder::fileName(bool sales, int year) {
    return pdfFileName((sales ? QStringLiteral("registre_ventes_%1.pdf")
                              : QStringLiteral("registre_achats_%1.pdf"))
                           .arg(year));
}

// The one-character symbol makes the ending a known length: chopping two characters drops it and
// the space before it, so "1500.00 -" becomes "1500.00". This depends on pdfMoney putting the
// symbol last after one separator; a change there, or a longer symbol here, would cut into the
// figure or leave a remnant.
QString IfuRegisterPdfBuilder::amountText(const Decimal& amount) {
    // The register's column names the currency: the figure alone, as the other PDFs write it.
    return pdfMoney(amount, QStringLiteral("-")).chopped(2);
}

QCoro::Task<PdfDocument> IfuRegisterPdfBuilder::build(const IfuRegisterModel& reg) {
    const std::optional<CompanyModel> company = co_await PdfCommon::currentCompany(_companies);
    Flow flow = PdfCommon::a4Flow();
    const QString title = pdfTr(reg.sales() ? QStringLiteral("ifu_register.sales_title")
                                            : QStringLiteral("ifu_register.purchases_title"),
                                {{"year", QString::number(reg.year())}});
    flow.add(PdfCommon::header(company, title));
    flow.add(column({text(pdfTr(QStringLiteral("ifu_register.help")), {8, false, false, kHelpGrey}),
                     spacer(8)}));

    TableSpec spec;
    // Number, date, reference, partner, amount. The fixed columns take their widths first and the
    // two shares split the rest 2 to 3, so 300 left over would give 120 and 180. The header and
    // each row below list their cells in this order.
    spec.columns = {{TableColumn::Sizing::fixed, 28},
                    {TableColumn::Sizing::fixed, 62},
                    {TableColumn::Sizing::share, 2},
                    {TableColumn::Sizing::share, 3},
                    {TableColumn::Sizing::fixed, 80}};
    spec.paddingX = 4;
    spec.paddingY = 3;
    spec.headerStyle = {9, true};
    spec.cellStyle = {9};
    spec.headerAlign = HAlign::left;
    spec.headerBackground = QColor(238, 238, 238);
    spec.repeatHeader = false;
    const HAlign right = HAlign::right;
    spec.header = {{pdfTr(QStringLiteral("ifu_register.no"))},
                   {pdfTr(QStringLiteral("ifu_register.date"))},
                   {pdfTr(QStringLiteral("ifu_register.reference"))},
                   {pdfTr(reg.sales() ? QStringLiteral("ifu_register.customer")
                                      : QStringLiteral("ifu_register.supplier"))},
                   {pdfTr(QStringLiteral("ifu_register.amount")), std::nullopt, right}};
    int number = 0;
    for (const IfuRegisterEntry& entry : reg.entries()) {
        // A missing name means a counter sale in the sales register, and stays blank in the
        // purchases one. A name that is present but empty is printed as it is, without the counter
        // sale label.
        QString partner = entry.partnerName().value_or(QString());
        if (!entry.partnerName() && reg.sales())
            partner = pdfTr(QStringLiteral("ifu_register.counter_sale"));
        // The number is the entry's position in this register, starting at 1, so it follows the
        // model's order and is no stored id. An invalid date leaves its cell blank.
        spec.rows.append({{QString::number(++number)},
                          {entry.date().isValid() ? pdfDate(entry.date()) : QString()},
                          {entry.reference()},
                          {partner},
                          {amountText(entry.amount()), std::nullopt, right}});
    }
    const TextStyle bold{9, true};
    // The total is an ordinary last row, so it appears even when the register has no entries. The
    // blank cells keep the label and the amount under the partner and amount columns.
    spec.rows.append({{QString()},
                      {QString()},
                      {QString()},
                      {pdfTr(QStringLiteral("ifu_register.total")), bold},
                      {amountText(reg.total()), bold, right}});
    flow.add(table(std::move(spec)));
    PdfDocument document = flow.layout();
    document.setTitle(title);
    co_return document;
}

}  // namespace kordavel
