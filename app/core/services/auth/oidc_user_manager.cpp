/*
 * Runs the OpenID Connect session of one user, from restoring it at start to signing out.
 * initialize() brings back a stored user without asking the provider. signIn() sends the browser
 * through an authorization code flow with PKCE, checks the identity token and adds the user-info
 * claims; from then on accessToken() renews the token when it nears its end. The methods share
 * _user, which another coroutine may change during a co_await, so a value read before a wait may
 * be stale after it. Sign-in and sign-out both end in publishUser(), which writes the store before
 * it tells the listener.
 */
#include "core/services/auth/oidc_user_manager.h"

#include "core/helpers/clock/clock.h"
#include "core/services/auth/oidc_redirect.h"
#include "core/services/network/network_library.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace kordavel {

namespace {

// The result is URL-safe text without padding: 32 bytes give 43 characters, the shortest verifier
// PKCE accepts, and 16 bytes give 22.
QString randomToken(int bytes) {
    QByteArray random(bytes, Qt::Uninitialized);
    // The array starts uninitialized, so every byte must be set; bounded(256) yields 0 to 255.
    for (int i = 0; i < bytes; ++i)
        random[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(
        random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Hashes the verifier's characters, not the random bytes behind them, because the provider repeats
// the sum on the text it receives.
QString s256(const QString& verifier) {
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Anything but a JSON object, such as an HTML error page, becomes an empty object, so callers
// treat it as an answer whose members are missing.
QJsonObject parseObject(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return document.isObject() ? document.object() : QJsonObject{};
}

// The provider's own text of an error answer ({"error", "error_description"}).
QString providerError(const QJsonObject& answer, int status) {
    // The readable description wins over the short error code; the bare status serves only when
    // the body offers neither.
    const QString description = answer.value(QString::fromUtf8("error_description")).toString();
    if (!description.isEmpty()) return description;
    const QString error = answer.value(QString::fromUtf8("error")).toString();
    if (!error.isEmpty()) return error;
    return QString::fromUtf8("The sign-in server answered %1").arg(status);
}

QDateTime expiryOf(const QJsonValue& expiresIn, const QDateTime& now) {
    // Going through a variant also accepts a number sent as text. At 10:00, 3600 or "3600" gives
    // 11:00, while a missing, zero or negative value gives 10:05.
    const qint64 seconds = expiresIn.toVariant().toLongLong();
    return now.addSecs(seconds > 0 ? seconds : 300);
}

}  // namespace

// The issuer and client id are not part of this object; refresh() and publishUser() add them
// before saving, and initialize() needs them to accept the entry.
QJsonObject OidcUser::toJson() const {
    return {{QString::fromUtf8("access_token"), accessToken},
            {QString::fromUtf8("refresh_token"), refreshToken},
            {QString::fromUtf8("id_token"), idToken},
            {QString::fromUtf8("expires_at"), expiresAt.toUTC().toString(Qt::ISODateWithMs)},
            {QString::fromUtf8("claims"), claims}};
}

std::optional<OidcUser> OidcUser::fromJson(const QJsonObject& json) {
    OidcUser user;
    user.accessToken = json.value(QString::fromUtf8("access_token")).toString();
    user.refreshToken = json.value(QString::fromUtf8("refresh_token")).toString();
    user.idToken = json.value(QString::fromUtf8("id_token")).toString();
    // An unreadable date stays invalid instead of rejecting the user; accessToken() takes an
    // invalid expiry as due, so it costs one refresh.
    user.expiresAt =
        QDateTime::fromString(json.value(QString::fromUtf8("expires_at")).toString(), Qt::ISODate);
    user.claims = json.value(QString::fromUtf8("claims")).toObject();
    // An access token and a subject are the least a user needs; the refresh and identity tokens
    // may be empty.
    if (user.accessToken.isEmpty() || user.subject().isEmpty()) return std::nullopt;
    return user;
}

// Returns the claims only when every check passes and throws OidcException otherwise. Sign-in
// passes its nonce; refresh() passes none, as no browser request stands behind that token.
QJsonObject checkedIdTokenClaims(const QString& idToken, const QString& issuer,
                                 const QString& clientId, const std::optional<QString>& nonce,
                                 const QDateTime& now, int toleranceSeconds) {
    // A missing token arrives as empty text, which splits into one part, so a sign-in answered
    // without an identity token fails here.
    const QStringList parts = idToken.split(u'.');
    if (parts.size() != 3)
        throw OidcException(QString::fromUtf8("The identity token is malformed"));
    const QJsonObject claims =
        parseObject(QByteArray::fromBase64(parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding));
    if (claims.isEmpty()) throw OidcException(QString::fromUtf8("The identity token is malformed"));
    if (claims.value(QString::fromUtf8("iss")).toString() != issuer)
        throw OidcException(QString::fromUtf8("The identity token comes from another issuer"));
    const QJsonValue audience = claims.value(QString::fromUtf8("aud"));
    // The audience may be a single text or a list; in a list it is enough that our client id is
    // among the entries.
    const bool forUs = audience.isString() ? audience.toString() == clientId
                                           : audience.toArray().contains(QJsonValue(clientId));
    if (!forUs)
        throw OidcException(QString::fromUtf8("The identity token is meant for another client"));
    // The tolerance absorbs clocks that differ. With an expiry of 1000 and a tolerance of 60, the
    // token passes at 1060 and fails at 1061. An expiry that is not a number fails too.
    const QJsonValue expiry = claims.value(QString::fromUtf8("exp"));
    if (!expiry.isDouble() ||
        static_cast<qint64>(expiry.toDouble()) + toleranceSeconds < now.toSecsSinceEpoch())
        throw OidcException(QString::fromUtf8("The identity token has expired"));
    // The nonce went out with the browser request, so a token issued for some other sign-in does
    // not match it.
    if (nonce && claims.value(QString::fromUtf8("nonce")).toString() != *nonce)
        throw OidcException(QString::fromUtf8("The identity token does not answer this sign-in"));
    // The subject is how refresh() and revalidate() tell that they still deal with the same user.
    if (claims.value(QString::fromUtf8("sub")).toString().isEmpty())
        throw OidcException(QString::fromUtf8("The identity token names no subject"));
    return claims;
}

// The settings are moved in, but the other four are kept as references and must outlive the
// manager.
OidcUserManager::OidcUserManager(Settings settings, OidcTokenStore& store, BrowserLauncher& browser,
                                 HttpClient& http, Clock& clock)
    : _settings(std::move(settings)),
      _store(store),
      _browser(browser),
      _http(http),
      _clock(clock) {}

QCoro::Task<void> OidcUserManager::initialize() {
    // Comes before the store is read, so the configured address is checked even when nobody is
    // signed in.
    requireSecureAddress(QUrl(_settings.issuer), QString::fromUtf8("oidcIssuer"));
    const std::optional<QJsonObject> stored = co_await _store.loadUser();
    std::optional<OidcUser> user;
    // Tokens saved under another issuer or client id are of no use to this configuration, so such
    // an entry is passed over; it is not deleted here.
    if (stored && stored->value(QString::fromUtf8("issuer")).toString() == _settings.issuer &&
        stored->value(QString::fromUtf8("client_id")).toString() == _settings.clientId)
        user = OidcUser::fromJson(*stored);
    if (!user) co_return;  // nobody signed in: the provider is first asked at the sign-in
    _user = std::move(user);
    // The listener is called before initialize() completes, so it must be set beforehand to hear
    // of a restored user.
    if (onUserChanged) onUserChanged(_user);
}

QCoro::Task<OidcEndpoints> OidcUserManager::endpoints() {
    // One successful discovery serves the later calls, so sign-in, refresh and sign-out normally
    // cost no extra request.
    if (_endpoints) co_return OidcEndpoints(*_endpoints);
    const QUrl discovery(_settings.issuer + QString::fromUtf8("/.well-known/openid-configuration"));
    const HttpResponse response = co_await _http.send(QByteArray("GET"), discovery);
    const QJsonObject document = parseObject(response.body);
    if (response.status != 200 || document.isEmpty())
        throw OidcException(
            QString::fromUtf8("The sign-in server's discovery answered %1").arg(response.status));
    OidcEndpoints found;
    found.issuer = document.value(QString::fromUtf8("issuer")).toString();
    // The comparison is exact: a trailing slash on one side only is already another issuer.
    if (found.issuer != _settings.issuer)
        throw OidcException(QString::fromUtf8("The discovery document names another issuer"));
    // A missing optional endpoint gives an empty URL, which is why callers test isValid() before
    // using it; a missing required one throws.
    auto endpoint = [&](const char* member, bool required) {
        const QUrl url(document.value(QString::fromLatin1(member)).toString());
        if (!url.isValid() || url.isEmpty()) {
            if (required)
                throw OidcException(
                    QString::fromUtf8("The discovery document has no %1").arg(member));
            return QUrl();
        }
        requireSecureAddress(url, QString::fromUtf8("oidcIssuer"));
        return url;
    };
    found.authorization = endpoint("authorization_endpoint", true);
    found.token = endpoint("token_endpoint", true);
    found.userInfo = endpoint("userinfo_endpoint", false);
    found.endSession = endpoint("end_session_endpoint", false);
    found.revocation = endpoint("revocation_endpoint", false);
    // Stored after all the checks, so a failed discovery leaves nothing behind and the next call
    // asks again.
    _endpoints = found;
    co_return found;
}

QCoro::Task<std::optional<OidcUser>> OidcUserManager::signIn(std::optional<QString> loginHint) {
    // Discovery comes first, so an unreachable provider fails the sign-in before a browser page
    // opens.
    const OidcEndpoints ep = co_await endpoints();
    const QString verifier = randomToken(32);
    const QString challenge = s256(verifier);
    const QString nonce = randomToken(16);

    network::AuthorizationRequest request;
    request.authorization = ep.authorization;
    request.token = ep.token;
    request.clientId = _settings.clientId;
    request.scopes = _settings.scopes;
    request.state = randomToken(16);
    // One shot: the loopback listener lives only as long as this flow.
    const QUrl redirect(QString::fromLatin1(oidcRedirectUri));
    request.listenHost = redirect.host();
    // Port 0 asks the system for a free port, so a fixed port taken by another program cannot
    // block the sign-in.
    request.listenPort = static_cast<quint16>(redirect.port(0));
    request.callbackText = QString::fromUtf8("Signed in. You can close this window.");
    // The browser carries only the challenge. The verifier goes with the token request below, so a
    // code seen in the browser cannot be redeemed without it.
    request.authorizationParameters = {
        {QString::fromUtf8("code_challenge"), challenge},
        {QString::fromUtf8("code_challenge_method"), QString::fromUtf8("S256")},
        {QString::fromUtf8("nonce"), nonce}};
    // An empty hint is left out rather than sent as an empty parameter.
    if (loginHint && !loginHint->isEmpty())
        request.authorizationParameters.append({QString::fromUtf8("login_hint"), *loginHint});
    request.tokenParameters = {{QString::fromUtf8("code_verifier"), verifier}};
    request.timeoutMs = _settings.browserTimeoutMs;
    // The callback uses this manager, which must therefore live until the flow has ended.
    request.openBrowser = [this](const QUrl& url) { _browser.open(url); };

    using Kind = network::AuthorizationOutcome::Kind;
    const network::AuthorizationOutcome flow =
        co_await network::library().authorize(_http.transport(), std::move(request));
    switch (flow.kind) {
        case Kind::Granted:
            break;
        case Kind::Abandoned:
            // Giving up is not an error: _user has not been touched yet, so a user signed in
            // before stays signed in.
            co_return std::nullopt;
        case Kind::NotListening:
            throw OidcException(
                QString::fromUtf8("Could not open the loopback address of the sign-in"));
        case Kind::Refused:
            throw OidcException(flow.error);
        case Kind::ExchangeFailed:
            // Status 0 takes the flow's own error text; with any other status the provider's body
            // is searched for a reason.
            throw OidcException(
                flow.exchangeStatus == 0
                    ? flow.error
                    : providerError(parseObject(flow.exchangeBody), flow.exchangeStatus));
    }

    OidcUser user;
    user.accessToken = flow.token;
    user.refreshToken = flow.refreshToken;
    // The refresh token may come in its own field or among the extra tokens. If both are empty the
    // session still starts, but refresh() will throw once the access token is due.
    if (user.refreshToken.isEmpty())
        user.refreshToken = flow.extraTokens.value(QString::fromUtf8("refresh_token")).toString();
    // Without a usable expiry the token is taken to last five minutes, as expiryOf() does for a
    // refresh.
    user.expiresAt = flow.expiresAt.isValid() ? flow.expiresAt.toUTC() : _clock.now().addSecs(300);
    user.idToken = flow.extraTokens.value(QString::fromUtf8("id_token")).toString();
    // The subject decides whose local data this is: only a token checked here names it.
    user.claims = checkedIdTokenClaims(user.idToken, ep.issuer, _settings.clientId, nonce,
                                       _clock.now(), _settings.clockToleranceSeconds);
    // Set before revalidate(), which reads the user and the access token from here.
    _user = user;
    try {
        co_await revalidate();
    } catch (const std::exception& error) {
        // The identity token has already named the user, so a failing user-info request costs only
        // the additional claims, not the sign-in.
        Logger::error(error);
    }
    // Comes after revalidate(), so the stored entry and the listener get the merged claims.
    co_await publishUser();
    co_return std::optional<OidcUser>(_user);
}

QCoro::Task<QString> OidcUserManager::accessToken(bool forceRefresh) {
    if (!_user) throw OidcException(QString::fromUtf8("Nobody is signed in"));
    // The margin renews a token before it runs out on its way to a server. With 60 seconds, a
    // token ending at 12:00:00 is refreshed from 11:59:00 on.
    const bool expiring = !_user->expiresAt.isValid() ||
                          _clock.now().addSecs(_settings.refreshMarginSeconds) >= _user->expiresAt;
    if (forceRefresh || expiring) {
        // Refresh tokens are rotated at each use: overlapping callers share one refresh.
        if (!_refreshing || _refreshing->done()) _refreshing = Latch::of(refresh());
        // A copy of the pointer keeps this latch alive while waiting, even if a later call puts a
        // new one in the member.
        const std::shared_ptr<Latch> refreshing = _refreshing;
        co_await refreshing->wait();
    }
    // Checked again because the user may have signed out during the wait, and refresh() then
    // returns without an error.
    if (!_user) throw OidcException(QString::fromUtf8("Nobody is signed in"));
    co_return QString(_user->accessToken);
}

QCoro::Task<void> OidcUserManager::refresh() {
    // Awaited before _user is read, so the check below sees the state after the wait.
    const OidcEndpoints ep = co_await endpoints();
    if (!_user || _user->refreshToken.isEmpty())
        throw OidcException(QString::fromUtf8("No refresh token is held"));
    // Remembered to recognise, after the request, whether the answer still belongs to the user it
    // was made for.
    const QString subject = _user->subject();
    QList<QPair<QString, QString>> form;
    form.append({QString::fromUtf8("grant_type"), QString::fromUtf8("refresh_token")});
    form.append({QString::fromUtf8("refresh_token"), _user->refreshToken});
    form.append({QString::fromUtf8("client_id"), _settings.clientId});
    const QJsonObject answer = co_await postForm(ep.token, form);
    const QString token = answer.value(QString::fromUtf8("access_token")).toString();
    if (token.isEmpty()) throw OidcException(QString::fromUtf8("The refresh gave no access token"));
    // Also covers another account having signed in: the new tokens must not be written over that
    // user's.
    if (!_user || _user->subject() != subject) co_return;  // signed out meanwhile
    // The changes go to a copy, so an identity token that fails its checks below leaves _user as
    // it was.
    OidcUser user = *_user;
    user.accessToken = token;
    user.expiresAt = expiryOf(answer.value(QString::fromUtf8("expires_in")), _clock.now());
    const QString refreshToken = answer.value(QString::fromUtf8("refresh_token")).toString();
    // A provider that does not rotate sends no new refresh token, and the old one stays in use.
    if (!refreshToken.isEmpty()) user.refreshToken = refreshToken;
    const QString idToken = answer.value(QString::fromUtf8("id_token")).toString();
    if (!idToken.isEmpty()) {
        const QJsonObject claims =
            checkedIdTokenClaims(idToken, ep.issuer, _settings.clientId, std::nullopt, _clock.now(),
                                 _settings.clockToleranceSeconds);
        // A valid token for someone else would otherwise put one user's access under another's
        // identity.
        if (claims.value(QString::fromUtf8("sub")).toString() != subject)
            throw OidcException(
                QString::fromUtf8("The refreshed identity token names another user"));
        user.idToken = idToken;
        // New values replace those of the same name; other claims, such as those from the
        // user-info answer, are kept.
        for (auto it = claims.begin(); it != claims.end(); ++it) user.claims.insert(it.key(), *it);
    }
    _user = user;
    QJsonObject stored = user.toJson();
    stored.insert(QString::fromUtf8("issuer"), _settings.issuer);
    stored.insert(QString::fromUtf8("client_id"), _settings.clientId);
    // Saved at once, since a rotated refresh token left only in memory would leave the used one
    // for the next start. The listener is not called, because the subject is unchanged.
    co_await _store.saveUser(stored);
}

QCoro::Task<void> OidcUserManager::revalidate() {
    const OidcEndpoints ep = co_await endpoints();
    // A provider without a user-info endpoint is no failure; the claims of the identity token then
    // stand alone.
    if (!_user || !ep.userInfo.isValid()) co_return;
    // May itself refresh, so even a short-lived token is renewed before it is sent.
    const QString token = co_await accessToken(false);
    HttpHeaders headers;
    headers.append({QByteArray("Authorization"), "Bearer " + token.toUtf8()});
    const HttpResponse response = co_await _http.send(QByteArray("GET"), ep.userInfo, headers);
    if (response.status != 200)
        throw OidcException(
            QString::fromUtf8("The user-info request answered %1").arg(response.status));
    const QJsonObject claims = parseObject(response.body);
    // The user may have changed during the two waits. An answer about another subject is dropped
    // without an error, so its claims never mix with this user's.
    if (!_user || claims.value(QString::fromUtf8("sub")).toString() != _user->subject()) co_return;
    // Changes memory only; in signIn() the publishUser() that follows saves the result.
    for (auto it = claims.begin(); it != claims.end(); ++it) _user->claims.insert(it.key(), *it);
}

QCoro::Task<void> OidcUserManager::publishUser() {
    // The store follows _user: a user is written with the issuer and client id that initialize()
    // compares, and no user removes the entry.
    if (_user) {
        QJsonObject stored = _user->toJson();
        stored.insert(QString::fromUtf8("issuer"), _settings.issuer);
        stored.insert(QString::fromUtf8("client_id"), _settings.clientId);
        co_await _store.saveUser(stored);
    } else {
        co_await _store.removeUser();
    }
    // Reached only when the store call succeeded, so the listener does not hear of a state that
    // failed to be saved. It gets an empty value after a sign-out.
    if (onUserChanged) onUserChanged(_user);
}

QCoro::Task<void> OidcUserManager::forgetUser() {
    // Cleared first, as publishUser() decides by _user whether to save or remove.
    _user.reset();
    co_await publishUser();
}

QCoro::Task<void> OidcUserManager::logout() {
    if (!_user) co_return;
    const OidcEndpoints ep = co_await endpoints();
    // A copy, because the tokens are needed across several waits during which _user may change.
    const OidcUser user = *_user;
    if (ep.revocation.isValid()) {
        QList<QPair<QString, QString>> tokens;
        // The refresh token goes first, as it is the one that could still obtain new access
        // tokens.
        tokens.append({user.refreshToken, QString::fromUtf8("refresh_token")});
        tokens.append({user.accessToken, QString::fromUtf8("access_token")});
        for (const auto& [token, hint] : tokens) {
            if (token.isEmpty()) continue;
            QList<QPair<QString, QString>> form;
            form.append({QString::fromUtf8("token"), token});
            form.append({QString::fromUtf8("token_type_hint"), hint});
            form.append({QString::fromUtf8("client_id"), _settings.clientId});
            try {
                co_await postForm(ep.revocation, form);
            } catch (const std::exception& error) {
                // Revocation is best effort: a failure is logged and the next token, then the
                // sign-out page, still follow.
                Logger::warning(
                    QString::fromUtf8("Token revocation failed: %1").arg(messageOf(error)));
            }
        }
    }
    if (ep.endSession.isValid()) {
        const QUrl redirect(QString::fromLatin1(oidcRedirectUri));
        network::LoopbackCallbackRequest request;
        request.listenHost = redirect.host();
        request.listenPort = static_cast<quint16>(redirect.port(0));
        request.callbackText = QString::fromUtf8("Signed out. You can close this window.");
        request.timeoutMs = _settings.browserTimeoutMs;
        const QString state = randomToken(16);
        // Capturing by reference holds because these locals live in the coroutine's frame, which
        // stays suspended until the callback request has ended. The callback address comes as an
        // argument since its port is known only once the listener runs.
        request.listening = [&](const QString& callback) {
            QUrl address = ep.endSession;
            // Starts from the endpoint's own query, so parameters the provider already put there
            // survive.
            QUrlQuery query(address);
            query.addQueryItem(QString::fromUtf8("id_token_hint"), user.idToken);
            query.addQueryItem(QString::fromUtf8("post_logout_redirect_uri"), callback);
            query.addQueryItem(QString::fromUtf8("client_id"), _settings.clientId);
            query.addQueryItem(QString::fromUtf8("state"), state);
            address.setQuery(query);
            _browser.open(address);
        };
        const network::LoopbackCallbackOutcome page =
            co_await network::library().awaitLoopbackCallback(std::move(request));
        if (!page.listened)
            throw OidcException(
                QString::fromUtf8("Could not open the loopback address of the sign-out"));
        // The state ties the returning call to this sign-out; a call with another state, or none
        // in time, does not count.
        const bool answered =
            page.called && page.values.value(QString::fromUtf8("state")).toString() == state;
        if (!answered)
            throw OidcException(QString::fromUtf8("The sign-out page did not come back"));
    }
    // The local user is dropped once the page has come back, or straight away when the provider
    // has no end-session endpoint.
    co_await forgetUser();
}

QCoro::Task<QJsonObject> OidcUserManager::postForm(const QUrl& url,
                                                   const QList<QPair<QString, QString>>& form) {
    QUrlQuery query;
    // Names and values are encoded beforehand because QUrlQuery leaves "+" as it is, and a form
    // reader takes that for a space: "a+b" is sent as "a%2Bb".
    for (const auto& [name, value] : form)
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                           QString::fromLatin1(QUrl::toPercentEncoding(value)));
    HttpHeaders headers;
    headers.append({QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")});
    const HttpResponse response = co_await _http.send(QByteArray("POST"), url, headers,
                                                      query.query(QUrl::FullyEncoded).toUtf8());
    const QJsonObject answer = parseObject(response.body);
    // Only 200 counts as success. An empty body then gives an empty object, which is enough for a
    // revocation, while refresh() looks for its access token itself.
    if (response.status != 200) throw OidcException(providerError(answer, response.status));
    co_return answer;
}

}  // namespace kordavel
