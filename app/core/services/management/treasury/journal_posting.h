#pragma once

#include "core/models/business/account_move_model.h"

#include <QCoro/QCoroTask>

namespace kordavel {

class SqlRunner;

// What the treasury needs of the accounting journal: posting a balanced entry and removing one,
// both inside the caller's transaction when given one.
class JournalPosting {
  public:
    virtual ~JournalPosting() = default;
    // The new entry's id; an entry whose debits and credits differ is refused.
    virtual QCoro::Task<qint64> addAccountMove(AccountMoveModel move, SqlRunner& in) = 0;
    // The entry's lines, then the entry.
    virtual QCoro::Task<void> deleteAccountMove(qint64 accountMoveId, SqlRunner& in) = 0;
};

}  // namespace kordavel
