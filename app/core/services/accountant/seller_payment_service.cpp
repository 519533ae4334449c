/*
 * Reads and advances the payment requests of a company over the back end's REST interface. Calls
 * that name one request build its path first, so a bad reference throws before anything is sent;
 * they then await one JSON exchange and turn the answer into a SellerPayment or, for checkout, an
 * address for the browser. Two static checks stand at the ends: referenceSegment for what goes
 * into a path, formAddress for what is handed out.
 */
#include "core/services/accountant/seller_payment_service.h"

#include "core/errors/app_exception.h"
#include "core/models/errors/model_errors.h"
#include "core/models/json/json_read.h"
#include "core/services/api/http_client.h"

#include <QJsonArray>

#include <algorithm>

namespace kordavel {

namespace {

// ASCII ranges are spelled out because QChar's own letter test would also accept letters such as
// "é".
bool isReferenceCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'-' || c == u'_';
}

// Each payment comes wrapped as {"payment": {...}}, both as a whole answer and as an element of
// the list.
SellerPayment paymentOf(const QJsonValue& answer) {
    return SellerPayment::fromJson(json::objectElement(answer, QStringLiteral("payment")));
}

}  // namespace

QString SellerPaymentService::referenceSegment(const QString& ref) {
    // std::all_of is true for an empty range, so the empty reference needs its own test.
    if (ref.isEmpty() || !std::all_of(ref.cbegin(), ref.cend(), isReferenceCharacter))
        throw AppException(QStringLiteral(
            "Invalid payment reference: only letters, digits, \"-\" and \"_\" are allowed"));
    return QString::fromLatin1(QUrl::toPercentEncoding(ref));
}

QUrl SellerPaymentService::formAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const bool secure =
        url.isValid() && !url.isRelative() && !url.host().isEmpty() &&
        (url.scheme() == u"https" || (url.scheme() == u"http" && isLoopbackHost(url.host())));
    if (!secure)
        throw AppException(
            QStringLiteral("The payment form address is refused: it is not an https address"));
    return url;
}

QString SellerPaymentService::paymentPath(qint64 companyId, const QString& ref) {
    return QStringLiteral("/companies/%1/payments/").arg(companyId) + referenceSegment(ref);
}

QCoro::Task<QList<SellerPayment>> SellerPaymentService::payments(qint64 companyId) {
    const QJsonValue answer =
        co_await _api.json("GET", QStringLiteral("/companies/%1/payments").arg(companyId));
    // Without this test toArray() would turn an object or null into an empty list, which reads as
    // "no payments".
    if (!answer.isArray()) throw TypeError(QStringLiteral("The answer is not a list of payments"));
    QList<SellerPayment> payments;
    for (const QJsonValue& element : answer.toArray()) payments.append(paymentOf(element));
    co_return payments;
}

QCoro::Task<SellerPayment> SellerPaymentService::payment(qint64 companyId, QString ref) {
    const QString path = paymentPath(companyId, ref);
    co_return paymentOf(co_await _api.json("GET", path));
}

QCoro::Task<QUrl> SellerPaymentService::checkout(qint64 companyId, QString ref, QString language) {
    const QString path = paymentPath(companyId, ref) + QStringLiteral("/checkout");
    // The language goes out in capitals: "en" is sent as "EN".
    const QJsonObject body{{QStringLiteral("language"), language.toUpper()}};
    const QJsonObject answer =
        json::objectElement(co_await _api.json("POST", path, body), QStringLiteral("checkout"));
    co_return formAddress(json::requireString(answer, QStringLiteral("form_url")));
}

QCoro::Task<SellerPayment> SellerPaymentService::confirm(qint64 companyId, QString ref) {
    const QString path = paymentPath(companyId, ref) + QStringLiteral("/confirm");
    co_return paymentOf(co_await _api.json("POST", path));
}

}  // namespace kordavel
