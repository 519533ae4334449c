#pragma once

#include "core/services/database/secret/column_cipher.h"
#include "core/services/database/secret/secret_text.h"
#include "core/services/database/tables/table_support.h"

namespace kordavel {

// A credential column: encrypted on every write, decrypted on every read. Its text and JSON forms
// are masked: the plain text leaves a row only through SecretText::plain. A value that cannot
// be decrypted is kept undecrypted and written back unchanged.
struct EncryptedTextColumn {
    using Model = SecretText;
    static QString toSql(const Model& value) {
        if (!value.readable()) return value.undecryptedText();
        return ColumnCipher::encrypt(*value.plain());
    }
    static Model fromSql(const QString& text) {
        std::optional<QString> plain = ColumnCipher::decrypt(text);
        if (!plain) return SecretText::undecryptable(text);
        return SecretText(std::move(*plain));
    }
    static QString toText(const Model&) { return sql::maskText(); }
    static OrderedJson toJson(const Model&) { return OrderedJson(sql::maskText()); }
};

}  // namespace kordavel
