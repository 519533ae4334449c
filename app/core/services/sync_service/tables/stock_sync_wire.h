#pragma once

#include "core/services/sync_service/tables/wire_table.h"

#include <QString>

namespace kordavel {

// The fields that the product and stock records share beyond the common ones.
namespace stock_wire {

// A parent the row cannot be sent or stored without: pushed, the row waits for the parent's
// server id (a parent that is gone leaves the key out); pulled, a record naming none is skipped
// (logged) and one naming a parent not here yet waits for it.
WireField parent(const QString& key, const QString& column, const QString& sqlTable);

// A list of texts, stored comma-joined; pulled, every element must be a text, and null or
// absent reads as none.
WireField textList(const QString& key, const QString& column);

}  // namespace stock_wire

}  // namespace kordavel
