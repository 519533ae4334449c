#pragma once

#include <QHashFunctions>
#include <QJsonValue>
#include <QString>

namespace kordavel {

// A column converter keeps a model value in a TEXT column. Every converter offers:
//   using Model = ...;
//   static QString toSql(const Model&);        the stored text
//   static Model fromSql(const QString&);      throws when the text cannot be read
//   static QString toText(const Model&);       for toString
//   static QJsonValue toJson(const Model&);    for toJson
// and Model has == and qHash.
//
// This one keeps the stored text itself: decimal columns use it until they carry decimals.
struct StoredTextConverter {
    using Model = QString;
    static QString toSql(const Model& value) { return value; }
    static Model fromSql(const QString& text) { return text; }
    static QString toText(const Model& value) { return value; }
    static QJsonValue toJson(const Model& value) { return QJsonValue(value); }
};

}  // namespace kordavel
