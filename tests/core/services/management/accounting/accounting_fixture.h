#pragma once

#include "core/services/management/accounting/accounting_service_impl.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/fixed_company.h"
#include "tests/support/model_values.h"
#include "tests/support/test_clock.h"

#include <QStringList>

namespace kordavel::test {

// A line with the amounts as texts; nullptr leaves an amount absent.
inline AccountMoveLineModel moveLine(const char* account, const char* debit, const char* credit) {
    std::optional<Decimal> debitAmount;
    std::optional<Decimal> creditAmount;
    if (debit) debitAmount = d(debit);
    if (credit) creditAmount = d(credit);
    return AccountMoveLineModel({.account = QString::fromLatin1(account),
                                 .debit = std::move(debitAmount),
                                 .credit = std::move(creditAmount)});
}

// "D 411 119" or "C 700 100" for each non-zero amount, in line order.
inline QStringList describeLines(const QList<AccountMoveLineModel>& lines) {
    QStringList text;
    for (const AccountMoveLineModel& line : lines) {
        if (!line.debit().isZero())
            text << QStringLiteral("D %1 %2").arg(line.account(), line.debit().toString());
        if (!line.credit().isZero())
            text << QStringLiteral("C %1 %2").arg(line.account(), line.credit().toString());
    }
    return text;
}

// The journal on a real database file, its clock driven by the test.
class AccountingFixture : public DatabaseFixture {
  protected:
    qint64 count(const char* table) {
        return await(db().select(QStringLiteral("SELECT count(*) AS n FROM \"%1\"")
                                     .arg(QLatin1String(table))))
            .value(0)
            .value("n")
            .toLongLong();
    }

    ManualClock clock;
    FixedCompany company;
    AccountingServiceImpl journal{service, clock, company};
};

}  // namespace kordavel::test
