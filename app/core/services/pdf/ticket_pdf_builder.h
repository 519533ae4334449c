#pragma once

#include "core/models/business/ticket_model.h"
#include "core/services/pdf/layout/pdf_layout.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kordavel {

class CompanyService;
class DatabaseService;

// A till receipt on one 80 mm roll page as tall as its content.
class TicketPdfBuilder {
  public:
    TicketPdfBuilder(CompanyService& companies, DatabaseService& database)
        : _companies(companies), _database(database) {}

    QCoro::Task<pdf::PdfDocument> build(const TicketModel& ticket);
    // "ticket_<ref>.pdf", the id without a reference.
    static QString fileName(const TicketModel& ticket);
    // The duty the ticket paid: the till charges a cash sale the duty of its order's total at
    // the order's date, unless the order is flagged without it.
    QCoro::Task<Decimal> stampDuty(const TicketModel& ticket);

  private:
    CompanyService& _companies;
    DatabaseService& _database;
};

}  // namespace kordavel
