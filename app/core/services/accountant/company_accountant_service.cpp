/*
 * Sends the company's requests about accountant links and its KYC documents, one request per
 * coroutine, and turns most answers into models. Two helpers build the path roots, and
 * answerObject is the shared check for answers that must be a JSON object. JSON calls go through
 * _api.json, while the document download uses _api.send because it needs the raw body.
 * extractAccountantCode stands apart: it normalises typed or pasted input, and neither preview nor
 * request applies it, so callers do that first if they need it.
 */
#include "core/services/accountant/company_accountant_service.h"

#include "core/models/errors/model_errors.h"
#include "core/models/json/json_read.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

namespace kordavel {

namespace {

QString linksPath(qint64 companyId) {
    return QStringLiteral("/companies/%1/accountant-links").arg(companyId);
}

QString kycPath(qint64 companyId) {
    return QStringLiteral("/companies/%1/kyc").arg(companyId);
}

QJsonObject answerObject(const QJsonValue& answer) {
    return json::objectElement(answer, QStringLiteral("answer"));
}

}  // namespace

// "link-accountant/ab12-cd34" and "ab12 cd34" both give AB12-CD34; "AB12-CD3" has only seven
// usable characters and gives none.
std::optional<QString> extractAccountantCode(const QString& input) {
    const QString trimmed = input.trimmed();
    // Matches anywhere in the input and stops at the first other character, so whatever follows
    // the code in a pasted link, such as a query, is dropped.
    static const QRegularExpression link(QStringLiteral("link-accountant/([A-Za-z0-9-]+)"));
    const QRegularExpressionMatch match = link.match(trimmed);
    const QString candidate = match.hasMatch() ? match.captured(1) : trimmed;
    QString code;
    // Runs after upper-casing, so testing A to Z is enough. Spaces, dashes and letters outside
    // ASCII drop out before the length is checked.
    for (const QChar c : candidate.toUpper())
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) code += c;
    if (code.size() != 8) return std::nullopt;
    return code.left(4) + u'-' + code.right(4);
}

QCoro::Task<QList<AccountantLink>> CompanyAccountantService::links(qint64 companyId) {
    const QJsonValue answer = co_await _api.json("GET", linksPath(companyId));
    // This answer is an array, so answerObject does not fit. One element that cannot be read fails
    // the whole call rather than being skipped.
    if (!answer.isArray()) throw TypeError(QStringLiteral("The answer is not a list of links"));
    QList<AccountantLink> links;
    for (const QJsonValue& element : answer.toArray())
        links.append(
            AccountantLink::fromJson(json::objectElement(element, QStringLiteral("link"))));
    co_return links;
}

// The code is taken by value so that it lives in the coroutine's frame and does not depend on the
// caller's string across the suspension.
QCoro::Task<AccountantLink> CompanyAccountantService::request(qint64 companyId, QString code) {
    const QJsonObject body{{QStringLiteral("code"), code}};
    co_return AccountantLink::fromJson(
        answerObject(co_await _api.json("POST", linksPath(companyId), body)));
}

QCoro::Task<AccountantCard> CompanyAccountantService::preview(QString code) {
    // The code becomes a path segment, so it is percent-encoded: a slash in it turns into %2F
    // instead of starting a new segment.
    const QString path = QStringLiteral("/accountant-links/preview/") +
                         QString::fromLatin1(QUrl::toPercentEncoding(code));
    co_return AccountantCard::fromJson(answerObject(co_await _api.json("GET", path)));
}

QCoro::Task<AccountantLink> CompanyAccountantService::answer(qint64 companyId, qint64 linkId,
                                                             bool accept) {
    // The decision lies in the last segment, not in a body: company 7 accepting link 3 posts to
    // /companies/7/accountant-links/3/accept.
    const QString path = linksPath(companyId) + QStringLiteral("/%1/").arg(linkId) +
                         (accept ? QStringLiteral("accept") : QStringLiteral("decline"));
    co_return AccountantLink::fromJson(answerObject(co_await _api.json("POST", path)));
}

QCoro::Task<AccountantLink> CompanyAccountantService::end(qint64 companyId, qint64 linkId,
                                                          std::optional<QString> note) {
    // The note member is sent even without a note, as null.
    const QJsonObject body{
        {QStringLiteral("note"), note ? QJsonValue(*note) : QJsonValue(QJsonValue::Null)}};
    const QString path = linksPath(companyId) + QStringLiteral("/%1/end").arg(linkId);
    co_return AccountantLink::fromJson(answerObject(co_await _api.json("POST", path, body)));
}

QCoro::Task<Kyc> CompanyAccountantService::kyc(qint64 companyId) {
    co_return Kyc::fromJson(answerObject(co_await _api.json("GET", kycPath(companyId))));
}

QCoro::Task<Kyc> CompanyAccountantService::submitKyc(qint64 companyId) {
    co_return Kyc::fromJson(
        answerObject(co_await _api.json("POST", kycPath(companyId) + QStringLiteral("/submit"))));
}

QCoro::Task<KycDocument> CompanyAccountantService::addDocument(qint64 companyId, QByteArray bytes,
                                                               QString fileName, QString kind,
                                                               QString mime) {
    // JSON cannot carry raw bytes, so the file goes as base64, which makes 4 characters of every 3
    // bytes: a 3 MB file adds about 4 MB to the body.
    const QJsonObject body{
        {QStringLiteral("kind"), kind},
        {QStringLiteral("file_name"), fileName},
        {QStringLiteral("mime"), mime},
        {QStringLiteral("content_base64"), QString::fromLatin1(bytes.toBase64())}};
    co_return KycDocument::fromJson(answerObject(
        co_await _api.json("POST", kycPath(companyId) + QStringLiteral("/documents"), body)));
}

QCoro::Task<QJsonValue> CompanyAccountantService::deleteDocument(qint64 companyId,
                                                                 qint64 documentId) {
    // The answer is handed on as it came, with no check of its shape.
    co_return co_await _api.json(
        "DELETE", kycPath(companyId) + QStringLiteral("/documents/%1").arg(documentId));
}

QCoro::Task<QByteArray> CompanyAccountantService::document(qint64 companyId, qint64 documentId) {
    const HttpResponse response = co_await _api.send(
        "GET", kycPath(companyId) + QStringLiteral("/documents/%1/content").arg(documentId));
    // The status is checked here before the body is used, so an error answer is not returned as
    // file content. Only 200 passes; even a 204 throws.
    if (response.status != 200) throw ApiException::from(response);
    co_return response.body;
}

}  // namespace kordavel
