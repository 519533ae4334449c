#include "core/services/pdf/pdf_common.h"

#include "core/services/database/db_definition/app_database.h"
#include "core/services/localization/codegen_loader.h"
#include "core/services/management/company/company_service.h"

namespace kordavel {

using namespace pdf;

QString pdfTr(const QString& key, const TranslationArgs& namedArgs) {
    static const TranslationMap french =
        CodegenLoader::load(QString(), QStringLiteral("fr")).value_or(TranslationMap());
    return fillArguments(french.value(key, key), namedArgs);
}

QString pdfDecimal(const Decimal& value) {
    return value.toString();
}

QString pdfMoney(const Decimal& amount, const QString& currencySymbol) {
    return amount.toString() + u' ' + currencySymbol;
}

QString pdfQuantity(const Decimal& quantity, const std::optional<UnitOfMesure>& unit) {
    const QString figure = quantity.round(3).toString();
    if (!unit || *unit == UnitOfMesure::unit) return figure;
    return figure + u' ' + pdfTr(QStringLiteral("enum.unit.") + enumName(*unit));
}

QString pdfDate(const QDateTime& value) {
    return pdfDate(value.date());
}

QString pdfDate(const QDate& value) {
    return QStringLiteral("%1/%2/%3")
        .arg(value.day(), 2, 10, QLatin1Char('0'))
        .arg(value.month(), 2, 10, QLatin1Char('0'))
        .arg(value.year());
}

QString pdfDateTime(const QDateTime& value) {
    return pdfDate(value) + u' ' + value.time().toString(QStringLiteral("HH:mm"));
}

QString pdfFileName(const QString& name) {
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString safe = name.trimmed();
    for (QChar& c : safe)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c)) c = u'-';
    for (QChar& c : safe) {
        if (c != u'.') break;
        c = u'-';
    }
    return safe.isEmpty() ? QStringLiteral("document.pdf") : safe;
}

QString ifuNotice() {
    return QStringLiteral(
        "Contribuable soumis au régime de l'Impôt Forfaitaire Unique (IFU) – Non assujetti à la "
        "TVA");
}

BlockPtr lineRow(const QString& label, const QString& value, bool bold) {
    TextStyle style;
    style.bold = bold;
    return column({spacer(2),
                   row({{text(label, style), RowItem::Sizing::flex},
                        {text(value, style, HAlign::right), RowItem::Sizing::natural}},
                       VAlign::center, 8),
                   spacer(2)});
}

QCoro::Task<std::optional<CompanyModel>> PdfCommon::currentCompany(CompanyService& companies) {
    co_return co_await companies.getCompany();
}

BlockPtr PdfCommon::header(const std::optional<CompanyModel>& company, const QString& title,
                           const std::optional<QString>& reference,
                           const std::optional<QDate>& date) {
    QList<BlockPtr> left;
    if (company) {
        const TextStyle small{9};
        if (company->companyName()) left << text(*company->companyName(), {14, true});
        if (company->address()) left << text(company->address()->toFormattedString(), small);
        if (company->nif())
            left << text(pdfTr(QStringLiteral("pdf.nif"), {{"value", *company->nif()}}), small);
        if (company->phone())
            left << text(pdfTr(QStringLiteral("pdf.phone"), {{"value", *company->phone()}}), small);
    }
    QList<BlockPtr> right{text(title, {18, true}, HAlign::right)};
    if (reference)
        right << text(pdfTr(QStringLiteral("pdf.ref"), {{"value", *reference}}), {10},
                      HAlign::right);
    if (date && date->isValid()) right << text(pdfDate(*date), {10}, HAlign::right);
    return column(
        {row({{column(left), RowItem::Sizing::flex}, {column(right), RowItem::Sizing::natural}},
             VAlign::top, 12),
         spacer(16), rule(0.5, 0), spacer(8)});
}

BlockPtr PdfCommon::footer(const PageContext& context) {
    const TextStyle small{8};
    return row(
        {{text(pdfTr(QStringLiteral("pdf.generated_on"), {{"date", pdfDate(QDate::currentDate())}}),
               small),
          RowItem::Sizing::flex},
         {text(pdfTr(QStringLiteral("pdf.page"), {{"page", QString::number(context.page)},
                                                  {"pages", QString::number(context.pages)}}),
               small, HAlign::right),
          RowItem::Sizing::natural}},
        VAlign::center, 8);
}

Flow PdfCommon::a4Flow() {
    Flow flow(PageFormat::a4());
    flow.setFooter(&PdfCommon::footer);
    return flow;
}

}  // namespace kordavel
