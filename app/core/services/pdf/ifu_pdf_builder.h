#pragma once

#include "core/models/accounting/ifu_declaration_model.h"
#include "core/services/pdf/layout/pdf_layout.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kordavel {

class CompanyService;

// The yearly IFU worksheet (G12 and G12 bis).
class IfuPdfBuilder {
  public:
    explicit IfuPdfBuilder(CompanyService& companies) : _companies(companies) {}
    QCoro::Task<pdf::PdfDocument> build(const IfuDeclarationModel& declaration);
    static pdf::BlockPtr section(const QString& title);
    // "ifu_<year>.pdf".
    static QString fileName(int year);

  private:
    CompanyService& _companies;
};

// The sales or purchases register of a year.
class IfuRegisterPdfBuilder {
  public:
    explicit IfuRegisterPdfBuilder(CompanyService& companies) : _companies(companies) {}
    QCoro::Task<pdf::PdfDocument> build(const IfuRegisterModel& reg);
    // "registre_ventes_<year>.pdf" or "registre_achats_<year>.pdf".
    static QString fileName(bool sales, int year);
    // An amount rounded half up to exactly two decimals ("1500.00").
    static QString amountText(const Decimal& amount);

  private:
    CompanyService& _companies;
};

}  // namespace kordavel
