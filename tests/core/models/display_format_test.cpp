/*
 * Checks the exact text that the display functions write for money, numbers, dates and arrows in
 * French, English and Arabic. The language comes as an argument or, when left out, from the source
 * given to setLanguageSource, with the default QLocale behind it. The language and currency
 * sources outlive the call that sets them, so a test that sets one clears it again before it ends.
 * Expected texts are built from named constants because the special spaces and direction marks are
 * invisible in source.
 */
#include "core/models/format/display_format.h"
#include "core/models/cash/money.h"
#include "tests/support/model_values.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

using kordavel::Decimal;
using kordavel::Money;
using kordavel::test::d;
namespace display = kordavel::display;

// The narrow no-break space groups thousands in the French form; the wider one joins the amount to
// its currency, so that a line cannot break between them.
const QString kNarrow(QChar(0x202F));
const QString kNbsp(QChar(0x00A0));
// These open and close a left-to-right isolate. Without it, the sign, figures and symbol could be
// reordered inside a right-to-left line.
const QString kLri(QChar(0x2066));
const QString kPdi(QChar(0x2069));

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// The interface's language for one test, without a source afterwards.
class DefaultLocale {
  public:
    explicit DefaultLocale(const char* name) {
        // The lambda owns its copy of the name, so the source does not depend on the constructor's
        // argument staying alive.
        display::setLanguageSource([language = QString::fromLatin1(name)] { return language; });
    }
    // Runs at the end of the scope, even when a test leaves early, so the language does not leak
    // into the next block or test.
    ~DefaultLocale() { display::setLanguageSource({}); }
};

struct MoneyCase {
    const char* language;
    const char* amount;
    display::Sign sign;
    QString expected;
};

TEST(DisplayFormatTest, WritesMoneyInOneFormPerLanguage) {
    const auto plain = display::Sign::plain;
    const auto explicitSign = display::Sign::explicitSign;
    // The sign is decided after rounding: -0.001 becomes 0,00 and, like zero itself, gets neither
    // plus nor minus. Rounding also comes before grouping, so 999.995 turns into 1 000,00. A
    // region is ignored, ar_DZ reading as ar, and a language outside the three takes the French
    // form.
    const MoneyCase cases[] = {
        {"fr", "7000000", plain, "7" + kNarrow + "000" + kNarrow + "000,00" + kNbsp + "DA"},
        {"fr", "-32.825", plain, "-32,83" + kNbsp + "DA"},
        {"fr", "245.25", explicitSign, "+245,25" + kNbsp + "DA"},
        {"fr", "0", explicitSign, "0,00" + kNbsp + "DA"},
        {"fr", "-0.001", explicitSign, "0,00" + kNbsp + "DA"},
        {"fr", "999.995", plain, "1" + kNarrow + "000,00" + kNbsp + "DA"},
        {"en", "7000000", plain, "7,000,000.00" + kNbsp + "DA"},
        {"en", "-1234.5", plain, "-1,234.50" + kNbsp + "DA"},
        {"ar", "7000000", plain, kLri + "7.000.000,00" + kNbsp + "DA" + kPdi},
        {"ar", "-32.83", plain, kLri + "-32,83" + kNbsp + "DA" + kPdi},
        {"ar", "0", explicitSign, kLri + "0,00" + kNbsp + "DA" + kPdi},
        {"ar_DZ", "100", plain, kLri + "100,00" + kNbsp + "DA" + kPdi},
        {"de", "1234", plain, "1" + kNarrow + "234,00" + kNbsp + "DA"},
    };
    for (const MoneyCase& c : cases) {
        const QString language = QString::fromLatin1(c.language);
        EXPECT_EQ(display::money(d(c.amount), QStringLiteral("DA"), c.sign, language), c.expected)
            << c.language << " " << c.amount;
        // The same amount in minor units reads the same.
        const Decimal minor = d(c.amount).round(2) * Decimal(100);
        // Rounding before the multiplication makes the minor amount whole, which toLongLong needs:
        // -32.825 becomes -32.83, then -3283.
        EXPECT_EQ(display::moneyMinor(minor.toString().toLongLong(), QStringLiteral("DA"), c.sign,
                                      language),
                  c.expected)
            << c.language << " " << c.amount << " in minor units";
    }
}

TEST(DisplayFormatTest, MinorUnitsKeepTheExtremesAndTheSymbolIsOptional) {
    // The smallest qint64 has no positive counterpart, so an implementation that negates it first
    // would overflow. Without a symbol the space before it goes too.
    EXPECT_EQ(display::moneyMinor(std::numeric_limits<qint64>::min(), QString(),
                                  display::Sign::plain, QStringLiteral("en")),
              QStringLiteral("-92,233,720,368,547,758.08"));
    // Amounts below one unit are padded with zeros: 5 becomes 0,05.
    EXPECT_EQ(display::moneyMinor(5, QString(), display::Sign::plain, QStringLiteral("fr")),
              QStringLiteral("0,05"));
    EXPECT_EQ(display::money(d("12"), u8("دج"), display::Sign::plain, QStringLiteral("ar")),
              kLri + "12,00" + kNbsp + u8("دج") + kPdi);
}

TEST(DisplayFormatTest, FollowsTheInterfaceLanguageAndNeverWritesArabicIndicDigits) {
    {
        // Each block limits the life of its DefaultLocale, so one language is cleared before the
        // next is set.
        DefaultLocale arabic("ar_DZ");
        EXPECT_EQ(display::formLanguage(), QStringLiteral("ar"));
        // No language is passed, so the text depends on the source set above. The amount is in
        // minor units, and the false asks for no explicit plus.
        const QString text = Money::format(-3283, false, QStringLiteral("DA"));
        EXPECT_EQ(text, kLri + "-32,83" + kNbsp + "DA" + kPdi);
        // The range is that of the Arabic-Indic digits, which a locale for Arabic may otherwise
        // use.
        for (const QString& shown : {text, display::number(d("1234567.5")),
                                     display::dateTime(QDateTime(QDate(2024, 5, 2), QTime(10, 7)))})
            for (const QChar c : shown)
                EXPECT_FALSE(c.unicode() >= 0x0660 && c.unicode() <= 0x0669) << shown.toStdString();
    }
    {
        DefaultLocale english("en_US");
        // Here the flag is true and a plus appears; the currency is left out and falls back to DA.
        EXPECT_EQ(Money::format(123456, true), QStringLiteral("+1,234.56") + kNbsp + "DA");
    }
    {
        DefaultLocale french("fr_FR");
        EXPECT_EQ(Money::format(123456), "1" + kNarrow + "234,56" + kNbsp + "DA");
    }
    {
        // Neither of the three: the French form.
        DefaultLocale c("C");
        EXPECT_EQ(display::formLanguage(), QStringLiteral("fr"));
    }
    // Without a source, the default locale that the root sets from the language.
    const QLocale saved;
    // The default locale belongs to the whole process, so it is put back below. This step works
    // only because the blocks above have removed their language source.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(display::formLanguage(), QStringLiteral("en"));
    QLocale::setDefault(saved);
}

// The decimals are an upper bound for number, but an exact count for fixed.
struct NumberCase {
    const char* language;
    const char* value;
    int decimals;
    QString number;
    QString fixed;
};

TEST(DisplayFormatTest, WritesNumbersGroupedWithoutOrWithTheirDecimals) {
    // With three decimals 1234.5 is "234,5" at its end through number and "234,500" through fixed.
    // -0.0004 rounds to zero and loses its minus in both.
    const NumberCase cases[] = {
        {"fr", "1234.5", 3, "1" + kNarrow + "234,5", "1" + kNarrow + "234,500"},
        {"fr", "-0.0004", 3, "0", "0,000"},
        {"fr", "12", 2, "12", "12,00"},
        {"en", "1234567.125", 2, "1,234,567.13", "1,234,567.13"},
        {"ar", "1234.5", 1, "1.234,5", "1.234,5"},
        {"ar", "-19", 0, "-19", "-19"},
    };
    for (const NumberCase& c : cases) {
        const QString language = QString::fromLatin1(c.language);
        EXPECT_EQ(display::number(d(c.value), c.decimals, language), c.number) << c.value;
        EXPECT_EQ(display::fixed(d(c.value), c.decimals, language), c.fixed) << c.value;
    }
}

TEST(DisplayFormatTest, WritesDatesInLocalTimeInTheLanguagesForm) {
    // Half past eleven at night on 31 December in UTC is already 2025 in zones to the east, so
    // there a missing conversion would show the wrong day and year. The expected text is derived
    // from the machine's own zone, which lets the test pass in any of them.
    const QDateTime utc(QDate(2024, 12, 31), QTime(23, 30), Qt::UTC);
    const QDateTime local = utc.toLocalTime();
    const QString day = local.date().toString(QStringLiteral("dd/MM/yyyy"));
    const QString clock = local.time().toString(QStringLiteral("HH:mm"));
    EXPECT_EQ(display::dateTime(utc, QStringLiteral("fr")), day + u' ' + clock);
    EXPECT_EQ(display::date(utc, QStringLiteral("fr")), day);
    EXPECT_EQ(display::dateTime(utc, QStringLiteral("ar")), kLri + day + u' ' + clock + kPdi);
    // English dates put the day first as well: 2 May is 02/05/2024, not 05/02/2024.
    EXPECT_EQ(display::date(QDate(2024, 5, 2), QStringLiteral("en")), QStringLiteral("02/05/2024"));
    EXPECT_EQ(display::time(utc, QStringLiteral("en")), clock);
    // An invalid date or time gives an empty text, not a placeholder, and in particular no stray
    // marks.
    EXPECT_TRUE(display::dateTime(QDateTime(), QStringLiteral("fr")).isEmpty());
    EXPECT_TRUE(display::date(QDate(), QStringLiteral("fr")).isEmpty());

    // Named days and months in each language, the figures Western in Arabic too.
    const QDate monday(2026, 3, 16);
    // The same pattern serves all three languages; only the names change.
    const QString format = QStringLiteral("dddd d MMMM yyyy");
    EXPECT_EQ(display::namedDate(monday, format, QStringLiteral("fr")),
              QStringLiteral("lundi 16 mars 2026"));
    EXPECT_EQ(display::namedDate(monday, format, QStringLiteral("en")),
              QStringLiteral("Monday 16 March 2026"));
    // Only the figures are compared, so a change in the Arabic day or month names does not fail
    // the test.
    const QString arabic = display::namedDate(monday, format, QStringLiteral("ar"));
    EXPECT_TRUE(arabic.contains(QStringLiteral("16")) && arabic.contains(QStringLiteral("2026")))
        << arabic.toStdString();
}

TEST(DisplayFormatTest, ArrowsPointTheWayOfReading) {
    // "Yacine → Amina" reads from Yacine to Amina: in a right-to-left line the arrow points left.
    EXPECT_EQ(display::arrow(QStringLiteral("fr")), QStringLiteral("\u2192"));
    EXPECT_EQ(display::arrow(QStringLiteral("en")), QStringLiteral("\u2192"));
    EXPECT_EQ(display::arrow(QStringLiteral("ar")), QStringLiteral("\u2190"));
}

TEST(DisplayFormatTest, TheCurrencyIsTheSourcesAndDinarsWithoutOne) {
    // Having no source and having one that returns an empty text must both end in DA.
    display::setCurrencySource({});
    EXPECT_EQ(display::currency(), QStringLiteral("DA"));
    display::setCurrencySource([] { return QString(); });
    EXPECT_EQ(display::currency(), QStringLiteral("DA"));
    display::setCurrencySource([] { return QStringLiteral("DZD"); });
    EXPECT_EQ(display::currency(), QStringLiteral("DZD"));
    EXPECT_EQ(
        display::money(d("5"), display::currency(), display::Sign::plain, QStringLiteral("fr")),
        "5,00" + kNbsp + "DZD");
    // Cleared so that tests which leave the currency out still get DA, whatever the order they run
    // in.
    display::setCurrencySource({});
}

}  // namespace
