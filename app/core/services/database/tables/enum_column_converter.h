#pragma once

#include "core/models/enums/enum_support.h"

#include <QHashFunctions>
#include <QJsonValue>
#include <QString>

#include <type_traits>

namespace kordavel {

// Row classes hash over all their fields, enumerations included.
template <typename E>
requires std::is_enum_v<E> size_t qHash(E value, size_t seed)
noexcept {
    return ::qHash(static_cast<std::underlying_type_t<E>>(value), seed);
}

// Keeps an enumeration in a TEXT column by the value's name. A stored text that names no value
// makes the row unreadable (StateError "No element"), as a wrong name must never be guessed.
template <typename E>
struct EnumColumnConverter {
    using Model = E;
    static QString toSql(E value) { return enumName(value); }
    static E fromSql(const QString& text) { return enumByName<E>(text); }
    static QString toText(E value) { return enumName(value); }
    static QJsonValue toJson(E value) { return QJsonValue(enumName(value)); }
};

}  // namespace kordavel
