#pragma once

#include "core/services/database/database.h"
#include "tests/core/services/management/accounting/accounting_fixture.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

#include <ctime>

namespace kordavel::test {

// The journal of a small business over two years, written as other devices store it: creation
// times in both the "Z" and the "+01:00" forms around the month boundaries of Algiers. Times are
// local to Africa/Algiers (UTC+1, no daylight saving) whatever the machine's zone.
class ReportsFixture : public AccountingFixture {
  protected:
    void SetUp() override {
        AccountingFixture::SetUp();
        _zone = qgetenv("TZ");
        _hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Africa/Algiers");
        tzset();
    }
    void TearDown() override {
        if (_hadZone)
            qputenv("TZ", _zone);
        else
            qunsetenv("TZ");
        tzset();
        AccountingFixture::TearDown();
    }

    static QDateTime local(int year, int month, int day, int hour = 0, int minute = 0) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
    }

    struct Line {
        const char* account;
        const char* debit;
        const char* credit;
    };
    // An entry stored as given (time text or NULL), with its lines.
    qint64 entry(const char* time, const char* reference, const char* sourceType,
                 std::optional<qint64> sourceId, const QList<Line>& lines) {
        const std::optional<QString> stamp =
            time ? std::optional<QString>(QString::fromLatin1(time)) : std::nullopt;
        const std::optional<QString> source =
            sourceType ? std::optional<QString>(QString::fromLatin1(sourceType)) : std::nullopt;
        const qint64 id = await(db().insert(
            "INSERT INTO \"AccountMove\" (\"Reference\", \"Journal\", \"creationTime\", "
            "\"Source_type\", \"Source_id\") VALUES (?, 'DIV', ?, ?, ?)",
            QString::fromLatin1(reference), stamp, source, sourceId));
        for (const Line& line : lines)
            await(
                db().insert("INSERT INTO \"AccountMoveLine\" (\"Account\", \"AccountMove_ID\", "
                            "\"Debit\", \"Credit\") VALUES (?, ?, ?, ?)",
                            optionalText(line.account), id, optionalText(line.debit),
                            optionalText(line.credit)));
        return id;
    }
    static std::optional<QString> optionalText(const char* text) {
        if (!text) return std::nullopt;
        return QString::fromLatin1(text);
    }

    qint64 partner(const char* company, const char* first, const char* last) {
        return await(
            db().insert("INSERT INTO \"Partner\" (\"CompanyName\", \"FirstName\", "
                        "\"LastName\") VALUES (?, ?, ?)",
                        optionalText(company), optionalText(first), optionalText(last)));
    }
    qint64 invoice(qint64 id, std::optional<qint64> partnerId, std::optional<qint64> orderId,
                   const char* date, const char* state, const char* kind = "invoice",
                   const char* discount = "0", const char* ref = nullptr) {
        return await(db().insert(
            "INSERT INTO \"Invoice\" (\"ID\", \"Invoice_ref\", \"Partner_ID\", \"Order_ID\", "
            "\"Invoice_date\", \"Discount\", \"Payment_term\", \"Payment_mode\", "
            "\"Invoice_state\", \"Kind\") VALUES (?, ?, ?, ?, ?, ?, 'immediat', 'cash', ?, ?)",
            id, optionalText(ref), partnerId, orderId, optionalText(date),
            QString::fromLatin1(discount), QString::fromLatin1(state), QString::fromLatin1(kind)));
    }
    qint64 order(std::optional<qint64> partnerId, const char* date, const char* type,
                 const char* total, const char* ref = nullptr) {
        return await(db().insert(
            "INSERT INTO \"Order\" (\"Order_ref\", \"Partner_ID\", \"Order_date\", "
            "\"Total_amount\", \"Order_state\", \"OrderType\") VALUES (?, ?, ?, ?, 'confirmed', ?)",
            optionalText(ref), partnerId, optionalText(date), optionalText(total),
            QString::fromLatin1(type)));
    }

    // The journal: 2024 (a sale, a purchase with its VAT, the owner's capital), January 2025
    // (sales up to the last second of the month, in both stored forms), February 2025 (a sale at
    // the first instant of the month, TAP, a credit note, stamp duty, a sub-account of 4457), a
    // sale at the first instant of March and an undated entry.
    void writeJournal() {
        entry("2024-06-10T10:00:00.000Z", "FAC/1/2024", "INVOICE_SALE", 1,
              {{"411", "1190.50", nullptr},
               {"700", nullptr, "1000.42"},
               {"4457", nullptr, "190.08"}});
        entry("2024-11-05T09:00:00.000 +01:00", "ACH/1", "PURCHASE", 1,
              {{"601", "3000", nullptr}, {"4456", "570", nullptr}, {"401", nullptr, "3570"}});
        entry("2024-12-20T12:00:00.000Z", "CAP-1", "CAPITAL_INJECTION", 1,
              {{"512", "10000", nullptr}, {"108", nullptr, "10000"}});
        entry("2025-01-15T10:00:00.000Z", "FAC/2/2025", "INVOICE_SALE", 2,
              {{"411", "595", nullptr}, {"700", nullptr, "500"}, {"4457", nullptr, "95"}});
        // 23:59:59 on 31 January in Algiers.
        entry("2025-01-31T22:59:59.000Z", "TCK/1", "TICKET", 1,
              {{"53", "238", nullptr}, {"700", nullptr, "200"}, {"4457", nullptr, "38"}});
        // 23:30 on 31 January in Algiers, written with its offset.
        entry("2025-01-31T23:30:00.000 +01:00", "OD-706", nullptr, std::nullopt,
              {{"512", "100", nullptr}, {"706", nullptr, "100"}});
        // Local midnight of 1 February, once in each form.
        entry("2025-01-31T23:00:00.000Z", "FAC/3/2025", "INVOICE_SALE", 3,
              {{"411", "1190", nullptr}, {"700", nullptr, "1000"}, {"4457", nullptr, "190"}});
        entry("2025-02-01T00:00:00.000 +01:00", "OD-TAP", nullptr, std::nullopt,
              {{"642", "20", nullptr}, {"4471", nullptr, "20"}});
        entry("2025-02-14T10:00:00.000 +01:00", "AV/1/2025", "CREDIT_NOTE", 4,
              {{"700", "100", nullptr}, {"4457", "19", nullptr}, {"411", nullptr, "119"}});
        entry("2025-02-20T10:00:00.000Z", "OD-X", nullptr, std::nullopt,
              {{"512", "5", nullptr}, {"44571", nullptr, "5"}});
        entry("2025-02-28T22:59:59.000Z", "TCK/2", "TICKET", 2,
              {{"53", "10", nullptr}, {"44575", nullptr, "10"}});
        // Local midnight of 1 March.
        entry("2025-02-28T23:00:00.000Z", "TCK/3", "TICKET", 3,
              {{"53", "999", nullptr}, {"700", nullptr, "999"}});
        entry(nullptr, "OD-undated", nullptr, std::nullopt,
              {{"471", "7", nullptr}, {"9999", nullptr, "7"}, {nullptr, "3", "3"}});
    }

  private:
    QByteArray _zone;
    bool _hadZone = false;
};

}  // namespace kordavel::test
