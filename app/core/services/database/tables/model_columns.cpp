/*
 * Supplies the hashes and the text and JSON forms that ModelColumn needs for decimals, bank
 * accounts and lists. The text forms of lists reuse the converters behind toSql, so they match the
 * stored text.
 */
#include "core/services/database/tables/model_columns.h"

#include <QStringList>

namespace kordavel {

// Hashes the text, so decimals that compare equal must also print alike to share a hash.
size_t qHash(const Decimal& value) {
    return ::qHash(value.toString(), 0);
}

size_t qHash(const BankInfo& value) {
    return qHashMulti(0, value.bankName(), value.holderName(), value.rib(), value.bic(),
                      value.iban());
}

namespace column_forms {

QString text(const QList<qint64>& ids) {
    return ListIDsConverter{}.toSql(ids);
}

QJsonValue json(const QList<qint64>& ids) {
    QJsonArray array;
    for (qint64 id : ids) array.append(id);
    return array;
}

QString text(const QList<PartnerType>& types) {
    return PartnerTypeConverter{}.toSql(types);
}

QJsonValue json(const QList<PartnerType>& types) {
    QJsonArray array;
    for (PartnerType type : types) array.append(enumName(type));
    return array;
}

QString text(const QList<BankInfo>& accounts) {
    return BankInfoConverter{}.toSql(accounts);
}

QJsonValue json(const QList<BankInfo>& accounts) {
    // Parses the stored text back into JSON; text that is no JSON array gives an empty array.
    return QJsonDocument::fromJson(BankInfoConverter{}.toSql(accounts).toUtf8()).array();
}

}  // namespace column_forms

}  // namespace kordavel
