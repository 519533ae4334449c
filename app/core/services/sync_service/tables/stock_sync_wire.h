#pragma once

#include "core/models/json/ordered_json.h"
#include "core/services/database/connection/sql_session.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kordavel {

class PulledRecord;

// The wire forms that the product and stock records share beyond the common ones.
namespace stock_wire {

OrderedJson flag(const std::optional<bool>& value);
OrderedJson textList(const std::optional<QStringList>& values);
// A list whose elements must all be texts; null or absent reads as none.
std::optional<QStringList> pulledTextList(const PulledRecord& record, const QString& key);

// Puts the server id of the parent row `localId` of `sqlTable` under `key`: its integer, null
// when its Remote_ID is no number, nothing when the row is gone. False, with nothing put, while
// the parent is here without a server id: the row must not reach the back end unlinked.
bool putRequiredParent(SqlSession& s, OrderedJson& record, const QString& key,
                       const QString& sqlTable, qint64 localId);

// The local ID for a parent that a pulled row cannot be stored without. None when the record
// names no parent (it cannot be stored at all: skipped, logged); SyncParentMissingError when the
// parent is not held here yet, so the record is tried again once it is.
std::optional<qint64> requiredParent(SqlSession& s, const PulledRecord& record, const QString& key,
                                     const QString& sqlTable);

// A date-time that a bad value does not fail: null, absent, a non-text or an unreadable text
// read as none.
std::optional<QDateTime> lenientDateTime(const PulledRecord& record, const QString& key);

}  // namespace stock_wire

}  // namespace kordavel
