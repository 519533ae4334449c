/*
 * Declares the ledger-backed working capital service, whose public writing methods wrap the
 * private ones in a transaction.
 */
#pragma once

#include "core/services/management/treasury/working_capital_service.h"

namespace kordavel {

// Declarations suffice here, since these types appear only as references.
class DatabaseService;
class JournalPosting;
class Transaction;

class WorkingCapitalServiceImpl : public WorkingCapitalService {
  public:
    WorkingCapitalServiceImpl(DatabaseService& databases, JournalPosting& journal);

    QCoro::Task<qint64> record(CapitalMovementRequest request) override;
    QCoro::Task<Decimal> available(PaymentMode mode) override;
    QCoro::Task<QList<CapitalMovement>> list() override;
    QCoro::Task<WorkingCapitalSummary> summary() override;
    QCoro::Task<void> remove(qint64 accountMoveId) override;

    struct MoneyAccount {
        QString account;
        JournalEnum journal;
    };
    // The money account and journal of a payment mode.
    static MoneyAccount moneyAccountOf(PaymentMode mode);

  private:
    // Both expect an open transaction and do their reads and writes through it.
    QCoro::Task<qint64> recordIn(Transaction& tx, CapitalMovementRequest request);
    QCoro::Task<void> removeIn(Transaction& tx, qint64 accountMoveId);

    // Borrowed, not owned: both must outlive the service and its running tasks.
    DatabaseService& _databases;
    JournalPosting& _journal;
};

}  // namespace kordavel
