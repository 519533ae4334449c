/*
 * Gives printed documents their shared wording, number and date forms, file names, header and
 * footer. Text goes through pdfTr, figures and dates through pdfLanguage, and both put French in
 * place of Arabic so that words and numbers on a page agree. The figure helpers build on one
 * another: pdfQuantity calls pdfDecimal, which takes its text from display::number and then evens
 * out the spaces. PdfCommon sits on top and uses these helpers for the header block and for the
 * footer that a4Flow attaches. The French text table is loaded when first needed and kept for
 * later calls.
 */
#include "core/services/pdf/pdf_common.h"

#include "core/models/format/display_format.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/localization/codegen_loader.h"
#include "core/services/localization/localization.h"
#include "core/services/management/company/company_service.h"

namespace kordavel {

using namespace pdf;

QString pdfTr(const QString& key, const TranslationArgs& namedArgs) {
    // Documents go to customers and the tax office: an Arabic interface prints them in French,
    // the other interfaces in their own language.
    if (!Localization::instance().language().startsWith(QLatin1String("ar")))
        return translate(key, namedArgs);
    // Loaded once, on the first call made under an Arabic interface, and not reloaded afterwards.
    // If the load gives nothing, the empty map stays for the life of the process and keys print as
    // themselves.
    static const TranslationMap french =
        CodegenLoader::load(QString(), QStringLiteral("fr")).value_or(TranslationMap());
    // The key doubles as the default value, so a missing text shows its key rather than a blank.
    return fillArguments(french.value(key, key), namedArgs);
}

QString pdfLanguage() {
    // pdfTr tests the raw interface language while this tests the result of formLanguage; the two
    // must switch to French together, or a page would mix French words with figures in another
    // form.
    const QString language = display::formLanguage(Localization::instance().language());
    return language == QLatin1String("ar") ? QStringLiteral("fr") : language;
}

namespace {

// The printed pages space figures with ordinary spaces, as the cash reports do.
QString printedSpaces(QString text) {
    // U+202F is the narrow no-break space and U+00A0 the no-break space; each is swapped one for
    // one, so the length of the text stays the same.
    text.replace(QChar(0x202F), u' ');
    text.replace(QChar(0x00A0), u' ');
    return text;
}

}  // namespace

QString pdfDecimal(const Decimal& value) {
    return printedSpaces(display::number(value, 3, pdfLanguage()));
}

QString pdfMoney(const Decimal& amount, const QString& currencySymbol) {
    // An empty symbol means the document carries no currency of its own, and display::currency()
    // fills in.
    return printedSpaces(
        display::money(amount, currencySymbol.isEmpty() ? display::currency() : currencySymbol,
                       display::Sign::plain, pdfLanguage()));
}

QString pdfQuantity(const Decimal& quantity, const std::optional<UnitOfMesure>& unit) {
    const QString figure = pdfDecimal(quantity);
    // No unit and the plain unit both give the bare figure, so callers need not test for a unit
    // first.
    if (!unit || *unit == UnitOfMesure::unit) return figure;
    return figure + u' ' + pdfTr(QStringLiteral("enum.unit.") + enumName(*unit));
}

QString pdfDate(const QDateTime& value) {
    return display::date(value, pdfLanguage());
}

QString pdfDate(const QDate& value) {
    return display::date(value, pdfLanguage());
}

QString pdfDateTime(const QDateTime& value) {
    return display::dateTime(value, pdfLanguage());
}

namespace {

// Characters that do not belong in a suggested file name: the path separators and the characters
// Windows refuses, control characters, and format characters (the bidi marks, embeddings,
// overrides and isolates among them), which can make a name read otherwise than it is stored
// ("invoice_\u202Efdp.exe" shows as "invoice_exe.pdf").
bool unwanted(QChar c) {
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    return c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c) ||
           c.category() == QChar::Other_Format;
}

// The name cut to `length` UTF-16 units without splitting a surrogate pair.
QString cut(const QString& name, qsizetype length) {
    if (name.size() <= length) return name;
    // When the last unit kept would be the first half of a pair, the whole pair is dropped: a cut
    // to 116 with a high surrogate at index 115 gives 115 units.
    if (length > 0 && name.at(length - 1).isHighSurrogate()) --length;
    return name.left(length);
}

}  // namespace

QString pdfFileName(const QString& name) {
    // Trimming comes before the dot check below, so a name such as "  .x" can't keep its leading
    // dot behind the spaces.
    QString safe = name.trimmed();
    for (QChar& c : safe)
        if (unwanted(c)) c = u'-';
    // Stops at the first character that is not a dot: "..a.pdf" becomes "--a.pdf", and the dot
    // before the extension stays.
    for (QChar& c : safe) {
        if (c != u'.') break;
        c = u'-';
    }
    // Reached for empty or blank input only, since the replacements above keep the length.
    if (safe.isEmpty()) return QStringLiteral("document.pdf");
    if (safe.size() <= kMaxFileNameLength) return safe;
    // Too long: the stem is cut, the extension kept.
    const qsizetype dot = safe.lastIndexOf(u'.');
    // An extension counts only if it has at most 10 characters with its dot; a longer tail is
    // treated as part of the stem and may be cut. A 200-character name ending in ".pdf" has its
    // dot at 196, so the stem is cut to 116 and the result is 120 long.
    const QString extension = dot > 0 && safe.size() - dot <= 10 ? safe.mid(dot) : QString();
    return cut(safe.left(safe.size() - extension.size()), kMaxFileNameLength - extension.size()) +
           extension;
}

QString ifuNotice() {
    return QStringLiteral(
        "Contribuable soumis au régime de l'Impôt Forfaitaire Unique (IFU) – Non assujetti à la "
        "TVA");
}

QList<BlockPtr> identifierLines(const std::optional<QString>& nif,
                                const std::optional<QString>& nis, const std::optional<QString>& rc,
                                const std::optional<QString>& art, const TextStyle& style) {
    QList<BlockPtr> lines;
    // Trimming serves only to detect blank values; the value itself is printed as stored. With a
    // NIF of "123" and a blank NIS the line reads "NIF : 123", without the separating spaces.
    auto pair = [&](const char* a, const std::optional<QString>& va, const char* b,
                    const std::optional<QString>& vb) {
        QStringList parts;
        if (va && !va->trimmed().isEmpty()) parts << QString::fromUtf8(a) + *va;
        if (vb && !vb->trimmed().isEmpty()) parts << QString::fromUtf8(b) + *vb;
        // A pair with two blank values adds no line, so the returned list may be empty.
        if (!parts.isEmpty()) lines << text(parts.join(QStringLiteral("   ")), style);
    };
    pair("NIF : ", nif, "NIS : ", nis);
    pair("RC : ", rc, "ART : ", art);
    return lines;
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
                           const std::optional<QDate>& date, bool identifiers) {
    QList<BlockPtr> left;
    // Without a company the left column stays empty, and the title side and the rule are still
    // printed.
    if (company) {
        const TextStyle small{9};
        if (company->companyName()) left << text(*company->companyName(), {14, true});
        if (company->address()) left << text(company->address()->toFormattedString(), small);
        if (identifiers) {
            left << identifierLines(company->nif(), company->nis(), company->rc(), company->art(),
                                    small);
        } else if (company->nif()) {
            left << text(pdfTr(QStringLiteral("pdf.nif"), {{"value", *company->nif()}}), small);
        }
        if (company->phone())
            left << text(pdfTr(QStringLiteral("pdf.phone"), {{"value", *company->phone()}}), small);
    }
    QList<BlockPtr> right{text(title, {18, true}, HAlign::right)};
    if (reference)
        right << text(pdfTr(QStringLiteral("pdf.ref"), {{"value", *reference}}), {10},
                      HAlign::right);
    // An invalid date is treated like a missing one.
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
    // Passed as a function, not as a finished block, because the page number and page count arrive
    // with the PageContext.
    flow.setFooter(&PdfCommon::footer);
    return flow;
}

}  // namespace kordavel
