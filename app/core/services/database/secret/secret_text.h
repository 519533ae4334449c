#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace kordavel {

// A credential as the rows of an encrypted column hold it: the plain text, or, when the stored
// text cannot be decrypted on this machine, that stored text kept as it is. Such a value reads as
// no credential, is never shown or sent, and written back it stores the very same text, so a
// row updated from it keeps the key that another machine can still read.
class SecretText {
  public:
    SecretText() = default;
    SecretText(QString plain) : _text(std::move(plain)) {}  // NOLINT(google-explicit-constructor)
    SecretText(const char* plain) : _text(QString::fromUtf8(plain)) {}  // NOLINT

    static SecretText undecryptable(QString stored) {
        SecretText value;
        value._text = std::move(stored);
        value._readable = false;
        return value;
    }

    bool readable() const { return _readable; }
    // The plain text; none when the stored text could not be decrypted.
    std::optional<QString> plain() const {
        return _readable ? std::optional<QString>(_text) : std::nullopt;
    }
    // The plain text, or the empty text for an unreadable one.
    QString plainOrEmpty() const { return _readable ? _text : QString(); }
    // The stored text that could not be decrypted; empty for a readable value.
    QString undecryptedText() const { return _readable ? QString() : _text; }

    bool operator==(const SecretText& other) const = default;
    // Only a readable value equals a plain text.
    friend bool operator==(const SecretText& value, const QString& plain) {
        return value._readable && value._text == plain;
    }
    friend bool operator==(const SecretText& value, const char* plain) {
        return value == QString::fromUtf8(plain);
    }

    friend size_t qHash(const SecretText& value, size_t seed = 0) {
        return qHash(value._text, seed) ^ size_t(value._readable);
    }

  private:
    QString _text;
    bool _readable = true;
};

}  // namespace kordavel
