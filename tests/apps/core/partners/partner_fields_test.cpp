/*
 * Runs two tables of cases against the rules that form fields apply to typed text. The first table
 * calls a partner_fields rule and compares a yes or no; the second calls entered_text::problemOf
 * with a bound and a kind and compares the exact problem. The rows of a table share one EXPECT
 * line, so a row carries a label that is printed when it fails. No window, database or order of
 * calls is needed here, and a new edge case is one more row.
 */
#include "core/components/fields/entered_text.h"

#include <gtest/gtest.h>

using namespace kordavel;

namespace {

// One rule per identifier for every form that takes it.
TEST(PartnerFields, EveryFormReadsTheIdentifiersAndContactsAlike) {
    // The rule is a plain function pointer, which lets one loop drive the rules of different
    // fields; a rule fits in only if it takes a QString and returns bool.
    struct Case {
        const char* what;
        bool (*rule)(const QString&);
        const char* text;
        bool valid;
    };
    // The refused rows are near misses. "12345678901234A" keeps the 15 characters of a valid NIF,
    // so only the letter can refuse it, and the Arabic-Indic row has 15 digits that QChar::isDigit
    // would accept, so a rule built on it fails here.
    const Case cases[] = {
        {"e-mail with an accent", partner_fields::emailValid, "élise@exemple.fr", true},
        {"e-mail in Arabic letters", partner_fields::emailValid, "سارة@مثال.dz", true},
        {"e-mail with a sub-domain", partner_fields::emailValid, "a.b+c@mail.exemple.dz", true},
        {"e-mail without a domain", partner_fields::emailValid, "ali@home", false},
        {"e-mail with a one-letter ending", partner_fields::emailValid, "a@b.c", false},
        {"e-mail with a blank", partner_fields::emailValid, "a b@exemple.fr", false},
        {"e-mail with markup", partner_fields::emailValid, "<b>a</b>@exemple.fr", false},
        {"e-mail with two at signs", partner_fields::emailValid, "a@b@exemple.fr", false},
        {"NIF in groups", partner_fields::taxNumberValid, "123 456 789 01234 5", true},
        {"NIF in one", partner_fields::taxNumberValid, "123456789012345", true},
        {"NIF of 12 digits", partner_fields::taxNumberValid, "123456789012", false},
        {"NIF with a letter", partner_fields::taxNumberValid, "12345678901234A", false},
        {"NIF in Arabic-Indic digits", partner_fields::taxNumberValid, "١٢٣٤٥٦٧٨٩٠١٢٣٤٥", false},
        {"RC", partner_fields::rcValid, "01.02.12345.40/22", true},
        {"RC with four digits", partner_fields::rcValid, "01.02.1234.40/22", false},
        {"ART", partner_fields::artValid, "16012 345678", true},
        {"ART of 10 digits", partner_fields::artValid, "1601234567", false},
        {"RIB in groups", partner_fields::ribValid, "007 999 9999999999999 9", true},
        {"RIB of 19 digits", partner_fields::ribValid, "0079999999999999999", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rule(QString::fromUtf8(c.text)), c.valid) << c.what;
    // 250 letters and the 11 characters of "@exemple.fr" make 261: the address is well formed, so
    // only a bound on its length can refuse it.
    EXPECT_FALSE(partner_fields::emailValid(QString(250, QLatin1Char('a')) + "@exemple.fr"));
}

TEST(EnteredText, NamesAndFreeTextAreBoundedAndHoldNoHiddenControls) {
    using entered_text::Kind;
    using entered_text::Problem;
    const QChar nul(0);
    struct Case {
        const char* what;
        QString text;
        Kind kind;
        // Empty when the text is accepted. A text refused for the wrong reason fails as well,
        // since the reasons are compared and not just the refusal.
        std::optional<Problem> problem;
    };
    // A name refuses direction overrides and isolates even when closed. Free text takes them if
    // the closer matches and stands on the same line: U+202E with U+202C, U+2068 with U+2069. So
    // U+2066 followed by U+202C counts as open, and so does a pair split by a line feed.
    const Case cases[] = {
        {"a name at its bound", QString(120, QChar(0x0634)), Kind::name, std::nullopt},
        {"a name over its bound", QString(121, QLatin1Char('a')), Kind::name, Problem::tooLong},
        {"a NUL in a name", QStringLiteral("Ali") + nul, Kind::name, Problem::forbiddenCharacter},
        {"a NUL in free text", QStringLiteral("note") + nul, Kind::freeText,
         Problem::forbiddenCharacter},
        {"a line feed in a name", QStringLiteral("a\nb"), Kind::name, Problem::forbiddenCharacter},
        {"a line separator in a name", QStringLiteral("a\u2028b"), Kind::name,
         Problem::forbiddenCharacter},
        {"a line feed in free text", QStringLiteral("a\nb\tc"), Kind::freeText, std::nullopt},
        {"an escape in free text", QStringLiteral("a\x1b[2J"), Kind::freeText,
         Problem::forbiddenCharacter},
        {"a right-to-left override in a name", QStringLiteral("Client \u202Efdp.exe"), Kind::name,
         Problem::forbiddenCharacter},
        {"an isolate in a name", QStringLiteral("\u2067x\u2069"), Kind::name,
         Problem::forbiddenCharacter},
        {"a closed override in free text", QStringLiteral("a \u202Eb\u202C c"), Kind::freeText,
         std::nullopt},
        {"a closed isolate in free text", QStringLiteral("\u2068x\u2069"), Kind::freeText,
         std::nullopt},
        {"an override left open in free text", QStringLiteral("Client \u202Efdp.exe"),
         Kind::freeText, Problem::forbiddenCharacter},
        {"an override closed on the next line", QStringLiteral("\u202Ea\n\u202C"), Kind::freeText,
         Problem::forbiddenCharacter},
        {"an isolate closed as an embedding", QStringLiteral("\u2066x\u202C"), Kind::freeText,
         Problem::forbiddenCharacter},
        {"markup and SQL", QStringLiteral("<b>x</b>'; DROP TABLE \"Partner\";--"), Kind::name,
         std::nullopt},
        {"Arabic with its own marks", QStringLiteral("\u0634\u0631\u0643\u0629 \u200Fب"),
         Kind::name, std::nullopt},
    };
    // The bound of 120 is inclusive and the same for both kinds; only the first two rows reach it,
    // so the others are judged by their characters alone.
    for (const Case& c : cases)
        EXPECT_EQ(entered_text::problemOf(c.text, 120, c.kind), c.problem) << c.what;
}

}  // namespace
