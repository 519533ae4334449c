#pragma once

#include <QString>

#include <exception>

namespace kordavel {

// The one way a screen turns a failure into what it shows: the text in the current language, and
// the English detail in the log under `context` ("Loading catalogues: Failed to ...").
//  - a coded refusal (cash, coupon, back end) shows the text of its key with its arguments;
//  - a failure whose message is a translation key ("quote.not_open") shows that key's text;
//  - a failure with its own message (already translated, or the English "Failed to ..." of a
//    service) shows that message;
//  - anything else shows "error.unexpected".
// Never a raw key, never an empty text.
QString errorText(const std::exception_ptr& failure, const QString& context = {});
QString errorText(const std::exception& failure, const QString& context = {});
// The same for an area with its own fallback: a coded refusal of the area and a message that is
// a key show their texts as above; anything else shows the text of `fallbackKey` with the
// failure's message as {error} ("cash.err.unexpected": "Unexpected error: disk full").
QString errorText(const std::exception_ptr& failure, const QString& context,
                  const QString& fallbackKey);

// The same text, for a failure that may be the user's own mistake which the program refused as it
// should (a wrong PIN): a coded refusal of an area (cash, coupon) goes to the log at the warning
// level, not as a program error; anything else is logged and shown as by errorText.
QString refusalText(const std::exception_ptr& failure, const QString& context,
                    const QString& fallbackKey);

// Whether the text is a key that the translation tables hold (in the current language or the
// fallback one).
bool isTranslationKey(const QString& text);

}  // namespace kordavel
