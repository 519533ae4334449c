#pragma once

#include "core/helpers/async/latch.h"
#include "core/services/api/http_client.h"
#include "core/services/auth/browser_launcher.h"
#include "core/services/auth/oidc_token_store.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace kordavel {

class Clock;

// The signed-in user as the OpenID Connect client holds it.
struct OidcUser {
    QString accessToken;
    QString refreshToken;
    QString idToken;
    QDateTime expiresAt;  // of the access token, UTC
    QJsonObject claims;   // identity-token claims merged with the user-info claims

    QString subject() const { return claims.value(QStringLiteral("sub")).toString(); }
    QJsonObject toJson() const;
    static std::optional<OidcUser> fromJson(const QJsonObject& json);
};

// A failure reported by the provider or the client during a flow; its message is the text to
// show.
class OidcException : public AppException {
  public:
    using AppException::AppException;
};

// The provider's endpoints from its discovery document.
struct OidcEndpoints {
    QString issuer;
    QUrl authorization;
    QUrl token;
    QUrl userInfo;
    QUrl endSession;
    QUrl revocation;
};

// The claims of an identity token, accepted only when it was issued by `issuer` for `clientId`,
// has not expired (with `toleranceSeconds` of clock tolerance) and carries `nonce` when one was
// sent. Throws OidcException naming the check that failed.
QJsonObject checkedIdTokenClaims(const QString& idToken, const QString& issuer,
                                 const QString& clientId, const std::optional<QString>& nonce,
                                 const QDateTime& now, int toleranceSeconds);

// OpenID Connect client of one provider: discovery, the authorization-code flow with PKCE in the
// browser and a one-shot loopback redirect, refresh, revocation, end of session, and the token
// store. Reports every change of user to `onUserChanged`.
class OidcUserManager {
  public:
    struct Settings {
        QString issuer;  // trailing empty path segments already dropped
        QString clientId;
        QString scopes;
        int clockToleranceSeconds = 60;
        int refreshMarginSeconds = 30;
        // How long a sign-in or sign-out page may stay open in the browser.
        int browserTimeoutMs = 300000;
    };

    OidcUserManager(Settings settings, OidcTokenStore& store, BrowserLauncher& browser,
                    HttpClient& http, Clock& clock);

    std::function<void(const std::optional<OidcUser>&)> onUserChanged;

    // Restores the stored user, without the network. With none stored nothing is asked either:
    // a shop that works without an account never reaches the identity provider, which is first
    // asked for its discovery document by the sign-in.
    QCoro::Task<void> initialize();
    const std::optional<OidcUser>& user() const { return _user; }

    // The interactive sign-in: the user, or none when the flow was abandoned. Throws
    // OidcException for errors of the provider or of its answers.
    QCoro::Task<std::optional<OidcUser>> signIn(std::optional<QString> loginHint);
    // The access token, refreshed when forced or within the refresh margin of its expiry. One
    // refresh runs at a time; callers arriving meanwhile share it. Throws on failure.
    QCoro::Task<QString> accessToken(bool forceRefresh);
    // Best-effort revocation, then the end of the session in the browser; the user is forgotten
    // when it ends. Throws when the end of session fails (the user is then still held).
    QCoro::Task<void> logout();
    // Forgets the user here and in the store.
    QCoro::Task<void> forgetUser();
    // Reads the user-info claims and merges them; failures propagate.
    QCoro::Task<void> revalidate();

    HttpClient& http() { return _http; }

  private:
    QCoro::Task<OidcEndpoints> endpoints();
    QCoro::Task<void> refresh();
    // Stores the held user (or removes it) and reports it.
    QCoro::Task<void> publishUser();
    QCoro::Task<QJsonObject> postForm(const QUrl& url, const QList<QPair<QString, QString>>& form);

    Settings _settings;
    OidcTokenStore& _store;
    BrowserLauncher& _browser;
    HttpClient& _http;
    Clock& _clock;
    std::optional<OidcEndpoints> _endpoints;
    std::optional<OidcUser> _user;
    std::shared_ptr<Latch> _refreshing;
};

}  // namespace kordavel
