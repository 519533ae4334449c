#pragma once

// The column converters of the generated table classes. Each keeps a model value in a TEXT
// column and offers, statically:
//   using Model = ...;
//   static QString toSql(const Model&);        the stored text
//   static Model fromSql(const QString&);      throws when the text cannot be read
//   static QString toText(const Model&);       for toString
//   static OrderedJson toJson(const Model&);   for toJson
// and, when Model's own == and qHash are not the right ones, equal and hash.
// ModelColumnConverter puts a business-model converter behind that interface.

#include "core/services/database/type_converters/type_converters.h"

#include <QHashFunctions>
#include "core/models/json/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <concepts>
#include <type_traits>

namespace kordavel {

namespace column_detail {

template <typename M>
concept IsList = requires(const M& m) {
    m.size();
    m.cbegin();
    typename M::value_type;
};

template <typename M>
concept IsEnumList = IsList<M> && std::is_enum_v<typename M::value_type>;

// Model values whose == is not their content (lists of shared option objects) compare by their
// stored text instead.
template <typename M>
inline constexpr bool kCompareByStoredText = std::same_as<M, QList<ProductOptionPtr>>;

template <typename R>
OrderedJson recordJson(const R& record) {
    if constexpr (requires { record->toJson(); }) {
        return record->toJson();
    } else {
        return record.toJson();
    }
}

}  // namespace column_detail

template <typename Converter>
struct ModelColumnConverter {
    using Model = typename Converter::Model;

    static QString toSql(const Model& value) { return Converter{}.toSql(value); }
    static Model fromSql(const QString& text) { return Converter{}.fromSql(text); }

    static QString toText(const Model& value) {
        if constexpr (std::same_as<Model, QList<qint64>>) {
            QStringList pieces;
            for (qint64 id : value) pieces.append(QString::number(id));
            return QLatin1Char('[') + pieces.join(QStringLiteral(", ")) + QLatin1Char(']');
        } else if constexpr (std::same_as<Model, QStringList>) {
            return QLatin1Char('[') + value.join(QStringLiteral(", ")) + QLatin1Char(']');
        } else {
            return toSql(value);
        }
    }

    static OrderedJson toJson(const Model& value) {
        if constexpr (std::same_as<Model, QList<qint64>>) {
            OrderedJson array = OrderedJson::array();
            for (qint64 id : value) array.append(id);
            return array;
        } else if constexpr (std::same_as<Model, QStringList>) {
            OrderedJson array = OrderedJson::array();
            for (const QString& text : value) array.append(text);
            return array;
        } else if constexpr (column_detail::IsEnumList<Model>) {
            // Enumeration lists are stored comma-joined: give the array of their names.
            OrderedJson array = OrderedJson::array();
            for (auto element : value) array.append(enumName(element));
            return array;
        } else if constexpr (column_detail::IsList<Model>) {
            // Lists of records give the array of their own JSON forms, members in their order.
            OrderedJson array = OrderedJson::array();
            for (const auto& element : value) array.append(column_detail::recordJson(element));
            return array;
        } else {
            return OrderedJson(toSql(value));
        }
    }

    static bool equal(const Model& a, const Model& b) {
        if constexpr (column_detail::kCompareByStoredText<Model>) {
            return toSql(a) == toSql(b);
        } else {
            return a == b;
        }
    }

    static size_t hash(const Model& value, size_t seed) { return qHash(toSql(value), seed); }
};

}  // namespace kordavel
