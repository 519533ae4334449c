// The identity and company administration calls of AuthServiceImpl.
#include "core/models/json/ordered_json.h"
#include "core/services/auth/auth_exception.h"
#include "core/services/auth/auth_service_impl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kordavel {

namespace {

// The codes that have their own text under "auth.err."; failureOf() shows a code absent from this
// set as it came. Adding a code here therefore needs its translation entry too. The set is built
// once, on the first call.
const QSet<QString>& knownCodes() {
    static const QSet<QString> codes = {QString::fromUtf8("PASSWORD_FORMAT"),
                                        QString::fromUtf8("USER_EMAIL_DUPLICATED"),
                                        QString::fromUtf8("USER_NAME_DUPLICATED"),
                                        QString::fromUtf8("USER_NOT_FOUND"),
                                        QString::fromUtf8("INVALID_ACTIVITY_TYPE"),
                                        QString::fromUtf8("ROLE_NOT_FOUND"),
                                        QString::fromUtf8("ROLE_NAME_DUPLICATED"),
                                        QString::fromUtf8("UNKNOWN_PERMISSION_KEYS"),
                                        QString::fromUtf8("ROLE_IN_USE"),
                                        QString::fromUtf8("MEMBERSHIP_NOT_FOUND"),
                                        QString::fromUtf8("CANNOT_REMOVE_LAST_OWNER"),
                                        QString::fromUtf8("MEMBER_USER_NOT_FOUND"),
                                        QString::fromUtf8("ALREADY_A_MEMBER"),
                                        QString::fromUtf8("TAX_REGIME_LOCKED"),
                                        QString::fromUtf8("TAMSIRA_PAYMENT_MODE_REQUIRED")};
    return codes;
}

// Gives "/companies/12" for 12, without a trailing slash, so callers append parts such as "/roles"
// with their own leading slash.
QString companyPath(qint64 id) {
    return QString::fromUtf8("/companies/") + QString::number(id);
}

// Refuses anything but a list. An empty answer body reaches this point as null from call() and so
// fails here instead of passing for an empty list.
QJsonArray asArray(const QJsonValue& value) {
    if (!value.isArray()) throw AppException(QString::fromUtf8("The answer is not a list"));
    return value.toArray();
}

// The same check for objects. A missing member reads as undefined, so asObject() also catches an
// answer that lacks the expected nested object.
QJsonObject asObject(const QJsonValue& value) {
    if (!value.isObject()) throw AppException(QString::fromUtf8("The answer is not an object"));
    return value.toObject();
}

QByteArray bodyOf(const OrderedJson& json) {
    return json.toJson();
}

}  // namespace

// Picks the user's text for a refused call, from the most precise to the least: a known code, the
// first field of a DATA_ERROR, the message as sent, then the caller's fallback text. It returns
// the exception without throwing it; call() does the throwing.
AuthException AuthServiceImpl::failureOf(const BackendError& answer, const QString& fallbackKey,
                                         const TranslationArgs& fallbackArgs) {
    // Technical text for the exception's detail, such as "auth.fail.load_roles: the back end
    // answered 500".
    const QString detail =
        QString::fromUtf8("%1: the back end answered %2").arg(fallbackKey).arg(answer.status);
    // The fallback that also shows the status, as in "Could not load roles (500)". It serves the
    // answers that hold no usable explanation.
    const AuthException withStatus(fallbackKey, fallbackArgs, detail, answer.status);
    // Without a JSON object there is nothing to read, so even a 401 ends here with the fallback
    // text and its status.
    if (!answer.object) return withStatus;
    const QJsonValue message = answer.object->value(QString::fromUtf8("message"));
    if (message.isUndefined() || message.isNull()) {
        // Only a 401 whose object has no message counts as an expired session; a 401 that does
        // carry a message is explained by that message.
        if (answer.status == 401)
            return AuthException(QString::fromUtf8("auth.session_expired"), {}, detail);
        return withStatus;
    }
    if (!message.isString()) return withStatus;
    const QString code = message.toString();
    const QString coded = detail + u' ' + code;
    // The message ROLE_IN_USE gives the key "auth.err.ROLE_IN_USE". The status stays in the detail
    // and is not shown to the user.
    if (knownCodes().contains(code))
        return AuthException(QString::fromUtf8("auth.err.") + code, {}, coded);
    // DATA_ERROR is tested apart from the known codes because its text depends on the fields
    // listed in "values".
    if (code == u"DATA_ERROR") {
        const QJsonValue values = answer.object->value(QString::fromUtf8("values"));
        if (values.isArray() && !values.toArray().isEmpty()) {
            // Only the first field is named: with values ["email", "password"] the text is built
            // for "email".
            const QJsonValue first = values.toArray().first();
            if (!first.isString()) return withStatus;
            return AuthException(QString::fromUtf8("auth.field_problem"),
                                 {{QString::fromUtf8("field"), first.toString()}}, coded);
        }
        // A DATA_ERROR that names no field falls back to the caller's text, this time without the
        // status; the code is kept in the detail.
        return AuthException(fallbackKey, fallbackArgs, coded);
    }
    // Here the message is neither a known code nor DATA_ERROR, so it is taken as text for the
    // user, with no key and no translation.
    return AuthException(code);
}

// The common path of every call below. `success` is the status the caller expects, and
// `fallbackKey` with its arguments is the text shown when the failure brings no better one. The
// result is null for an empty body, otherwise an array or an object, which the caller checks with
// asArray() or asObject().
QCoro::Task<QJsonValue> AuthServiceImpl::call(QByteArray method, QString path, QByteArray body,
                                              int success, QString fallbackKey,
                                              TranslationArgs fallbackArgs, bool withToken) {
    BackendRequest request{.method = method, .path = path, .body = body, .withToken = withToken};
    // A server that does not answer in time fails as the call itself would.
    request.onTimeout = [fallbackKey, fallbackArgs](const HttpTransportException& error) {
        throw AuthException(fallbackKey, fallbackArgs,
                            fallbackKey + QString::fromUtf8(": ") + error.message());
    };
    request.success = success;
    // The handler ends by throwing, so a refused answer leaves call() as an AuthException and
    // never reaches the parsing below.
    request.onFailure = [fallbackKey, fallbackArgs](const BackendError& answer) {
        throw failureOf(answer, fallbackKey, fallbackArgs);
    };
    const HttpResponse response = co_await _backend.call(std::move(request));
    // Answers without content, such as a 204 after a deletion, are not parse errors. Callers that
    // need data refuse the null afterwards.
    if (response.body.isEmpty()) co_return QJsonValue(QJsonValue::Null);
    QJsonParseError error{};
    // text() decodes with the charset the answer declares; the text is then encoded again as
    // UTF-8, the encoding QJsonDocument reads.
    const QJsonDocument document = QJsonDocument::fromJson(response.text().toUtf8(), &error);
    // An unreadable answer to a successful call is a plain AppException, not an AuthException: the
    // fallback text is not used, although the back end may already have made the change.
    if (error.error != QJsonParseError::NoError)
        throw AppException(
            QString::fromUtf8("The answer is not JSON: %1").arg(error.errorString()));
    co_return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// Creates the user and the first company in one request, and answers the company as the back end
// returned it. It does not sign the user in.
QCoro::Task<CompanyModel> AuthServiceImpl::registerAccount(CompanyModel company,
                                                           Registration account) {
    const OrderedJson body =
        OrderedJson::object({{QString::fromUtf8("username"), account.username},
                             {QString::fromUtf8("email"), account.email},
                             {QString::fromUtf8("password"), account.password},
                             {QString::fromUtf8("first_name"), account.firstName},
                             {QString::fromUtf8("last_name"), account.lastName},
                             {QString::fromUtf8("company"), company.toRemoteJson()}});
    // The last argument leaves the bearer token out, since the account is only being created.
    const QJsonValue answer =
        co_await call("POST", QString::fromUtf8("/register"), bodyOf(body), 201,
                      QString::fromUtf8("auth.fail.create_account"), {}, false);
    // The company is nested under "company" in the answer; the inner asObject() checks the answer
    // and the outer one the nested value.
    co_return CompanyModel::fromRemoteJson(
        asObject(asObject(answer).value(QString::fromUtf8("company"))));
}

// One element that is not an object fails the whole load, so the caller never gets a partial list.
// An empty list is a valid result.
QCoro::Task<QList<CompanyModel>> AuthServiceImpl::fetchMyCompanies() {
    const QJsonValue answer = co_await call("GET", QString::fromUtf8("/companies"), {}, 200,
                                            QString::fromUtf8("auth.fail.load_companies"));
    QList<CompanyModel> companies;
    for (const QJsonValue& element : asArray(answer))
        companies.append(CompanyModel::fromRemoteJson(asObject(element)));
    co_return companies;
}

// The returned model is built from the answer, not from the argument, so it holds what the back
// end sent back.
QCoro::Task<CompanyModel> AuthServiceImpl::createCompany(CompanyModel company) {
    const QJsonValue answer =
        co_await call("POST", QString::fromUtf8("/companies"), bodyOf(company.toRemoteJson()), 201,
                      QString::fromUtf8("auth.fail.create_company"));
    co_return CompanyModel::fromRemoteJson(asObject(answer));
}

// Sends this one field alone in the PATCH and rebuilds the company from the answer.
QCoro::Task<CompanyModel> AuthServiceImpl::updateCompanyActivity(qint64 companyId,
                                                                 QString activityCategory) {
    const OrderedJson body =
        OrderedJson::object({{QString::fromUtf8("activity_category"), activityCategory}});
    const QJsonValue answer = co_await call("PATCH", companyPath(companyId), bodyOf(body), 200,
                                            QString::fromUtf8("auth.fail.update_company"));
    co_return CompanyModel::fromRemoteJson(asObject(answer));
}

// Sends the regime and the activity together in one PATCH, both by their enum names.
QCoro::Task<CompanyModel> AuthServiceImpl::setCompanyTaxRegime(
    qint64 companyId, TaxRegime regime, std::optional<IfuActivity> activity) {
    // "ifu_activity" is always present: without an activity it is sent as an empty OrderedJson
    // value instead of being left out.
    const OrderedJson body =
        OrderedJson::object({{QString::fromUtf8("tax_regime"), enumName(regime)},
                             {QString::fromUtf8("ifu_activity"),
                              activity ? OrderedJson(enumName(*activity)) : OrderedJson()}});
    const QJsonValue answer = co_await call("PATCH", companyPath(companyId), bodyOf(body), 200,
                                            QString::fromUtf8("auth.fail.save_regime"));
    co_return CompanyModel::fromRemoteJson(asObject(answer));
}

// Follows the same all-or-nothing reading as fetchMyCompanies().
QCoro::Task<QList<RoleModel>> AuthServiceImpl::fetchRoles(qint64 companyId) {
    const QJsonValue answer =
        co_await call("GET", companyPath(companyId) + QString::fromUtf8("/roles"), {}, 200,
                      QString::fromUtf8("auth.fail.load_roles"));
    QList<RoleModel> roles;
    for (const QJsonValue& element : asArray(answer))
        roles.append(RoleModel::fromRemoteJson(asObject(element)));
    co_return roles;
}

// The company in the path comes from the role itself, so its company id must be set before the
// call.
QCoro::Task<RoleModel> AuthServiceImpl::createRole(RoleModel role) {
    const QJsonValue answer =
        co_await call("POST", companyPath(role.companyId()) + QString::fromUtf8("/roles"),
                      bodyOf(role.toRemoteJson()), 201, QString::fromUtf8("auth.fail.create_role"));
    co_return RoleModel::fromRemoteJson(asObject(answer));
}

// The role must already have its back-end id, because the path names the role by it.
QCoro::Task<RoleModel> AuthServiceImpl::updateRole(RoleModel role) {
    const QString path = companyPath(role.companyId()) + QString::fromUtf8("/roles/") +
                         QString::number(role.id().value_or(0));
    const QJsonValue answer = co_await call("PATCH", path, bodyOf(role.toRemoteJson()), 200,
                                            QString::fromUtf8("auth.fail.update_role"));
    co_return RoleModel::fromRemoteJson(asObject(answer));
}

// Expects 204 and discards the result. A refusal such as ROLE_IN_USE reaches the caller through
// failureOf().
QCoro::Task<void> AuthServiceImpl::deleteRole(qint64 companyId, qint64 roleId) {
    co_await call("DELETE",
                  companyPath(companyId) + QString::fromUtf8("/roles/") + QString::number(roleId),
                  {}, 204, QString::fromUtf8("auth.fail.delete_role"));
}

// Members are read in the order of the answer, with no sorting here.
QCoro::Task<QList<MembershipModel>> AuthServiceImpl::fetchMemberships(qint64 companyId) {
    const QJsonValue answer =
        co_await call("GET", companyPath(companyId) + QString::fromUtf8("/memberships"), {}, 200,
                      QString::fromUtf8("auth.fail.load_members"));
    QList<MembershipModel> memberships;
    for (const QJsonValue& element : asArray(answer))
        memberships.append(MembershipModel::fromRemoteJson(asObject(element)));
    co_return memberships;
}

// Takes the id of the membership, not that of the user. A refusal such as CANNOT_REMOVE_LAST_OWNER
// arrives as an AuthException.
QCoro::Task<void> AuthServiceImpl::removeMember(qint64 companyId, qint64 membershipId) {
    co_await call(
        "DELETE",
        companyPath(companyId) + QString::fromUtf8("/memberships/") + QString::number(membershipId),
        {}, 204, QString::fromUtf8("auth.fail.remove_member"));
}

// Changes only the role of a membership, through its own "/role" path; the answer's content is not
// used.
QCoro::Task<void> AuthServiceImpl::assignMembershipRole(qint64 companyId, qint64 membershipId,
                                                        std::optional<qint64> roleId) {
    // "role_id" is sent even when no role is given, then as an empty OrderedJson value, so the
    // request still states the choice.
    const OrderedJson body = OrderedJson::object(
        {{QString::fromUtf8("role_id"), roleId ? OrderedJson(*roleId) : OrderedJson()}});
    co_await call("PATCH",
                  companyPath(companyId) + QString::fromUtf8("/memberships/") +
                      QString::number(membershipId) + QString::fromUtf8("/role"),
                  bodyOf(body), 200, QString::fromUtf8("auth.fail.assign_role"));
}

// Posts a new membership for the email. Only the email is mandatory.
QCoro::Task<void> AuthServiceImpl::inviteDelegate(qint64 companyId, Invitation invitation) {
    OrderedJson body = OrderedJson::object({{QString::fromUtf8("email"), invitation.email}});
    // The optional fields are added only when present, so an absent one is missing from the body.
    // A present but empty string is still sent.
    if (invitation.username) body.insert(QString::fromUtf8("username"), *invitation.username);
    if (invitation.password) body.insert(QString::fromUtf8("password"), *invitation.password);
    if (invitation.firstName) body.insert(QString::fromUtf8("first_name"), *invitation.firstName);
    if (invitation.lastName) body.insert(QString::fromUtf8("last_name"), *invitation.lastName);
    // The fallback text for this call takes the email as its argument.
    TranslationArgs args;
    args.insert(QString::fromUtf8("email"), invitation.email);
    co_await call("POST", companyPath(companyId) + QString::fromUtf8("/memberships"), bodyOf(body),
                  201, QString::fromUtf8("auth.fail.invite"), args);
}

// Asks the back end to reset the company; nothing in this call touches the data held on the
// device.
QCoro::Task<void> AuthServiceImpl::resetCompany(qint64 companyId) {
    co_await call("POST", companyPath(companyId) + QString::fromUtf8("/reset"), {}, 200,
                  QString::fromUtf8("reset.failed"));
}

// The delivery settings are part of the company object, so this reads the whole company and
// extracts them.
QCoro::Task<TamsiraDeliverySettings> AuthServiceImpl::fetchTamsiraDelivery(qint64 companyId) {
    const QJsonValue answer = co_await call("GET", companyPath(companyId), {}, 200,
                                            QString::fromUtf8("auth.fail.load_company"));
    co_return TamsiraDeliverySettings::fromCompanyJson(asObject(answer));
}

// Patches the company with the settings' fields only, then reads the settings back from the
// returned company.
QCoro::Task<TamsiraDeliverySettings> AuthServiceImpl::updateTamsiraDelivery(
    qint64 companyId, TamsiraDeliverySettings settings) {
    const QJsonValue answer =
        co_await call("PATCH", companyPath(companyId), bodyOf(settings.toCompanyJson()), 200,
                      QString::fromUtf8("auth.fail.save_delivery"));
    co_return TamsiraDeliverySettings::fromCompanyJson(asObject(answer));
}

}  // namespace kordavel
