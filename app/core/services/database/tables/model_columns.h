#pragma once

// The business model's column converters in the static form that the generated tables call
// (see stored_text_converter.h), with the text and JSON forms of their values.

#include "core/services/database/type_converters/type_converters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace kordavel {

// Single-argument forms: Qt derives the seeded ones, and its list hashes call these.
size_t qHash(const Decimal& value);
size_t qHash(const BankInfo& value);
template <typename E>
requires std::is_enum_v<E> size_t qHash(E value) {
    return ::qHash(static_cast<std::underlying_type_t<E>>(value), 0);
}

namespace column_forms {

inline QString text(const Decimal& value) {
    return value.toString();
}
inline QJsonValue json(const Decimal& value) {
    return value.toString();
}
template <typename E>
requires std::is_enum_v<E> QString text(E value) {
    return enumName(value);
}
template <typename E>
requires std::is_enum_v<E> QJsonValue json(E value) {
    return enumName(value);
}
QString text(const QList<qint64>& ids);
QJsonValue json(const QList<qint64>& ids);
QString text(const QList<PartnerType>& types);
QJsonValue json(const QList<PartnerType>& types);
QString text(const QList<BankInfo>& accounts);
QJsonValue json(const QList<BankInfo>& accounts);

}  // namespace column_forms

template <typename Converter>
struct ModelColumn {
    using Model = typename Converter::Model;
    static QString toSql(const Model& value) { return Converter{}.toSql(value); }
    static Model fromSql(const QString& text) { return Converter{}.fromSql(text); }
    static QString toText(const Model& value) { return column_forms::text(value); }
    static QJsonValue toJson(const Model& value) { return column_forms::json(value); }
};

using DecimalColumn = ModelColumn<DecimalConverter>;
using TaxTypeColumn = ModelColumn<TaxTypeConverter>;
using JournalColumn = ModelColumn<JournalConverter>;
using TaxRegimeColumn = ModelColumn<TaxRegimeConverter>;
using IfuActivityColumn = ModelColumn<IfuActivityConverter>;
using CompanyLegalColumn = ModelColumn<CompanyLegalStatusConverter>;
using PartnerTypesColumn = ModelColumn<PartnerTypeConverter>;
using ListIDsColumn = ModelColumn<ListIDsConverter>;
using BankInfoColumn = ModelColumn<BankInfoConverter>;

}  // namespace kordavel
