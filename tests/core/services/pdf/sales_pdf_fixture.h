#pragma once

#include "core/models/business/stamp_duty_settings.h"
#include "core/services/localization/localization.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/core/services/pdf/pdf_probe.h"
#include "tests/support/model_values.h"

namespace kordavel::test {

// A real database file with the rows the sales documents look up, and the company they print.
class SalesPdfFixture : public DatabaseFixture {
  protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        companies.company = sampleCompany();
    }
    void TearDown() override {
        Localization::instance().setLanguage(QStringLiteral("fr"));
        DatabaseFixture::TearDown();
    }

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
    void storeStampDuty(const StampDutySettings& settings) {
        await(db().execute(
            QStringLiteral(
                "INSERT INTO \"Company\" (\"ID\", \"Stamp_duty\") VALUES (1, ?) "
                "ON CONFLICT (\"ID\") DO UPDATE SET \"Stamp_duty\" = excluded.\"Stamp_duty\""),
            settings.toJsonString()));
    }

    StoredCompany companies;
};

}  // namespace kordavel::test
