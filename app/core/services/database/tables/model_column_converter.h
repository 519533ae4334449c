#pragma once

// Puts a business-model column converter behind the static interface that the generated table
// classes call (see stored_text_converter.h): the stored text, the text and JSON forms, equality
// and hash of the model value.

#include "core/services/database/type_converters/type_converters.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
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

    static QJsonValue toJson(const Model& value) {
        if constexpr (std::same_as<Model, QList<qint64>>) {
            QJsonArray array;
            for (qint64 id : value) array.append(id);
            return array;
        } else if constexpr (std::same_as<Model, QStringList>) {
            return QJsonArray::fromStringList(value);
        } else if constexpr (column_detail::IsEnumList<Model>) {
            // Enumeration lists are stored comma-joined: give the array of their names.
            QJsonArray array;
            for (auto element : value) array.append(enumName(element));
            return array;
        } else if constexpr (column_detail::IsList<Model>) {
            // Lists of records are stored as JSON arrays: give the array itself.
            return QJsonDocument::fromJson(toSql(value).toUtf8()).array();
        } else {
            return QJsonValue(toSql(value));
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
