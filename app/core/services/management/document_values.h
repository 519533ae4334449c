#pragma once

#include "core/errors/app_exception.h"
#include "core/models/decimal/decimal.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace kordavel {

// Reads and writes of the nullable columns of the sales documents, shared by their stores.
namespace document_values {

std::optional<QString> text(const QVariant& value);
std::optional<qint64> id(const QVariant& value);
// NULL and the empty text are none; other text must be a decimal.
std::optional<Decimal> decimal(const QVariant& value);
// NULL and the empty text read as 0.
Decimal decimalOrZero(const QVariant& value);
// NULL is none; a text that does not parse is none too.
std::optional<QDateTime> dateTime(const QVariant& value);
std::optional<QList<qint64>> ids(const QVariant& value);

std::optional<QString> text(const std::optional<Decimal>& value);
std::optional<QString> text(const std::optional<QList<qint64>>& ids);
// An invalid date-time is none.
std::optional<QDateTime> given(const QDateTime& value);

}  // namespace document_values

// A failure an operation of the sales documents raises itself ("... not found ..."): a plain
// failure, so that under the operation's prefix (`rethrowUnder`) its text reads "Exception: " and
// the message, while a failure from elsewhere (the database) keeps its own text.
using DocumentFailure = AppException;

}  // namespace kordavel
