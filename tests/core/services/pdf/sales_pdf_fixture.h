/*
 * Gives the PDF tests a real database, a sample company and known stamp-duty rules. The insert
 * helpers write just the columns they name and return the new row's id, which a test can then put
 * into the model it prints. Language and duty rules belong to the process and not to the fixture,
 * so TearDown sets them back for the next test.
 */
#pragma once

#include "core/models/business/stamp_duty_settings.h"
#include "core/services/localization/localization.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/core/services/pdf/pdf_probe.h"
#include "tests/support/model_values.h"

namespace kordavel::test {

// A real database file with the rows the sales documents look up, and the company they print.
class SalesPdfFixture : public DatabaseFixture {
  protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        StampDuty::install(StampDutySettings::legacy());
        companies.company = sampleCompany();
    }
    // A test may switch the language or install other duty rules; both are reset here, even after
    // a failed check, before the database fixture is taken down.
    void TearDown() override {
        Localization::instance().setLanguage(QStringLiteral("fr"));
        StampDuty::install(StampDutySettings::legacy());
        DatabaseFixture::TearDown();
    }

    // Inserts a confirmed order without lines, partner or payment mode. The waiver is stored as 1
    // or 0, and the total is passed as text.
    qint64 addOrder(bool noStampDuty,
                    const QString& date = QStringLiteral("2025-03-01T10:00:00.000Z"),
                    const QString& total = QStringLiteral("0")) {
        return await(db().insert(
            QStringLiteral("INSERT INTO \"Order\" (\"Order_state\", \"No_stamp_duty\", "
                           "\"Order_date\", \"Total_amount\") VALUES ('confirmed', ?, ?, ?)"),
            qint64(noStampDuty ? 1 : 0), date, total));
    }
    qint64 addInvoiceRow(const QString& ref) {
        return await(db().insert(
            QStringLiteral(
                "INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Discount\", \"Payment_term\", "
                "\"Payment_mode\", \"Invoice_state\") VALUES (?, '0', 'immediat', 'cash', "
                "'confirmed')"),
            ref));
    }
    qint64 addTicketRow(const QString& ref) {
        return await(db().insert(
            QStringLiteral(
                "INSERT INTO \"Ticket\" (\"Ticket_ref\", \"Payment_mode\", \"Ticket_state\") "
                "VALUES (?, 'cash', 'confirmed')"),
            ref));
    }
    // The rules in force for the process, as the stamp-duty service installs them.
    static void storeStampDuty(const StampDutySettings& settings) { StampDuty::install(settings); }

    StoredCompany companies;
};

}  // namespace kordavel::test
