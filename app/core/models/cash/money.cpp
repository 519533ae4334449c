/*
 * Turns till amounts into text and back and does checked sums, all in whole minor units.
 * Unreadable text gives an empty result, while a sum that does not fit throws.
 */
#include "core/models/cash/money.h"

#include "core/models/cash/cash_exception.h"
#include "core/models/format/display_format.h"

#include <QRegularExpression>

namespace kordavel {

QString Money::format(qint64 minor, bool withSign, const QString& symbol) {
    return display::moneyMinor(minor, symbol,
                               withSign ? display::Sign::explicitSign : display::Sign::plain);
}

std::optional<qint64> Money::parse(QStringView text) {
    QString compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (c.isSpace()) continue;
        compact.append(c == QLatin1Char(',') ? QLatin1Char('.') : c);
    }
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+)(?:\\.([0-9]{0,2}))?$"));
    const QRegularExpressionMatch match = pattern.match(compact);
    if (!match.hasMatch()) return std::nullopt;
    constexpr quint64 kWholeLimit = quint64(kMaxMinor / 100);
    quint64 whole = 0;
    for (const QChar digit : match.capturedView(1)) {
        whole = whole * 10 + quint64(digit.unicode() - u'0');
        // Checked after each digit, so whole cannot wrap however long the text is. The limit is
        // 999999999999999, and with 99 cents that gives exactly kMaxMinor.
        if (whole > kWholeLimit) return std::nullopt;
    }
    // Padding on the right makes "12,5" 1250 and not 1205; "12" and "12." both give 1200.
    const QString cents = match.captured(2).leftJustified(2, QLatin1Char('0'));
    return qint64(whole * 100 + cents.toULongLong());
}

qint64 Money::add(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) throw CashException(QStringLiteral("amount_too_large"));
    return sum;
}

qint64 Money::subtract(qint64 a, qint64 b) {
    qint64 difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        throw CashException(QStringLiteral("amount_too_large"));
    return difference;
}

}  // namespace kordavel
