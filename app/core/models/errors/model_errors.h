#pragma once

#include "core/errors/app_exception.h"

#include <QStringView>

namespace kordavel {

// Kinds of failure raised while reading stored or received values. They carry the plain English
// message; the kind tells a caller whether the text, the shape or the value was wrong.

// A text that does not have the expected form (decimals, integers, JSON).
class FormatError : public AppException {
  public:
    using AppException::AppException;
};

// A JSON member that is missing or of another kind than expected.
class TypeError : public AppException {
  public:
    using AppException::AppException;
};

// A stored name that matches no value of a closed set ("No element"), or, built with a key, a
// refusal of the current state that a screen translates ("quote.not_open").
class StateError : public AppException {
  public:
    using AppException::AppException;
    // A refusal whose key is its text ("quote.not_open"); the detail, for the log, says why in
    // English.
    static StateError refusal(QString key, QString detail, TranslationArgs args = {}) {
        return StateError(std::move(key), std::move(args), std::move(detail));
    }
};

// An argument outside what an operation accepts.
class ArgumentError : public AppException {
  public:
    using AppException::AppException;
};

// How much of a text that a user or a peer sent an error text quotes.
inline constexpr qsizetype kQuotedInputLength = 64;

// The text as an error quotes it: at most 64 characters, then "…" when it went on.
inline QString quotedInput(QStringView text) {
    if (text.size() <= kQuotedInputLength) return text.toString();
    return text.first(kQuotedInputLength).toString() + QChar(0x2026);
}

}  // namespace kordavel
