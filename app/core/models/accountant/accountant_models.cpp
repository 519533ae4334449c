/*
 * Turns the back end's JSON answers into accountant cards, links, identity files and seller
 * payments. Each reader collects the members in a local Fields, or directly in the constructor
 * call, and moves them into the finished model, so a throw midway leaves no half-read object
 * behind. Members are read one after another, so the first bad one decides the error. Readers
 * nest: a link reads its card and checks its identity file, and an identity file reads its
 * documents.
 */
#include "core/models/accountant/accountant_models.h"

#include "core/models/errors/model_errors.h"
#include "core/models/json/json_read.h"

#include <QRegularExpression>

namespace kordavel {

using namespace json;

namespace {

// Hands the raw value over as it is; unlike utcDate, it adds no time zone to a text that lacks
// one.
std::optional<QDateTime> date(const QJsonObject& json, const QString& key) {
    return lenientDateTime(json.value(key));
}

// A time written without an offset is taken as UTC.
std::optional<QDateTime> utcDate(const QJsonObject& json, const QString& key) {
    auto text = scalarText(json.value(key));
    if (!text) return std::nullopt;
    // Matches a numeric offset at the end only, such as "+01:00" or "+0100", so the hyphens inside
    // a date are not taken for one. Static, so the pattern is built once.
    static const QRegularExpression offset(QStringLiteral("[+-]\\d\\d:?\\d\\d$"));
    // "2024-05-01T10:00:00" becomes "2024-05-01T10:00:00Z", while a text ending in "Z" or "+01:00"
    // stays as it is.
    if (!text->endsWith(u'Z') && !offset.match(*text).hasMatch()) text->append(u'Z');
    return lenientDateTime(*text);
}

}  // namespace

AccountantCard AccountantCard::fromJson(const QJsonObject& json) {
    return AccountantCard({.name = optString(json, QStringLiteral("name")),
                           .email = optString(json, QStringLiteral("email")),
                           .firmName = optString(json, QStringLiteral("firm_name")),
                           .approvalNumber = optString(json, QStringLiteral("approval_number")),
                           .phone = optString(json, QStringLiteral("phone")),
                           .address = optString(json, QStringLiteral("address"))});
}

// Tests whether a member is present, not what it contains.
QString AccountantCard::title() const {
    if (_f.firmName) return *_f.firmName;
    if (_f.name) return *_f.name;
    if (_f.email) return *_f.email;
    return QString();
}

// The comparison is exact and case-sensitive, so "Approved" does not count as active.
bool LinkStatus::isActive(const QString& status) {
    return status == u"awaiting_owner" || status == u"pending" || status == u"approved";
}

AccountantLink AccountantLink::fromJson(const QJsonObject& json) {
    Fields f;
    f.id = requireInt(json, QStringLiteral("id"));
    // These results are dropped on purpose: the call is made for its check, so a link without a
    // company still fails.
    requireInt(json, QStringLiteral("company_id"));
    requireString(json, QStringLiteral("company_name"));
    optString(json, QStringLiteral("company_code"));
    f.status = requireString(json, QStringLiteral("status"));
    f.requestedAt = date(json, QStringLiteral("requested_at"));
    f.decisionNote = optString(json, QStringLiteral("decision_note"));
    f.endNote = optString(json, QStringLiteral("end_note"));
    // The object itself is required though its members are optional: an empty object gives a card
    // without details, a missing one fails the link.
    f.accountant = AccountantCard::fromJson(requireObject(json, QStringLiteral("accountant")));
    optString(json, QStringLiteral("kyc_status"));
    optString(json, QStringLiteral("owner_email"));
    // The identity file is not kept, but a malformed one fails the link.
    if (const auto kyc = optObject(json, QStringLiteral("kyc"))) Kyc::fromJson(*kyc);
    return AccountantLink(std::move(f));
}

// "ABCD1234" becomes "ABCD-1234"; a code that already has its hyphen is nine characters long and
// passes through, so applying this twice is harmless.
QString displayCode(const QString& code) {
    if (code.size() != 8) return code;
    return code.left(4) + u'-' + code.right(4);
}

KycDocument KycDocument::fromJson(const QJsonObject& json) {
    Fields f;
    f.id = requireInt(json, QStringLiteral("id"));
    f.kind = requireString(json, QStringLiteral("kind"));
    f.fileName = requireString(json, QStringLiteral("file_name"));
    f.mime = optString(json, QStringLiteral("mime"));
    // The size must be there as an integer, but the model does not keep it.
    requireInt(json, QStringLiteral("size"));
    return KycDocument(std::move(f));
}

Kyc Kyc::fromJson(const QJsonObject& json) {
    Fields f;
    requireInt(json, QStringLiteral("company_id"));
    f.status = requireString(json, QStringLiteral("status"));
    f.note = optString(json, QStringLiteral("note"));
    f.companyName = requireString(json, QStringLiteral("company_name"));
    f.nif = optString(json, QStringLiteral("nif"));
    f.nis = optString(json, QStringLiteral("nis"));
    f.rc = optString(json, QStringLiteral("rc"));
    f.art = optString(json, QStringLiteral("art"));
    // No "documents" member leaves the list empty. One bad document throws and fails the whole
    // identity file.
    if (const auto documents = optArray(json, QStringLiteral("documents"))) {
        for (const QJsonValue& document : *documents)
            f.documents.append(
                KycDocument::fromJson(objectElement(document, QStringLiteral("documents"))));
    }
    // Optional members that are not kept; the loop only checks the kind of those present.
    for (const char* key :
         {"owner_email", "owner_name", "phone", "email", "tax_regime", "activity_category"})
        optString(json, QLatin1String(key));
    return Kyc(std::move(f));
}

SellerPayment SellerPayment::fromJson(const QJsonObject& json) {
    Fields f;
    f.id = requireInt(json, QStringLiteral("id"));
    requireInt(json, QStringLiteral("company_id"));
    requireString(json, QStringLiteral("company_name"));
    f.purpose = requireString(json, QStringLiteral("purpose"));
    f.label = requireString(json, QStringLiteral("label"));
    const QJsonValue amount = json.value(QStringLiteral("amount"));
    // The amount goes through text into Decimal, never through a double here. When there is no
    // text to read, parse gets an empty one and decides the outcome.
    f.amount = Decimal::parse(scalarText(amount).value_or(QString()));
    // Missing details become an empty object, so callers need no presence test.
    f.details = optObject(json, QStringLiteral("details")).value_or(QJsonObject());
    f.status = requireString(json, QStringLiteral("status"));
    // The payment's times go through utcDate, whereas a link's requested_at uses date.
    f.expiresAt = utcDate(json, QStringLiteral("expires_at"));
    f.createdAt = utcDate(json, QStringLiteral("created_at"));
    f.paidAt = utcDate(json, QStringLiteral("paid_at"));
    f.attempts = static_cast<int>(optInt(json, QStringLiteral("attempts")).value_or(0));
    f.gatewayMessage = optString(json, QStringLiteral("gateway_message"));
    optString(json, QStringLiteral("paid_method"));
    optString(json, QStringLiteral("paid_reference"));
    return SellerPayment(std::move(f));
}

}  // namespace kordavel
