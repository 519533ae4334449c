#pragma once

#include "core/services/database/secret/column_cipher.h"

#include <QJsonValue>

namespace kordavel {

// A credential column: encrypted on every write, decrypted on every read, so the rows and their
// JSON only ever hold the plain text. A value that cannot be decrypted reads as no credential
// (the empty text).
struct EncryptedTextColumn {
    using Model = QString;
    static QString toSql(const Model& value) { return ColumnCipher::encrypt(value); }
    static Model fromSql(const QString& text) {
        return ColumnCipher::decrypt(text).value_or(QString());
    }
    static QString toText(const Model&) { return QStringLiteral("***"); }
    static QJsonValue toJson(const Model& value) { return QJsonValue(value); }
};

}  // namespace kordavel
