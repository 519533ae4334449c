/*
 * Writes money, numbers, dates and times as display text in French, English or Arabic form.
 * formLanguage settles the language; decimal figures are rounded, reduced to a magnitude, padded
 * where the decimals are fixed, grouped by writeDigits and given their sign last. Two stored
 * sources, set from outside, supply the default language and the currency symbol. They are asked
 * again whenever a call needs them, so a change shows in the next text written.
 */
#include "core/models/format/display_format.h"

#include <QLocale>

namespace kordavel::display {

namespace {

struct Form {
    QString group;
    QChar decimal;
};

// Expects a code already reduced by formLanguage: "ar_DZ" passed straight in would get the French
// marks.
Form formOf(const QString& language) {
    if (language == QLatin1String("en")) return {QStringLiteral(","), u'.'};
    if (language == QLatin1String("ar")) return {QStringLiteral("."), u','};
    // A narrow no-break space, so that a line never wraps in the middle of a figure.
    return {QString(QChar(0x202F)), u','};
}

// The digits of a non-negative plain decimal text ("1234.5") grouped and with the language's
// decimal mark.
QString writeDigits(const QString& plain, const Form& form) {
    const qsizetype point = plain.indexOf(u'.');
    const QStringView whole = point < 0 ? QStringView(plain) : QStringView(plain).left(point);
    QString text;
    text.reserve(plain.size() + whole.size() / 3 * form.group.size());
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A separator goes in when the digits still to write are a multiple of three: "1234567"
        // gets one before "2" and one before "5". The test on i keeps "123" from starting with
        // one.
        if (i > 0 && (whole.size() - i) % 3 == 0) text.append(form.group);
        text.append(whole.at(i));
    }
    if (point >= 0) {
        text.append(form.decimal);
        text.append(QStringView(plain).mid(point + 1));
    }
    return text;
}

QString withDecimals(const Decimal& magnitude, int decimals) {
    QString plain = magnitude.round(decimals).toString();
    if (decimals <= 0) return plain;
    qsizetype point = plain.indexOf(u'.');
    if (point < 0) {
        plain.append(u'.');
        // The index of the mark just added, from which the loop counts decimals: for two of them
        // "12" becomes "12.00" and "12.5" becomes "12.50".
        point = plain.size() - 1;
    }
    while (plain.size() - point - 1 < decimals) plain.append(u'0');
    return plain;
}

// Zero comes with both flags false, so it stays unsigned even under explicitSign.
QString withSign(bool negative, bool positive, Sign sign, const QString& digits) {
    if (negative) return u'-' + digits;
    if (positive && sign == Sign::explicitSign) return u'+' + digits;
    return digits;
}

QString finishMoney(QString text, const QString& symbol, const QString& language) {
    // The symbol joins before the isolate is put around the text, so that figure and symbol keep
    // their order together in Arabic.
    if (!symbol.isEmpty()) text += QChar(0x00A0) + symbol;
    return language == QLatin1String("ar") ? leftToRight(text) : text;
}

// The static lives inside the function, so it is built on first use and can be set during start-up
// in any order. The setter assigns through the returned reference.
std::function<QString()>& currencySource() {
    static std::function<QString()> source;
    return source;
}

std::function<QString()>& languageSource() {
    static std::function<QString()> source;
    return source;
}

}  // namespace

QString formLanguage(const QString& language) {
    const std::function<QString()>& source = languageSource();
    // An explicit language wins and the source is then not called. "ar_DZ" and "en-US" are cut to
    // "ar" and "en"; a source that returns an empty text ends in French.
    const QString name = !language.isEmpty() ? language : (source ? source() : QLocale().name());
    const QString code = name.section(u'_', 0, 0).section(u'-', 0, 0).toLower();
    if (code == QLatin1String("ar") || code == QLatin1String("en")) return code;
    return QStringLiteral("fr");
}

QString money(const Decimal& amount, const QString& symbol, Sign sign, const QString& language) {
    const QString lang = formLanguage(language);
    // Rounding comes before the sign is read, so -0.004 is written as 0.00 without a minus.
    const Decimal rounded = amount.round(2);
    const QString digits = writeDigits(withDecimals(rounded.abs(), 2), formOf(lang));
    return finishMoney(withSign(rounded.sign() < 0, rounded.sign() > 0, sign, digits), symbol,
                       lang);
}

QString moneyMinor(qint64 minor, const QString& symbol, Sign sign, const QString& language) {
    const QString lang = formLanguage(language);
    // The magnitude as unsigned, so that the most negative amount has one too.
    const quint64 magnitude = minor < 0 ? quint64(0) - quint64(minor) : quint64(minor);
    // The remainder is padded to two digits: 123405 gives "1234.05", not "1234.5". Integer
    // arithmetic keeps large amounts exact.
    const QString plain = QString::number(magnitude / 100) + u'.' +
                          QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    const QString digits = writeDigits(plain, formOf(lang));
    return finishMoney(withSign(minor<0, minor> 0, sign, digits), symbol, lang);
}

QString money(const Decimal& amount) {
    return money(amount, currency());
}

QString number(const Decimal& value, int maxDecimals, const QString& language) {
    const Decimal rounded = value.round(maxDecimals);
    // The rounded text is not padded, unlike in fixed: 2.5 stays "2.5" in English form with three
    // decimals allowed.
    const QString digits = writeDigits(rounded.abs().toString(), formOf(formLanguage(language)));
    return rounded.sign() < 0 ? u'-' + digits : digits;
}

QString fixed(const Decimal& value, int decimals, const QString& language) {
    const Decimal rounded = value.round(decimals);
    // No symbol and no isolate are added, even in Arabic; a caller placing the figure in a
    // right-to-left line wraps it with leftToRight.
    const QString digits =
        writeDigits(withDecimals(rounded.abs(), decimals), formOf(formLanguage(language)));
    return rounded.sign() < 0 ? u'-' + digits : digits;
}

QString date(const QDate& value, const QString& language) {
    if (!value.isValid()) return {};
    const QString lang = formLanguage(language);
    // The C locale keeps the digits Western whatever the default locale is.
    const QString text = QLocale::c().toString(value, QStringLiteral("dd/MM/yyyy"));
    return lang == QLatin1String("ar") ? leftToRight(text) : text;
}

QString date(const QDateTime& value, const QString& language) {
    if (!value.isValid()) return {};
    // The conversion to local time must precede taking the day: 23:30 UTC already belongs to the
    // next day one hour further east.
    return date(value.toLocalTime().date(), language);
}

QString time(const QDateTime& value, const QString& language) {
    if (!value.isValid()) return {};
    const QString text = QLocale::c().toString(value.toLocalTime().time(), QStringLiteral("HH:mm"));
    return formLanguage(language) == QLatin1String("ar") ? leftToRight(text) : text;
}

QString dateTime(const QDateTime& value, const QString& language) {
    if (!value.isValid()) return {};
    const QString lang = formLanguage(language);
    const QDateTime local = value.toLocalTime();
    const QString text = QLocale::c().toString(local, QStringLiteral("dd/MM/yyyy HH:mm"));
    return lang == QLatin1String("ar") ? leftToRight(text) : text;
}

QString namedDate(const QDate& value, const QString& format, const QString& language) {
    if (!value.isValid()) return {};
    const QString lang = formLanguage(language);
    // Algeria's Arabic names the months in Arabic and writes Western digits.
    const QLocale locale = lang == QLatin1String("ar") ? QLocale(QLocale::Arabic, QLocale::Algeria)
                           : lang == QLatin1String("en") ? QLocale(QLocale::English)
                                                         : QLocale(QLocale::French);
    return locale.toString(value, format);
}

QString arrow(const QString& language) {
    return formLanguage(language) == QLatin1String("ar") ? QStringLiteral("\u2190")
                                                         : QStringLiteral("\u2192");
}

QString leftToRight(const QString& text) {
    return QChar(0x2066) + text + QChar(0x2069);
}

QString currency() {
    const std::function<QString()>& source = currencySource();
    // A missing source and an empty symbol both end in "DA", so money(amount) always shows a
    // symbol.
    const QString symbol = source ? source() : QString();
    return symbol.isEmpty() ? QStringLiteral("DA") : symbol;
}

// Setting an empty function brings back the default locale as the source of the language.
void setLanguageSource(std::function<QString()> source) {
    languageSource() = std::move(source);
}

void setCurrencySource(std::function<QString()> source) {
    currencySource() = std::move(source);
}

}  // namespace kordavel::display
