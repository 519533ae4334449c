/*
 * Follows an account through sign-in, restart, token refresh and sign-out against a local identity
 * provider. The fixture's hooks and bus listeners append to `steps`, so a test can compare which
 * of them ran and in what order. The stored owner of the local data decides about a reset: sign-in
 * compares it with the new user, resets the data first if they differ, and then writes the new
 * owner. Some handlers run detached after a call returns, so settle() comes before checks on what
 * they do. The tests after the fixture's own cover short-lived tokens, the real database and the
 * claims of an identity token.
 */
#include "core/services/auth/auth_exception.h"
#include "core/services/auth/oidc_user_manager.h"
#include "core/services/bus_service/events/signed_in_event.h"
#include "core/services/bus_service/events/signed_out_event.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/current_context/current_context_service.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "norvane_shared/helpers/logger/logger.h"
#include "tests/support/auth_session.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace kordavel;
using kordavel::test::AuthSession;
using kordavel::test::await;
using kordavel::test::BackendPeer;
using kordavel::test::PeerReply;

namespace {

QStringList requestLines(const QJsonArray& log) {
    QStringList lines;
    for (const QJsonValue& entry : log)
        lines << entry["method"].toString() + " " + entry["path"].toString();
    return lines;
}

class AuthServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The hooks are in place before start(); a test that changes one later calls
        // registerAuth() again so that the service takes it up.
        session.hooks.onConnect = [this]() -> QCoro::Task<void> {
            steps << "connect";
            co_return;
        };
        session.hooks.onDisconnect = [this]() -> QCoro::Task<void> {
            steps << "disconnect";
            co_return;
        };
        session.hooks.onSync = [this] { steps << "sync"; };
        session.hooks.onReinit = [this]() -> QCoro::Task<void> {
            steps << "reinit";
            co_return;
        };
        // A real reset of a real file: the old one is copied aside, then replaced.
        session.hooks.onReset = [this]() -> QCoro::Task<QString> {
            steps << "reset";
            const QString copy = database + ".before-reset";
            // QFile::copy() does not overwrite, so a copy left by an earlier reset has to go
            // first.
            QFile::remove(copy);
            // Thrown before the file is truncated, so a failed copy leaves the data as it was.
            if (!QFile::copy(database, copy)) throw AppException("copy failed");
            QFile file(database);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write("fresh");
            co_return copy;
        };
        ASSERT_TRUE(session.start());
        QFile file(database);
        file.open(QIODevice::WriteOnly);
        file.write("data of the first account");
        followAccountEvents();
    }

    // The account's events on the bus, as steps (the services they replace: notifications).
    void followAccountEvents() {
        signedIn = session.bus().on<SignedInEvent>(
            [this](const SignedInEvent& event) { steps << "signedIn " + event.userId(); });
        signedOut = session.bus().on<SignedOutEvent>([this](const SignedOutEvent& event) {
            steps << "signedOut";
            signedOutToken = event.accessToken();
        });
    }

    // The account the local data belongs to, read from storage rather than asked of the service,
    // so it shows what a later start would find. Empty as long as no account has claimed the data.
    std::optional<QString> owner() {
        return await(session.storage->read(AuthServiceImpl::kLocalDataAccountKey));
    }

    // Lets detached handlers (user-change stream) run to their end.
    void settle() {
        // A fixed number of rounds, not a wait for a condition: a handler may post further events,
        // and a step that must not happen gives nothing to wait for.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }

    AuthSession session;
    QTemporaryDir dir;
    QString database = dir.filePath("kordavel.sqlite");
    QStringList steps;
    BusSubscription signedIn;
    BusSubscription signedOut;
    std::optional<QString> signedOutToken;
};

TEST_F(AuthServiceTest, SignsInWithPkceClaimsTheLocalDataAndTellsWhoIsSignedIn) {
    EXPECT_FALSE(session.auth->isLoggedIn());
    // Signed out, asking for a token gives nothing rather than an error.
    EXPECT_EQ(await(session.auth->freshAccessToken()), std::nullopt);
    session.signIn(BackendPeer::alice());
    settle();

    EXPECT_TRUE(session.auth->isLoggedIn());
    EXPECT_EQ(session.auth->currentUserId(), "user-alice");
    EXPECT_EQ(session.auth->currentUserName(), "Alice Amrani");
    EXPECT_EQ(owner(), "user-alice");
    // First sign-in: no reset; the bus tells the others once the data is claimed.
    EXPECT_EQ(steps, QStringList({"connect", "sync", "signedIn user-alice"}));

    const QJsonArray log = session.peer.requests();
    QString query;
    // Finds the authorization request. Its query is turned into indented JSON, which is why the
    // text looked for below has a blank after the colon.
    for (const QJsonValue& entry : log)
        if (entry["path"].toString() == "/realms/kordavel/auth")
            query = QString::fromUtf8(QJsonDocument(entry["query"].toObject()).toJson());
    EXPECT_TRUE(query.contains("\"code_challenge_method\": \"S256\"")) << query.toStdString();
    EXPECT_TRUE(query.contains("\"nonce\"")) << query.toStdString();
    EXPECT_TRUE(query.contains("offline_access norvane.identity_api")) << query.toStdString();
}

TEST_F(AuthServiceTest, AUserWithoutANameIsShownByTheirUserName) {
    session.signIn(BackendPeer::carol());
    EXPECT_EQ(session.auth->currentUserName(), "carol");
}

TEST_F(AuthServiceTest, RestoresTheUserAtTheNextStartWithoutTheNetwork) {
    session.signIn(BackendPeer::alice());
    settle();
    const QString token = *session.auth->accessToken();
    // From here on a request to the provider would fail, so what follows must come from storage
    // alone.
    session.peer.stop();
    steps.clear();

    session.registerAuth();  // the next start of the program
    followAccountEvents();
    await(session.auth->init());
    settle();
    EXPECT_TRUE(session.auth->isLoggedIn());
    EXPECT_EQ(session.auth->currentUserId(), "user-alice");
    EXPECT_EQ(session.auth->currentUserName(), "Alice Amrani");
    EXPECT_EQ(session.auth->accessToken(), token);
    // The stream ran once, no reset.
    EXPECT_EQ(steps, QStringList({"connect", "sync", "signedIn user-alice"}));
    EXPECT_EQ(session.launcher->opened, 1);  // no browser at start
}

TEST_F(AuthServiceTest, AStartWithoutProviderAndWithoutStoredUserCountsAsSignedOut) {
    session.peer.stop();
    // The unreachable provider must not keep the program from starting; signIn() below reports the
    // same condition to the user.
    await(session.auth->init());  // logged, not thrown
    EXPECT_FALSE(session.auth->isLoggedIn());
    try {
        session.signIn(BackendPeer::alice());
        ADD_FAILURE() << "signed in without a provider";
    } catch (const AuthException& error) {
        EXPECT_EQ(error.message(),
                  "Could not reach the sign-in server. Check your internet connection.");
    }
}

TEST_F(AuthServiceTest, RefreshesAnExpiringTokenOnceForOverlappingCallers) {
    session.signIn(BackendPeer::alice());
    const QString first = *session.auth->accessToken();
    session.peer.clearRequests();
    // Two callers at once: the rotated refresh token is used by one request only.
    auto a = session.auth->freshAccessToken(true);
    auto b = session.auth->freshAccessToken(true);
    const auto ta = await(std::move(a));
    const auto tb = await(std::move(b));
    EXPECT_EQ(ta, tb);
    EXPECT_NE(*ta, first);
    EXPECT_EQ(requestLines(session.peer.requests()), QStringList({"POST /realms/kordavel/token"}));

    // A refused refresh: logged, the held token is used.
    ASSERT_TRUE(session.peer.addFailure({{"path", "/realms/kordavel/token"},
                                         {"status", 400},
                                         {"json", QJsonObject{{"error", "invalid_grant"}}}}));
    EXPECT_EQ(await(session.auth->freshAccessToken(true)), ta);
}

// The registered clock tells when the held token nears its expiry (an hour, refreshed within
// the last 30 s).
TEST_F(AuthServiceTest, TheClockDecidesWhenTheHeldTokenIsRefreshed) {
    session.signIn(BackendPeer::alice());
    // Aligned with the real time just after sign-in, so the advances below count from about the
    // moment the token was issued.
    session.clock.set(QDateTime::currentDateTimeUtc());
    const QString held = *session.auth->accessToken();
    struct Step {
        qint64 advance;
        bool refreshed;
    };
    QString last = held;
    // The advances add up. At 0 s the whole hour is left; at 3560 s still 40 s, more than the
    // margin; at 3580 s only 20 s, so the token is refreshed. At 3640 s the new token is kept,
    // which holds only if its hour is counted from the registered clock: counted from the real
    // time of its issue, it would have run out.
    for (const Step& step :
         {Step{0, false}, Step{3600 - 40, false}, Step{20, true}, Step{60, false}}) {
        SCOPED_TRACE(step.advance);
        session.clock.advanceSeconds(step.advance);
        const std::optional<QString> token = await(session.auth->freshAccessToken());
        ASSERT_TRUE(token);
        EXPECT_EQ(*token != last, step.refreshed);
        last = *token;
    }
    EXPECT_NE(last, held);
}

TEST_F(AuthServiceTest, SignOutEndsTheSessionAndKeepsTheLocalDataAndItsOwner) {
    session.signIn(BackendPeer::alice());
    settle();
    steps.clear();
    session.peer.clearRequests();
    // Taken before logout(), after which the session has none to compare with the event's.
    const std::optional<QString> token = session.auth->accessToken();
    await(session.auth->logout());
    settle();
    EXPECT_FALSE(session.auth->isLoggedIn());
    EXPECT_EQ(session.auth->currentUserId(), std::nullopt);
    EXPECT_EQ(steps.count("signedOut"), 1);
    EXPECT_EQ(steps.count("disconnect"), 1);
    // Fired with the token the session held before it ended.
    ASSERT_TRUE(token);
    EXPECT_EQ(signedOutToken, token);
    const QStringList lines = requestLines(session.peer.requests());
    EXPECT_TRUE(lines.contains("POST /realms/kordavel/token/revocation"))
        << lines.join(", ").toStdString();
    EXPECT_TRUE(lines.contains("GET /realms/kordavel/session/end"))
        << lines.join(", ").toStdString();
    // The owner outlives the session because the next sign-in is compared with it: the same
    // account finds its data untouched, another one causes a reset.
    EXPECT_EQ(owner(), "user-alice");
    // The stored user is gone, so a restart would not sign the account in again.
    EXPECT_EQ(await(session.tokens->loadUser()), std::nullopt);

    // The same account again: nothing is reset.
    steps.clear();
    session.signIn(BackendPeer::alice());
    settle();
    EXPECT_FALSE(steps.contains("reset"));
}

TEST_F(AuthServiceTest, AnotherAccountResetsTheLocalDataOnceAfterCopyingItAside) {
    session.signIn(BackendPeer::alice());
    settle();
    await(session.auth->logout());
    settle();
    // No provider session of the first account may carry over, or the browser could sign that
    // account in again without asking.
    session.browser.clearCookies();
    steps.clear();

    QStringList logged;
    ConsoleLogger::setSink([&](const QString& line) { logged << line; });
    session.signIn(BackendPeer::bob());
    // Before signIn returned: closed, re-initialised, reset, then claimed.
    EXPECT_EQ(steps.mid(0, 3), QStringList({"disconnect", "reinit", "reset"}));
    EXPECT_EQ(owner(), "user-bob");
    settle();
    ConsoleLogger::setSink(nullptr);
    EXPECT_EQ(steps.count("reset"), 1);
    EXPECT_TRUE(logged.filter("Account changed: destroying local data").size() == 1);
    EXPECT_EQ(logged.filter("copied to " + database + ".before-reset").size(), 1);
    QFile copy(database + ".before-reset");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "data of the first account");
}

TEST_F(AuthServiceTest, AFailedResetFailsTheSignInAndIsTriedAgainNextTime) {
    // A foreign owner in storage makes the very first sign-in count as an account change, with no
    // need for two accounts.
    await(session.storage->write(AuthServiceImpl::kLocalDataAccountKey, "user-someone-else"));
    int attempts = 0;
    session.hooks.onReset = [&]() -> QCoro::Task<QString> {
        ++attempts;
        throw AppException("disk full");
        // Not reached, yet needed: co_return makes the lambda a coroutine, so the exception is
        // raised where the task is awaited and not where the hook is called.
        co_return QString();
    };
    session.registerAuth();
    EXPECT_THROW(session.signIn(BackendPeer::alice()), AppException);
    // The owner may be written only after a good reset. Had it changed here, the next sign-in
    // would find a match and leave the former account's data to the new one.
    EXPECT_EQ(owner(), "user-someone-else");
    settle();
    EXPECT_EQ(attempts, 1);
}

TEST_F(AuthServiceTest, CancelledAndRefusedSignIns) {
    session.browser.setCancelAtLogin(true);
    try {
        session.signIn(BackendPeer::alice());
        ADD_FAILURE() << "no exception";
    } catch (const AuthException& error) {
        EXPECT_EQ(error.message(), "Sign-in was cancelled.");
    }
    session.browser.setCancelAtLogin(false);
    // The provider's error_description reaches the user as it stands, in place of the bare error
    // code.
    ASSERT_TRUE(session.peer.addFailure(
        {{"path", "/realms/kordavel/token"},
         {"status", 400},
         {"json", QJsonObject{{"error", "invalid_grant"},
                              {"error_description", "grant request is invalid"}}}}));
    try {
        session.signIn(BackendPeer::alice());
        ADD_FAILURE() << "no exception";
    } catch (const AuthException& error) {
        EXPECT_EQ(error.message(), "grant request is invalid");
    }
    EXPECT_FALSE(session.auth->isLoggedIn());
}

// Tokens that live 20 s are within the 30 s margin: every ask refreshes them first.
TEST(AuthServiceRefreshTest, AnExpiringAccessTokenIsRefreshedBeforeUse) {
    AuthSession session({"--access-token-ttl", "20"});
    ASSERT_TRUE(session.start());
    session.signIn(BackendPeer::alice());
    const QString held = *session.auth->accessToken();
    const std::optional<QString> fresh = await(session.auth->freshAccessToken());
    ASSERT_TRUE(fresh);
    EXPECT_NE(*fresh, held);
    EXPECT_EQ(session.auth->accessToken(), fresh);
    const PeerReply reply = session.peer.request("GET", session.peer.url("/companies"), {},
                                                 {{"Authorization", "Bearer " + fresh->toUtf8()}});
    EXPECT_EQ(reply.status, 200);
}

// The real local database of the device: another account finds it reset, its old file kept.
TEST(AuthServiceDatabaseTest, AnotherAccountResetsTheRealDatabaseAndKeepsACopy) {
    AuthSession session;
    session.deviceAccountHooks = true;  // the database's own reset
    ASSERT_TRUE(session.start());
    // db and context are fetched once and used again after the account change, so the reset has to
    // replace the data beneath the same objects.
    AppDatabase& db = locator<DatabaseService>().database();
    // Exists only in the first account's file; finding no such table later shows that the database
    // was replaced and not just reopened.
    await(db.execute("CREATE TABLE marker(x)"));
    CurrentContextService& context = locator<CurrentContextService>();
    await(context.init());

    session.signIn(BackendPeer::alice());
    context.setSelectedCompanyId(1);
    context.setLanguage(QStringLiteral("ar"));
    await(session.auth->logout());
    session.browser.clearCookies();
    session.signIn(BackendPeer::bob());

    EXPECT_TRUE(await(db.select("SELECT name FROM sqlite_master WHERE name = 'marker'")).isEmpty());
    // The company context starts afresh too, keeping the language.
    EXPECT_FALSE(context.selectedCompanyId().has_value());
    EXPECT_EQ(context.context()->language, QStringLiteral("ar"));
    const QStringList copies =
        QDir(session.appSupport.path()).entryList({"kordavel.sqlite.*.bak"}, QDir::Files);
    EXPECT_EQ(copies.size(), 1);
}

// The identity token decides whose data this is: each check refuses a forged one.
TEST(IdTokenTest, OnlyATokenOfThisIssuerForThisClientUnexpiredAndWithTheNonceIsAccepted) {
    auto token = [](QJsonObject claims) {
        auto part = [](const QJsonObject& o) {
            return QString::fromLatin1(
                QJsonDocument(o)
                    .toJson(QJsonDocument::Compact)
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        };
        return part({{"alg", "RS256"}}) + "." + part(claims) + ".c2ln";
    };
    // A fixed moment keeps the expiry cases independent of the day the test runs.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
    // Expired 59 s before `now`, yet accepted, for the last argument of the check allows 60 s. The
    // loop below goes to 61 s and is refused.
    const QJsonObject good{{"iss", "https://id/realms/k"},
                           {"aud", "kordavel-app"},
                           {"exp", 1'800'000'000 - 59},
                           {"nonce", "n1"},
                           {"sub", "user-1"}};
    auto check = [&](const QJsonObject& claims, std::optional<QString> nonce = "n1") {
        return checkedIdTokenClaims(token(claims), "https://id/realms/k", "kordavel-app", nonce,
                                    now, 60);
    };
    EXPECT_EQ(check(good).value("sub").toString(), "user-1");
    // The audience may be a list; it is enough that this client is among its members.
    QJsonObject arrayAudience = good;
    arrayAudience["aud"] = QJsonArray{"other", "kordavel-app"};
    EXPECT_NO_THROW(check(arrayAudience));
    for (const auto& [member, value] :
         QList<std::pair<QString, QJsonValue>>{{"iss", "https://evil"},
                                               {"aud", "other-app"},
                                               {"exp", 1'800'000'000 - 61},
                                               {"nonce", "n2"},
                                               {"sub", ""}}) {
        // One claim is changed in a copy of the good set, so each refusal is due to that claim
        // alone.
        QJsonObject claims = good;
        claims[member] = value;
        EXPECT_THROW(check(claims), OidcException) << member.toStdString();
    }
    // No nonce is expected here, so the refusal comes from the form of the text, which lacks the
    // dot-separated parts of a token.
    EXPECT_THROW(checkedIdTokenClaims("not-a-jwt", "https://id/realms/k", "kordavel-app",
                                      std::nullopt, now, 60),
                 OidcException);
}

}  // namespace
