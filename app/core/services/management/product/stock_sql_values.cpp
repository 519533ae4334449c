/*
 * Turns lists into JSON for a single SQL placeholder, and stored column values into decimals.
 */
#include "core/services/management/product/stock_sql_values.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kordavel {

// Digits need no escaping, so the text is joined by hand: 3 and 7 give [3,7], no ids give [].
QString idListJson(const QList<qint64>& ids) {
    QString json = QStringLiteral("[");
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0) json += QLatin1Char(',');
        json += QString::number(ids.at(i));
    }
    return json + QLatin1Char(']');
}

QString textListJson(const QStringList& texts) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
}

Decimal storedDecimal(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return Decimal();
    const QString text = value.toString();
    return text.isEmpty() ? Decimal() : Decimal::parse(text);
}

}  // namespace kordavel
