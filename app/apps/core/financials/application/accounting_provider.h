#pragma once

#include "core/models/business/account_move_model.h"
#include "core/services/management/accounting/manual_journal.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class AccountingService;
class PermissionService;

// The chart of accounts and the ledger of the selected account. `childrenByNumber` caches the
// tree: a number present has had its children read (maybe none), an absent one has not.
struct AccountingState {
    QList<AccountingRecordModel> rootAccounts{};
    QHash<QString, QList<AccountingRecordModel>> childrenByNumber{};
    std::optional<AccountingRecordModel> selectedAccount{};
    QList<AccountMoveModel> ledgerMoves{};
    bool loadingTree = false;
    bool loadingLedger = false;
    // The failure of the last read of the chart or a ledger, empty after one that succeeded.
    QString readError{};
};

// The one holder of the accounting page for the whole run: the roots are read when it is made,
// each child list the first time its node unfolds; the ledger when an account is selected and
// again, in place, after each entry posted, edited or deleted through it.
class AccountingProvider : public QObject {
    Q_OBJECT
  public:
    AccountingProvider(AccountingService& accounting, PermissionService& permissions,
                       QObject* parent = nullptr);

    const AccountingState& state() const { return _state; }

    void loadRoots();
    // Reads the children of the number once; a cached number is left alone.
    void loadChildren(const QString& number);
    // Selects the account and reads its ledger; an answer for an account no longer selected is
    // dropped.
    void selectAccount(const AccountingRecordModel& account);
    void clearSelection();

    // Post, replace or delete an entry, then read the ledger again. Failures reach the caller
    // (and leave the ledger as it was).
    QCoro::Task<void> addMove(AccountMoveModel move);
    QCoro::Task<void> updateMove(qint64 id, AccountMoveModel move);
    QCoro::Task<void> deleteMove(qint64 id);
    ManualJournal& journal() { return _journal; }

  signals:
    void changed();

  private:
    void set(AccountingState state);
    QCoro::Task<void> refreshLedger();
    static QString failureText(const std::exception_ptr& failure, const QString& context);

    AccountingService& _accounting;
    ManualJournal _journal;
    AccountingState _state;
    int _ledgerGeneration = 0;
};

}  // namespace kordavel
