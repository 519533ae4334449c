#include "tests/support/backend_peer.h"
#include "tests/support/async.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <gtest/gtest.h>

using kordavel::test::await;
using kordavel::test::BackendPeer;
using kordavel::test::PeerAccount;
using kordavel::test::PeerBrowser;
using kordavel::test::PeerReply;

namespace {

// Nobody listens there: the browser stand-in is told not to deliver the redirect.
const QString kRedirect = QStringLiteral("http://127.0.0.1:9/");

// The URL-safe alphabet without padding, as PKCE requires: '+', '/' and '=' have meanings of their
// own in queries and forms. 32 bytes become 43 characters.
QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The two halves of one sign-in. The challenge goes out in the authorization URL, the verifier
// stays here until the code is exchanged, so both requests must use the same object.
struct Pkce {
    QByteArray verifier;
    QByteArray challenge;
};

Pkce newPkce() {
    QByteArray random(32, Qt::Uninitialized);
    // Eight 32-bit words fill exactly the 32 bytes allocated above, which start out uninitialised.
    // The count and the size have to be changed together.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()), 8);
    Pkce pkce;
    pkce.verifier = base64Url(random);
    // The hash is taken over the encoded text of the verifier and not over the random bytes,
    // because the text is what the server receives and hashes.
    pkce.challenge = base64Url(QCryptographicHash::hash(pkce.verifier, QCryptographicHash::Sha256));
    return pkce;
}

class BackendPeerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // If the peer does not start, the test body is skipped and its own error text is printed.
        ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
        // The tests read the redirect from the outcome, so nothing has to listen at its address.
        browser.setDeliverRedirect(false);
    }

    // Asks the peer anew at each call. The other helpers take their endpoints from here, so a
    // wrong address in the document makes them fail too.
    QJsonObject discovery() {
        const PeerReply reply = peer.request(
            "GET", QUrl(peer.issuer().toString() + "/.well-known/openid-configuration"));
        EXPECT_EQ(reply.status, 200);
        return reply.json().toObject();
    }

    // Builds the first request of the code flow. A null pkce leaves out both challenge parameters,
    // which is how a client without PKCE is played. The fixed state and nonce are looked for again
    // in the redirect and in the ID token.
    QUrl authorizationUrl(const Pkce* pkce) {
        QUrl url(discovery().value("authorization_endpoint").toString());
        QUrlQuery query;
        query.addQueryItem("client_id", BackendPeer::clientId());
        query.addQueryItem("response_type", "code");
        query.addQueryItem("redirect_uri", kRedirect);
        query.addQueryItem("scope", "openid profile email offline_access norvane.identity_api");
        query.addQueryItem("state", "state-1");
        query.addQueryItem("nonce", "nonce-1");
        if (pkce) {
            query.addQueryItem("code_challenge", QString::fromLatin1(pkce->challenge));
            query.addQueryItem("code_challenge_method", "S256");
        }
        url.setQuery(query);
        return url;
    }

    PeerBrowser::Outcome browse(const QUrl& url, const PeerAccount& account) {
        browser.setAccount(account);
        return await(browser.open(url));
    }

    PeerReply tokenRequest(const QList<QPair<QString, QString>>& fields) {
        QUrlQuery form;
        for (const auto& [name, value] : fields) {
            // QUrlQuery leaves a '+' as it is, while a form decoder reads it as a space. Encoding
            // the value first turns it into %2B, so it arrives unchanged.
            form.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        }
        return peer.request("POST", QUrl(discovery().value("token_endpoint").toString()),
                            form.query(QUrl::FullyEncoded).toUtf8(),
                            {{"Content-Type", "application/x-www-form-urlencoded"}});
    }

    // Signs the account in over HTTP and exchanges the code: the token answer.
    QJsonObject signIn(const PeerAccount& account) {
        // One pair serves both legs: its challenge in the URL, its verifier in the token request
        // below.
        const Pkce pkce = newPkce();
        const auto outcome = browse(authorizationUrl(&pkce), account);
        const QString code = QUrlQuery(outcome.redirect).queryItemValue("code");
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value. After a
        // failed login the exchange is still tried with an empty code and reports a second
        // failure.
        EXPECT_FALSE(code.isEmpty()) << outcome.redirect.toString().toStdString();
        const PeerReply reply =
            tokenRequest({{"grant_type", "authorization_code"},
                          {"code", code},
                          {"redirect_uri", kRedirect},
                          {"client_id", BackendPeer::clientId()},
                          {"code_verifier", QString::fromLatin1(pkce.verifier)}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.json().toObject();
    }

    PeerReply get(const QString& path, const QString& token = {}) {
        QList<QPair<QByteArray, QByteArray>> headers;
        // An empty token sends no Authorization header at all, not an empty one.
        if (!token.isEmpty()) headers.append({"Authorization", "Bearer " + token.toUtf8()});
        return peer.request("GET", peer.url(path), {}, headers);
    }

    BackendPeer peer;
    // Built from the peer, so the peer has to stay declared before it.
    PeerBrowser browser{peer};
};

TEST_F(BackendPeerTest, ServesDiscoveryNamingTheLoopbackIssuer) {
    EXPECT_EQ(peer.baseUrl().host(), "127.0.0.1");
    const QJsonObject document = discovery();
    EXPECT_EQ(document.value("issuer").toString(), peer.issuer().toString());
    // Comparing the whole array shows that S256 is the sole method announced.
    EXPECT_EQ(document.value("code_challenge_methods_supported").toArray(), QJsonArray{"S256"});
    const auto scopes = document.value("scopes_supported").toArray();
    for (const char* scope :
         {"openid", "profile", "email", "offline_access", "norvane.identity_api"})
        EXPECT_TRUE(scopes.contains(QString::fromLatin1(scope))) << scope;
    EXPECT_TRUE(
        document.value("end_session_endpoint").toString().startsWith(peer.issuer().toString()));
}

TEST_F(BackendPeerTest, SignsInOverHttpWithPkceAndRefreshes) {
    const QJsonObject tokens = signIn(BackendPeer::alice());
    EXPECT_FALSE(tokens.value("access_token").toString().isEmpty());
    EXPECT_FALSE(tokens.value("refresh_token").toString().isEmpty());
    const QStringList idToken = tokens.value("id_token").toString().split('.');
    // A signed token has three parts separated by dots; the claims are in the middle one, which is
    // read below without checking the signature.
    ASSERT_EQ(idToken.size(), 3);
    const QJsonObject claims =
        QJsonDocument::fromJson(
            QByteArray::fromBase64(idToken[1].toLatin1(), QByteArray::Base64UrlEncoding))
            .object();
    EXPECT_EQ(claims.value("sub").toString(), BackendPeer::alice().subject);
    EXPECT_EQ(claims.value("iss").toString(), peer.issuer().toString());
    EXPECT_EQ(claims.value("aud").toString(), BackendPeer::clientId());
    // The nonce put into the authorization URL has to come back inside the token.
    EXPECT_EQ(claims.value("nonce").toString(), "nonce-1");
    EXPECT_EQ(claims.value("name").toString(), "Alice Amrani");

    const PeerReply refreshed =
        tokenRequest({{"grant_type", "refresh_token"},
                      {"refresh_token", tokens.value("refresh_token").toString()},
                      {"client_id", BackendPeer::clientId()}});
    ASSERT_EQ(refreshed.status, 200) << refreshed.body.toStdString();
    const QString fresh = refreshed.json().toObject().value("access_token").toString();
    // Refreshing must issue another token, and the next line shows that this one is accepted.
    EXPECT_NE(fresh, tokens.value("access_token").toString());
    EXPECT_EQ(get("/companies", fresh).status, 200);
}

TEST_F(BackendPeerTest, RefusesSignInWithoutPkceOrWithAWrongPassword) {
    const auto withoutPkce = browse(authorizationUrl(nullptr), BackendPeer::alice());
    const QUrlQuery refused(withoutPkce.redirect);
    // The refusal comes back through the redirect as an OAuth error, before any password matters.
    EXPECT_EQ(refused.queryItemValue("error"), "invalid_request");
    EXPECT_FALSE(refused.hasQueryItem("code"));

    const Pkce pkce = newPkce();
    const auto wrongPassword =
        browse(authorizationUrl(&pkce), PeerAccount{"alice", "not-her-password", {}});
    // A wrong password, in contrast, sends nobody back to the client: the login page is shown
    // again with status 401.
    EXPECT_FALSE(wrongPassword.redirected());
    EXPECT_EQ(wrongPassword.status, 401);
    EXPECT_TRUE(wrongPassword.page.contains("Invalid username or password."));
}

TEST_F(BackendPeerTest, EndsTheSessionAndCancelsOverHttp) {
    const QJsonObject tokens = signIn(BackendPeer::alice());
    QUrl endSession(discovery().value("end_session_endpoint").toString());
    // The ID token tells the server whose session to end, and the state is expected back in the
    // redirect.
    endSession.setQuery(QUrlQuery{{"id_token_hint", tokens.value("id_token").toString()},
                                  {"post_logout_redirect_uri", kRedirect},
                                  {"state", "bye"}});
    const auto signedOut = browse(endSession, BackendPeer::alice());
    EXPECT_EQ(QUrlQuery(signedOut.redirect).queryItemValue("state"), "bye");

    // The browser session is gone: the login form comes again, and cancelling it is refused access.
    browser.setCancelAtLogin(true);
    const Pkce pkce = newPkce();
    const auto cancelled = browse(authorizationUrl(&pkce), BackendPeer::alice());
    const QUrlQuery answer(cancelled.redirect);
    EXPECT_EQ(answer.queryItemValue("error"), "access_denied");
    // The state comes back with an error as well, so the client can match the answer to its
    // request.
    EXPECT_EQ(answer.queryItemValue("state"), "state-1");
}

TEST_F(BackendPeerTest, AuthenticatedPathNeedsAValidBearerToken) {
    const QString token = signIn(BackendPeer::alice()).value("access_token").toString();
    const PeerReply companies = get("/companies", token);
    ASSERT_EQ(companies.status, 200);
    ASSERT_EQ(companies.json().toArray().size(), 1);
    EXPECT_EQ(companies.json().toArray().first().toObject().value("id").toInt(), 1);

    // The empty string makes get() leave out the header, so the loop covers both a missing and an
    // invalid token.
    for (const QString& bad : {QString(), QStringLiteral("not-a-token")}) {
        const PeerReply refused = get("/companies", bad);
        EXPECT_EQ(refused.status, 401);
        // No "message" member: the application shows its own session-expired text.
        EXPECT_FALSE(refused.json().toObject().contains("message"));
    }
}

TEST_F(BackendPeerTest, FailureSwitchesAnswerInPlaceOfTheRealPath) {
    const QString token = signIn(BackendPeer::alice()).value("access_token").toString();
    // The log is counted at the end, so the requests of the sign-in have to go first.
    ASSERT_TRUE(peer.clearRequests());

    // No method is named here, and the switch answers although the token is valid.
    ASSERT_TRUE(peer.addFailure({{"path", "/companies"}, {"status", 401}}));
    EXPECT_EQ(get("/companies", token).status, 401);
    EXPECT_EQ(get("/companies", token).status, 200);  // once only

    ASSERT_TRUE(peer.addFailure({{"method", "GET"},
                                 {"path", "/companies/1/roles"},
                                 {"status", 500},
                                 {"html", "<html><body>Bad gateway</body></html>"}}));
    const PeerReply html = get("/companies/1/roles", token);
    EXPECT_EQ(html.status, 500);
    // Just the start is compared, since a charset may follow the type.
    EXPECT_TRUE(html.header("Content-Type").startsWith("text/html"));

    ASSERT_TRUE(peer.addFailure({{"path", "/companies/1/roles"},
                                 {"status", 409},
                                 {"json", QJsonObject{{"message", "ROLE_IN_USE"}}}}));
    const PeerReply coded = get("/companies/1/roles", token);
    EXPECT_EQ(coded.status, 409);
    EXPECT_EQ(coded.json().toObject().value("message").toString(), "ROLE_IN_USE");

    const QJsonArray log = peer.requests();
    // Two requests to the companies and two to the roles: answers given by a switch are logged
    // like real ones, with the status that was sent.
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log.at(0).toObject().value("status").toInt(), 401);
    EXPECT_EQ(log.at(1).toObject().value("authorization").toString(), "Bearer " + token);
}

}  // namespace
