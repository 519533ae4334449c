/*
 * Judges entered text without changing it. problemOf scans for forbidden characters, checks the
 * nesting of bidirectional controls only where free text contains them, and tests the length last;
 * problemText words the outcome for the user. The partner_fields functions stand apart, each
 * matching a whole text against one fixed pattern.
 */
#include "core/components/fields/entered_text.h"

#include "core/services/localization/localization.h"

#include <QList>
#include <QRegularExpression>

namespace kordavel {

namespace entered_text {

namespace {

enum class Opener { embedding, isolate };

// Covers openers and closers alike. The closer U+202C lies inside the first range, so bidiBalanced
// has to leave it out when it looks for openers.
bool isBidiControl(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Every embedding or override closed by U+202C and every isolate by U+2069, on its line.
bool bidiBalanced(const QString& text) {
    // A stack, because pairs must nest: after an embedding and then an isolate, U+202C is refused,
    // as the isolate was opened last.
    QList<Opener> open;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\n') {
            if (!open.isEmpty()) return false;
        } else if (c >= 0x202A && c <= 0x202E && c != 0x202C) {
            open.append(Opener::embedding);
        } else if (c >= 0x2066 && c <= 0x2068) {
            open.append(Opener::isolate);
        } else if (c == 0x202C) {
            if (open.isEmpty() || open.last() != Opener::embedding) return false;
            open.removeLast();
        } else if (c == 0x2069) {
            if (open.isEmpty() || open.last() != Opener::isolate) return false;
            open.removeLast();
        }
    }
    return open.isEmpty();
}

bool allowedControl(char16_t c, Kind kind) {
    return kind == Kind::freeText && (c == u'\n' || c == u'\t' || c == u'\r');
}

}  // namespace

// Characters are judged before length, so a text with both problems reports the character. Length
// is in UTF-16 units, so most emoji count as two, and a text of exactly maxLength passes.
std::optional<Problem> problemOf(const QString& text, int maxLength, Kind kind) {
    bool bidi = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) && !allowedControl(c, kind))
            return Problem::forbiddenCharacter;
        // Line and paragraph separators break a one-line text as a line feed would.
        if ((c == 0x2028 || c == 0x2029) && kind == Kind::name) return Problem::forbiddenCharacter;
        if (isBidiControl(c)) bidi = true;
    }
    // A name may hold no such control even in pairs; free text may when they balance.
    if (bidi && (kind == Kind::name || !bidiBalanced(text))) return Problem::forbiddenCharacter;
    if (text.size() > maxLength) return Problem::tooLong;
    return std::nullopt;
}

std::optional<QString> problemText(const QString& text, int maxLength, Kind kind) {
    const std::optional<Problem> problem = problemOf(text, maxLength, kind);
    if (!problem) return std::nullopt;
    if (*problem == Problem::tooLong)
        return translate(QStringLiteral("validation.max_length"),
                         {{QStringLiteral("max"), QString::number(maxLength)}});
    return translate(QStringLiteral("invalid_characters_error"));
}

}  // namespace entered_text

namespace partner_fields {

namespace {

// This finds a match anywhere in the text, so each pattern needs its own ^ and $ to cover the
// whole.
bool matches(const QString& text, const QRegularExpression& pattern) {
    return pattern.match(text).hasMatch();
}

}  // namespace

bool emailValid(const QString& trimmed) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[\p{L}\p{N}._%+-]+@[\p{L}\p{N}-]+(\.[\p{L}\p{N}-]+)*\.\p{L}{2,}$)"));
    return trimmed.size() <= entered_text::kEmail && matches(trimmed, pattern);
}

// Fifteen digits, with at most one blank between the groups of 3, 3, 3, 5 and 1.
bool taxNumberValid(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*\d{3}\s?\d{3}\s?\d{3}\s?\d{5}\s?\d{1}\s*$)"));
    return matches(text, pattern);
}

// The dots and the slash are required, as in "12.34.56789.01/23".
bool rcValid(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*\d{2}\.\d{2}\.\d{5}\.\d{2}/\d{2}\s*$)"));
    return matches(text, pattern);
}

// Eleven digits, with an optional blank after the fifth.
bool artValid(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*\d{5}\s?\d{6}\s*$)"));
    return matches(text, pattern);
}

// Twenty digits in groups of 3, 3, 13 and 1; only the shape is tested, no check digit is computed.
bool ribValid(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*\d{3}\s?\d{3}\s?\d{13}\s?\d{1}\s*$)"));
    return matches(text, pattern);
}

}  // namespace partner_fields

}  // namespace kordavel
