#pragma once

#include "core/models/company/company_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"
#include "core/models/labels/label_translator.h"
#include "core/services/pdf/layout/pdf_layout.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kordavel {

class CompanyService;

// The printed text of a key in the interface language, except that an Arabic interface prints
// French; every "{name}" of the arguments filled in; the key itself when there is no text.
QString pdfTr(const QString& key, const TranslationArgs& namedArgs = {});

// The language of the printed figures and dates: the interface's, French for an Arabic one.
QString pdfLanguage();
// A number in the printed language's form (display::number), spaced with plain spaces.
QString pdfDecimal(const Decimal& value);
// Money in the printed language's form, two decimals and the symbol (the company's when the
// document has none): "1 500,00 DA".
QString pdfMoney(const Decimal& amount, const QString& currencySymbol);
// The quantity to 3 decimals, with the unit's printed label unless it is the plain unit.
QString pdfQuantity(const Decimal& quantity, const std::optional<UnitOfMesure>& unit);
// The printed language's date form (display::date), a stored instant in local time.
QString pdfDate(const QDateTime& value);
QString pdfDate(const QDate& value);
// The same with the local time of day.
QString pdfDateTime(const QDateTime& value);

// A file name to suggest to the print dialog: characters that are not allowed in a file name
// (path separators, ":*?\"<>|" and control characters) and format characters (bidi marks and
// controls) become "-", and a leading dot too, so the name never reaches outside the folder it
// is saved in and reads as it is; a name longer than 120 characters is cut, its extension kept.
QString pdfFileName(const QString& name);
inline constexpr qsizetype kMaxFileNameLength = 120;

// The fixed French notice of the flat-rate regime; never translated.
QString ifuNotice();

// The fiscal identifiers of a party as an invoice prints them: "NIF : x   NIS : y" and
// "RC : z   ART : w" (fixed texts, never translated), each part only when its value is not
// blank, a line only when one of its parts is there.
QList<pdf::BlockPtr> identifierLines(const std::optional<QString>& nif,
                                     const std::optional<QString>& nis,
                                     const std::optional<QString>& rc,
                                     const std::optional<QString>& art,
                                     const pdf::TextStyle& style);

// A label at the left edge and a value at the right edge, 2 pt above and below.
pdf::BlockPtr lineRow(const QString& label, const QString& value, bool bold = false);

class PdfCommon {
  public:
    // The company of the page header; its failure reaches the builder's caller.
    static QCoro::Task<std::optional<CompanyModel>> currentCompany(CompanyService& companies);
    static bool underIfu(const std::optional<CompanyModel>& company) {
        return company && company->taxRegime() == TaxRegime::ifu;
    }
    // The first block of a document: the company at the left, the title, reference and date at
    // the right, then a rule. With `identifiers`, the company's NIF, NIS, RC and ART (an
    // invoice's), else its NIF alone.
    static pdf::BlockPtr header(const std::optional<CompanyModel>& company, const QString& title,
                                const std::optional<QString>& reference = std::nullopt,
                                const std::optional<QDate>& date = std::nullopt,
                                bool identifiers = false);
    // "Généré le <today>" at the left, "Page n/N" at the right.
    static pdf::BlockPtr footer(const pdf::PageContext& context);
    // An A4 flow with the footer on every page.
    static pdf::Flow a4Flow();
};

}  // namespace kordavel
