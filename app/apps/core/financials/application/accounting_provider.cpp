/*
 * Keeps the accounting page's state and replaces it whole: an operation copies the current state,
 * changes its own fields and publishes the copy through one setter. Tree reads and the ledger read
 * of a selection run detached and record their failures in the state, while posting, editing and
 * deleting an entry are awaited and throw to their caller. The ledger paths share a counter that
 * tells an answer whether a later request has replaced it.
 */
#include "apps/core/financials/application/accounting_provider.h"

#include "core/components/errors/error_text.h"
#include "core/helpers/async/detached.h"
#include "core/services/management/accounting/accounting_service.h"

#include <QPointer>

namespace kordavel {

AccountingProvider::AccountingProvider(AccountingService& accounting,
                                       PermissionService& permissions, QObject* parent)
    : QObject(parent), _accounting(accounting), _journal(accounting, permissions) {
    // Nothing can be connected to the signal yet, so whoever comes later learns of the loading
    // from the state.
    loadRoots();
}

void AccountingProvider::set(AccountingState state) {
    // Stored before the signal, so that a slot reading the state sees the new one.
    _state = std::move(state);
    emit changed();
}

QString AccountingProvider::failureText(const std::exception_ptr& failure, const QString& context) {
    return errorText(failure, context);
}

void AccountingProvider::loadRoots() {
    AccountingState next = _state;
    next.loadingTree = true;
    set(std::move(next));
    startDetached(this, _accounting.listRecords(), QStringLiteral("Chart of accounts"),
                  [this](Outcome<QList<AccountingRecordModel>> outcome) {
                      // Copied when the answer arrives, not when the read starts: children or a
                      // ledger published meanwhile would otherwise be lost.
                      AccountingState next = _state;
                      next.loadingTree = false;
                      if (outcome.ok()) {
                          next.rootAccounts = std::move(outcome).value();
                          next.readError.clear();
                      } else {
                          next.readError =
                              failureText(outcome.failure(), QStringLiteral("Chart of accounts"));
                      }
                      set(std::move(next));
                  });
}

void AccountingProvider::loadChildren(const QString& number) {
    // Tests for the key, not for children: an account whose list came back empty is not read
    // again.
    if (_state.childrenByNumber.contains(number)) return;
    startDetached(this, _accounting.childRecords(number), QStringLiteral("Child accounts"),
                  [this, number](Outcome<QList<AccountingRecordModel>> outcome) {
                      AccountingState next = _state;
                      if (outcome.ok()) {
                          next.childrenByNumber.insert(number, std::move(outcome).value());
                      } else {
                          // The node shows no children rather than spinning for ever.
                          next.childrenByNumber.insert(number, {});
                          next.readError =
                              failureText(outcome.failure(), QStringLiteral("Child accounts"));
                      }
                      set(std::move(next));
                  });
}

void AccountingProvider::selectAccount(const AccountingRecordModel& account) {
    AccountingState next = _state;
    next.selectedAccount = account;
    next.loadingLedger = true;
    set(std::move(next));
    const int generation = ++_ledgerGeneration;
    startDetached(this, _accounting.listAccountMove(account.number()), QStringLiteral("Ledger"),
                  [this, generation](Outcome<QList<AccountMoveModel>> outcome) {
                      // Selecting A takes 1, then B takes 2: A's late answer still carries 1 and
                      // is dropped, leaving the loading flag up for B's answer.
                      if (generation != _ledgerGeneration) return;
                      AccountingState next = _state;
                      next.loadingLedger = false;
                      if (outcome.ok()) {
                          next.ledgerMoves = std::move(outcome).value();
                          next.readError.clear();
                      } else {
                          next.readError = failureText(outcome.failure(), QStringLiteral("Ledger"));
                      }
                      set(std::move(next));
                  });
}

void AccountingProvider::clearSelection() {
    // Makes an answer still under way outdated, so it cannot fill the ledger after the selection
    // is gone.
    ++_ledgerGeneration;
    AccountingState next = _state;
    next.selectedAccount.reset();
    next.ledgerMoves.clear();
    // The dropped answer will not lower the flag, so it is lowered here.
    next.loadingLedger = false;
    set(std::move(next));
}

// Replaces the moves without raising the loading flag. A failed read throws through to the caller
// of the entry operation, before anything is published.
QCoro::Task<void> AccountingProvider::refreshLedger() {
    if (!_state.selectedAccount) co_return;
    // A copy, as the selection may change during the wait.
    const QString number = _state.selectedAccount->number();
    const int generation = ++_ledgerGeneration;
    QPointer<AccountingProvider> self(this);
    QList<AccountMoveModel> moves = co_await _accounting.listAccountMove(number);
    // The pointer is tested first because the counter is a member: it may be read only if the
    // provider outlived the wait.
    if (!self || generation != _ledgerGeneration) co_return;
    AccountingState next = _state;
    next.ledgerMoves = std::move(moves);
    set(std::move(next));
}

QCoro::Task<void> AccountingProvider::addMove(AccountMoveModel move) {
    QPointer<AccountingProvider> self(this);
    ManualJournal& journal = _journal;
    // If this throws, the refresh below is skipped.
    co_await journal.add(std::move(move));
    if (self) co_await self->refreshLedger();
}

QCoro::Task<void> AccountingProvider::updateMove(qint64 id, AccountMoveModel move) {
    QPointer<AccountingProvider> self(this);
    ManualJournal& journal = _journal;
    co_await journal.replace(id, std::move(move));
    // Reads the account selected once the journal is done, which may differ from the one selected
    // at the call.
    if (self) co_await self->refreshLedger();
}

QCoro::Task<void> AccountingProvider::deleteMove(qint64 id) {
    QPointer<AccountingProvider> self(this);
    ManualJournal& journal = _journal;
    co_await journal.erase(id);
    if (self) co_await self->refreshLedger();
}

}  // namespace kordavel
