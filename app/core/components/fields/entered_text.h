#pragma once

#include <QString>

#include <optional>

namespace kordavel {

// What a typed or pasted text may hold before it is stored, shown on a document, named in a
// file or sent to the back end. Names, references and identifiers are one line: no control
// character and no bidirectional override or isolate (U+202A to U+202E, U+2066 to U+2069), which
// would show "Client \u202Efdp.exe" as "Client exe.pdf". Free text (notes, descriptions) keeps its
// line breaks and tabs, and those bidirectional controls where each one is closed on its line.
// No text holds a NUL: SQLite's text functions would read it as the end.
namespace entered_text {

enum class Kind { name, freeText };

// The bounds per kind of field.
inline constexpr int kName = 120;
inline constexpr int kAddressLine = 250;
inline constexpr int kCity = 120;
inline constexpr int kPostalCode = 20;
inline constexpr int kPhone = 30;
inline constexpr int kEmail = 254;
inline constexpr int kWebSite = 250;
inline constexpr int kDescription = 2000;

enum class Problem { tooLong, forbiddenCharacter };

std::optional<Problem> problemOf(const QString& text, int maxLength, Kind kind = Kind::name);
// The problem in the user's language ("At most 120 characters", "Invalid characters").
std::optional<QString> problemText(const QString& text, int maxLength, Kind kind = Kind::name);

}  // namespace entered_text

// The partner identifiers and contacts, read the same by every form that takes them.
namespace partner_fields {

// One address, the local part and the domain in any script: "élise@exemple.fr".
bool emailValid(const QString& trimmed);
// NIF and NIS: 15 digits, blanks allowed between the groups of 3, 3, 3, 5 and 1.
bool taxNumberValid(const QString& text);
// RC: "01.02.12345.40/22".
bool rcValid(const QString& text);
// ART: 11 digits, a blank allowed after the fifth.
bool artValid(const QString& text);
// RIB: 20 digits, blanks allowed between the groups of 3, 3, 13 and 1.
bool ribValid(const QString& text);

inline const char* kRcExample = "01.02.12345.40/22";
inline const char* kNisExample = "987 654 321 09876 3";
inline const char* kNifExample = "123 456 789 01234 5";

}  // namespace partner_fields

}  // namespace kordavel
