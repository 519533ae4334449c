#include "core/models/cash/money.h"

#include <QRegularExpression>

#include <limits>

namespace kordavel {

QString Money::format(qint64 minor, bool withSign, const QString& symbol) {
    // The magnitude as unsigned, so that the most negative amount has one too.
    const quint64 magnitude = minor < 0 ? quint64(0) - quint64(minor) : quint64(minor);
    const QString digits = QString::number(magnitude / 100);
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped.append(QChar(0x202F));
        grouped.append(digits.at(i));
    }
    QString text;
    if (minor < 0)
        text = QStringLiteral("-");
    else if (withSign && minor > 0)
        text = QStringLiteral("+");
    text += grouped + QLatin1Char(',') +
            QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    if (!symbol.isEmpty()) text += QChar(0x00A0) + symbol;
    return text;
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
    constexpr quint64 kLimit = quint64(std::numeric_limits<qint64>::max());
    quint64 whole = 0;
    for (const QChar digit : match.capturedView(1)) {
        const quint64 value = quint64(digit.unicode() - u'0');
        if (whole > (kLimit - value) / 10) return std::nullopt;
        whole = whole * 10 + value;
    }
    const QString cents = match.captured(2).leftJustified(2, QLatin1Char('0'));
    const quint64 fraction = cents.toULongLong();
    if (whole > (kLimit - fraction) / 100) return std::nullopt;
    return qint64(whole * 100 + fraction);
}

}  // namespace kordavel
