#include "apps/core/financials/components/fin_format.h"

namespace kordavel::fin {

QString amount(const Decimal& value) {
    return value.toString();
}

QString lineAmount(const std::optional<Decimal>& value) {
    if (!value || value->isZero()) return {};
    return value->toString();
}

QString twoDecimals(const Decimal& value) {
    QString text = value.round(2).toString();
    const qsizetype point = text.indexOf(u'.');
    if (point < 0) return text + QStringLiteral(".00");
    while (text.size() - point - 1 < 2) text.append(u'0');
    return text;
}

QString frenchMoney(const Decimal& value) {
    const QString plain = value.round(3).toString();
    const bool negative = plain.startsWith(u'-');
    const QString digits = negative ? plain.mid(1) : plain;
    const qsizetype point = digits.indexOf(u'.');
    const QString whole = point < 0 ? digits : digits.left(point);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped.append(QChar(0x202F));
        grouped.append(whole.at(i));
    }
    if (point >= 0) grouped += u',' + digits.mid(point + 1);
    return (negative ? QStringLiteral("-") : QString()) + grouped + QStringLiteral(" DA");
}

QString date(const QDate& value) {
    return value.toString(QStringLiteral("dd/MM/yyyy"));
}

QString date(const QDateTime& value) {
    return value.toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy"));
}

}  // namespace kordavel::fin
