/*
 * Checks what callers get for the peer's answers: parsed JSON, a plain response, or an exception
 * carrying status, code, values and a readable text. The fixture starts a session without signing
 * in; tests that need a user sign in themselves, queue a failure on the peer and await a call. The
 * later tests need no session: they build error responses by hand, and try addresses and settings
 * against the rule that tokens go only over encrypted connections or to this machine.
 */
#include "core/services/api/kordavel_api.h"
#include "tests/support/auth_session.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kordavel;
using kordavel::test::AuthSession;
using kordavel::test::await;
using kordavel::test::BackendPeer;

namespace {

class KordavelApiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session.start());
        api = std::make_unique<KordavelApi>(session.backend());
    }

    AuthSession session;
    // Declared after session and so destroyed first, since it is built on the session's back-end
    // client.
    std::unique_ptr<KordavelApi> api;
};

TEST_F(KordavelApiTest, RetriesOnceAfter401WithAFreshTokenAndTheCallerSeesOnly200) {
    session.signIn(BackendPeer::alice());
    const QString before = *session.auth->accessToken();
    session.peer.clearRequests();
    ASSERT_TRUE(session.peer.addFailure({{"path", "/companies"}, {"status", 401}}));

    const QJsonValue companies = await(api->json("GET", "/companies"));
    ASSERT_TRUE(companies.isArray());
    EXPECT_EQ(companies.toArray().first().toObject().value("id").toInt(), 1);

    const QJsonArray log = session.peer.requests();
    QStringList seen;
    for (const QJsonValue& entry : log)
        seen << entry["method"].toString() + " " + entry["path"].toString() + " " +
                    QString::number(entry["status"].toInt());
    ASSERT_EQ(seen, QStringList({"GET /companies 401", "POST /realms/kordavel/token 200",
                                 "GET /companies 200"}));
    EXPECT_EQ(log.first()["contentType"].toString(), "application/json");
    EXPECT_NE(*session.auth->accessToken(), before);
    EXPECT_EQ(log.last()["authorization"].toString(), "Bearer " + *session.auth->accessToken());
}

TEST_F(KordavelApiTest, SignedOutRequestsGoWithoutAuthorization) {
    const HttpResponse response = await(api->send("GET", "/companies"));
    EXPECT_EQ(response.status, 401);
    const QJsonArray log = session.peer.requests();
    // Nobody is signed in, so there is no token to refresh: no token request stands between the
    // two.
    ASSERT_EQ(log.size(), 2);  // the request and its one retry
    EXPECT_TRUE(log.at(0)["authorization"].isNull() ||
                log.at(0)["authorization"].toString().isEmpty());
}

struct ErrorCase {
    const char* name;
    QJsonObject failure;
    int status;
    // Empty when the answer gave no usable code; the text then depends on the status alone.
    std::optional<QString> code;
    QStringList values;
    QString message;
};

TEST_F(KordavelApiTest, ErrorAnswersBecomeApiExceptionsWithTheirTexts) {
    session.signIn(BackendPeer::alice());
    // Code and values together make the text: PAYMENT_AMOUNT_TOO_LOW with 12 gives "Minimum
    // amount: 12 DZD." A code without a text of its own is shown as it stands. A body that is not
    // JSON, or whose "values" is not a list, counts as having no code, even if "message" holds
    // one. The 401 needs two failures because the first leads to a refresh and a repeat; the
    // others come once, so a client that repeated them would get past the failure and throw
    // nothing.
    const QList<ErrorCase> cases = {
        {"coded with a value",
         {{"status", 500},
          {"json", QJsonObject{{"message", "DATA_FIELD_INVALID"}, {"values", QJsonArray{"nif"}}}}},
         500,
         "DATA_FIELD_INVALID",
         {"nif"},
         "Invalid field: nif."},
        {"html body",
         {{"status", 404}, {"html", "<html>Not found</html>"}},
         404,
         std::nullopt,
         {},
         "Server error (404)."},
        {"unknown code",
         {{"status", 409}, {"json", QJsonObject{{"message", "SOMETHING_NEW"}}}},
         409,
         "SOMETHING_NEW",
         {},
         "SOMETHING_NEW"},
        {"numeric value",
         {{"status", 400},
          {"json", QJsonObject{{"message", "PAYMENT_AMOUNT_TOO_LOW"}, {"values", QJsonArray{12}}}}},
         400,
         "PAYMENT_AMOUNT_TOO_LOW",
         {"12"},
         "Minimum amount: 12 DZD."},
        {"a decimal value",
         {{"status", 400},
          {"json",
           QJsonObject{{"message", "PAYMENT_AMOUNT_TOO_LOW"}, {"values", QJsonArray{99.99}}}}},
         400,
         "PAYMENT_AMOUNT_TOO_LOW",
         {"99.99"},
         "Minimum amount: 99.99 DZD."},
        {"values not a list",
         {{"status", 400},
          {"json", QJsonObject{{"message", "KYC_NOT_SUBMITTED"}, {"values", "x"}}}},
         400,
         std::nullopt,
         {},
         "Server error (400)."},
        {"401 twice without code",
         {{"status", 401}, {"times", 2}},
         401,
         std::nullopt,
         {},
         "Your session has expired — please sign in again."},
        {"code on 403",
         {{"status", 403}, {"json", QJsonObject{{"message", "NOT_COMPANY_OWNER"}}}},
         403,
         "NOT_COMPANY_OWNER",
         {},
         "Only the account owner can do this."},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject failure = c.failure;
        failure.insert("path", "/companies");
        session.peer.clearFailures();
        ASSERT_TRUE(session.peer.addFailure(failure));
        try {
            await(api->json("GET", "/companies"));
            ADD_FAILURE() << "no exception";
        } catch (const ApiException& error) {
            EXPECT_EQ(error.status(), c.status);
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.values(), c.values);
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST_F(KordavelApiTest, EmptySuccessIsNullAndASlowAnswerTimesOut) {
    session.signIn(BackendPeer::alice());
    // A 204 has no body and the 200 below has an empty one: both must give null rather than a
    // parse failure.
    ASSERT_TRUE(session.peer.addFailure({{"path", "/companies"}, {"status", 204}}));
    EXPECT_TRUE(await(api->json("GET", "/companies")).isNull());
    ASSERT_TRUE(session.peer.addFailure({{"path", "/companies"}, {"status", 200}, {"text", ""}}));
    EXPECT_TRUE(await(api->json("GET", "/companies")).isNull());

    session.backend().http().setTimeoutMs(200);
    ASSERT_TRUE(session.peer.addFailure({{"path", "/companies"}, {"delayMs", 800}}));
    try {
        await(api->json("GET", "/companies"));
        ADD_FAILURE() << "no time-out";
    } catch (const HttpTransportException& error) {
        EXPECT_TRUE(error.timedOut());
    }
}

// Numbers are shown as the back end wrote them, whatever a double would print.
TEST(ApiExceptionTest, NumericValuesKeepTheTextTheBackEndSent) {
    struct Case {
        QByteArray body;
        QStringList values;
    };
    // Only numbers standing directly in the list keep their text: 1e21 and 1E+2 stay as written,
    // -0.0 keeps its sign and 0.30000000000000004 its digits. A number inside a nested object or
    // list is written anew, so 1.10 comes out as 1.1 and 2.50 as 2.5. Strings lose their quotes;
    // true and null become words.
    const QList<Case> cases = {
        {R"({"message":"X","values":[99.99, 1e21, 3, -0.1]})", {"99.99", "1e21", "3", "-0.1"}},
        {R"({"values":[1E+2,"99.99",true,null,{"a":[1.10]},[2.50]],"message":"X"})",
         {"1E+2", "99.99", "true", "null", R"({"a":[1.1]})", "[2.5]"}},
        // Members before and a second list after: only the top-level "values" counts.
        {R"({"other":{"values":[1.5]},"message":"X","values":[ 0.30000000000000004 ]})",
         {"0.30000000000000004"}},
        {"{\"message\" : \"X\" ,\n \"values\" : [ -0.0 , 12 ]\n}", {"-0.0", "12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        HttpResponse response;
        response.status = 400;
        response.body = c.body;
        const ApiException error = ApiException::from(response);
        EXPECT_EQ(error.code(), "X");
        EXPECT_EQ(error.values(), c.values);
    }
}

TEST(SecureAddressTest, OnlyAnAddressOfThisMachineIsLoopback) {
    for (const char* loopback : {"localhost", "LocalHost", "127.0.0.1", "127.255.3.4", "::1",
                                 "[::1]", "0:0:0:0:0:0:0:1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(isLoopbackHost(QString::fromLatin1(loopback))) << loopback;
    // Names that merely begin like a loopback address must fail, and so must text that is no valid
    // address, such as one with 256 in it or a leading blank. A lenient comparison would let a
    // token out to another host.
    for (const char* other :
         {"", "128.0.0.1", "10.0.0.2", "127.0.0.1.example.dz", "localhost.dz", "::2",
          "::ffff:10.0.0.1", "127.0.0.256", " 127.0.0.1", "api.kordavel.dz"})
        EXPECT_FALSE(isLoopbackHost(QString::fromLatin1(other))) << other;
}

TEST(SecureAddressTest, BearerTokensTravelOnlyOverHttpsOrToThisMachine) {
    for (const char* good : {"https://api.kordavel.dz", "http://127.0.0.1:4000", "http://localhost",
                             "http://[::1]:80", "wss://api.kordavel.dz"})
        EXPECT_NO_THROW(requireSecureAddress(QUrl(good), "backendWeb")) << good;
    // The scheme counts as well as the host: ftp is refused even to this machine, while ws to
    // another host fails for being unencrypted.
    for (const char* bad : {"http://api.kordavel.dz", "ws://10.0.0.2", "ftp://127.0.0.1"})
        EXPECT_THROW(requireSecureAddress(QUrl(bad), "backendWeb"), InsecureTransportException)
            << bad;
    HttpClient http;
    // HttpClient makes the check itself, so a request whose URL did not come from the
    // configuration is stopped too.
    EXPECT_THROW(await(http.send("GET", QUrl("http://example.invalid/x"),
                                 {{"Authorization", "Bearer secret"}})),
                 InsecureTransportException);
}

TEST(SecureAddressTest, AConfigurationThatWouldSendTokensInTheClearIsRefused) {
    struct Case {
        QString env;
        QString refused;  // the setting named, empty when accepted
    };
    // One plain http address to another host is enough, even when backendWeb is https, and the
    // failure names the setting at fault.
    const QList<Case> cases = {
        {"backendWeb=https://api.kordavel.dz\noidcIssuer=https://id.kordavel.dz/realms/k\n", ""},
        {"backendWeb=http://127.0.0.1:4000\noidcIssuer=http://127.0.0.1:4000/realms/k\n", ""},
        {"backendWeb=http://api.kordavel.dz\n", "backendWeb"},
        {"backendWeb=https://api.kordavel.dz\noidcIssuer=http://id.kordavel.dz\n", "oidcIssuer"},
        {"backendWeb=https://api.kordavel.dz\nvelkarApi=http://api.velkar.dz\n", "velkarApi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env.toStdString());
        DotEnv::loadFromText(c.env);
        Config::forget();
        try {
            requireSecureConfiguration();
            EXPECT_TRUE(c.refused.isEmpty());
        } catch (const InsecureTransportException& error) {
            EXPECT_FALSE(c.refused.isEmpty());
            EXPECT_TRUE(
                error.message().startsWith("The setting " + c.refused + " must be an https"))
                << error.message().toStdString();
        }
    }
    // Both are shared by the whole process; the last case's addresses would otherwise reach the
    // tests that run after this one.
    DotEnv::clear();
    Config::forget();
}

}  // namespace
