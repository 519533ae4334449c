#pragma once

#include "core/models/accounting/g50_declaration_model.h"
#include "core/services/pdf/layout/pdf_layout.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kordavel {

class CompanyService;

// The worksheet of a month's G50 return.
class G50PdfBuilder {
  public:
    explicit G50PdfBuilder(CompanyService& companies) : _companies(companies) {}
    QCoro::Task<pdf::PdfDocument> build(const G50DeclarationModel& declaration);
    // "03/2025".
    static QString period(const G50DeclarationModel& declaration);
    // "g50_<year>_<month>.pdf", the month not padded.
    static QString fileName(int year, int month);

  private:
    CompanyService& _companies;
};

}  // namespace kordavel
