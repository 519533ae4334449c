/*
 * Reads and writes a bank account as a JSON object, with the same five keys in both directions so
 * that written accounts can be read back.
 */
#include "core/models/company/bank_info.h"

#include "core/models/json/json_read.h"

namespace kordavel {

// The constructor takes five strings by position, so a swapped pair would still compile; keep this
// order equal to its parameters.
BankInfo BankInfo::fromJson(const QJsonObject& json) {
    return BankInfo(json::requireString(json, QStringLiteral("bankName")),
                    json::requireString(json, QStringLiteral("holderName")),
                    json::requireString(json, QStringLiteral("rib")),
                    json::requireString(json, QStringLiteral("bic")),
                    json::requireString(json, QStringLiteral("iban")));
}

OrderedJson BankInfo::toJson() const {
    return OrderedJson::object({{QStringLiteral("bankName"), _bankName},
                                {QStringLiteral("holderName"), _holderName},
                                {QStringLiteral("rib"), _rib},
                                {QStringLiteral("bic"), _bic},
                                {QStringLiteral("iban"), _iban}});
}

}  // namespace kordavel
