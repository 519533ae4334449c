#pragma once

#include "core/models/decimal/decimal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kordavel {

// A JSON array of the ids, bound once and read with json_each: one statement for any number.
QString idListJson(const QList<qint64>& ids);
// The same for texts.
QString textListJson(const QStringList& texts);
// A stored decimal column: NULL and the empty text read as 0.
Decimal storedDecimal(const QVariant& value);

}  // namespace kordavel
