#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <string_view>
#include <type_traits>

namespace kordavel {

// The stored form of every closed set of business values is the value's name, spelled as
// declared. KORDAVEL_ENUM declares the enumeration and keeps the list of its names beside it, so
// that the two cannot drift apart.
template <typename E>
struct EnumNames;

namespace enum_detail {
QStringList splitNames(std::string_view declaration);
[[noreturn]] void throwNoElement();
}  // namespace enum_detail

#define KORDAVEL_ENUM(Name, ...)                                      \
    enum class Name { __VA_ARGS__ };                                  \
    template <>                                                       \
    struct EnumNames<Name> {                                          \
        static constexpr std::string_view declaration = #__VA_ARGS__; \
    };

template <typename E>
const QStringList& enumNames() {
    static const QStringList names = enum_detail::splitNames(EnumNames<E>::declaration);
    return names;
}

// All values in declaration order.
template <typename E>
QList<E> enumValues() {
    QList<E> values;
    const auto count = enumNames<E>().size();
    values.reserve(count);
    for (qsizetype i = 0; i < count; ++i) values.append(static_cast<E>(i));
    return values;
}

template <typename E>
int enumIndex(E value) {
    return static_cast<int>(static_cast<std::underlying_type_t<E>>(value));
}

template <typename E>
QString enumName(E value) {
    return enumNames<E>().at(enumIndex(value));
}

// Exact, case-sensitive match against the names in declaration order; none when nothing matches.
template <typename E>
std::optional<E> enumFromName(QStringView name) {
    const QStringList& names = enumNames<E>();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i) == name) return static_cast<E>(i);
    }
    return std::nullopt;
}

// As enumFromName, but a text that names no value throws StateError "No element".
template <typename E>
E enumByName(QStringView name) {
    if (auto value = enumFromName<E>(name)) return *value;
    enum_detail::throwNoElement();
}

}  // namespace kordavel
