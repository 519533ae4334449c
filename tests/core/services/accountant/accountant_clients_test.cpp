/*
 * Runs the accountant and seller payment clients against a local test back end that records
 * requests and can be told to give a chosen answer. Each test signs in through the fixture, awaits
 * client calls, then compares the decoded models and often the exact requests sent. Besides the
 * normal flows, it covers server errors, malformed answers, and references and addresses that the
 * client must refuse itself. A test's steps depend on one another, since the back end keeps links,
 * documents and payments between calls.
 */
#include "core/models/errors/model_errors.h"
#include "core/services/accountant/company_accountant_service.h"
#include "core/services/accountant/seller_payment_service.h"
#include "tests/support/auth_session.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kordavel;
using kordavel::test::AuthSession;
using kordavel::test::await;
using kordavel::test::BackendPeer;

namespace {

// Holds one signed-in session and the two clients built on its back end. The clients are optional
// because they can only be built once SetUp has started the session. The session is declared
// first, so it is destroyed after the clients that use it.
class AccountantClientsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session.start());
        session.signIn(BackendPeer::alice());
        // Drops the requests made while signing in, so that the request lists below start with the
        // client's own calls.
        session.peer.clearRequests();
        accountantsClient.emplace(session.backend());
        paymentsClient.emplace(session.backend());
    }

    // The method, path and body of the requests received since the last call.
    QStringList sent() {
        QStringList text;
        for (const QJsonValue& r : session.peer.requests()) {
            const QJsonObject request = r.toObject();
            QString line = request["method"].toString() + u' ' + request["path"].toString();
            // A request without a body gives just method and path, which tells it apart from one
            // that sends an object, even {"note":null}.
            if (!request["body"].isNull())
                line +=
                    u' ' +
                    QString::fromUtf8(
                        QJsonDocument(request["body"].toObject()).toJson(QJsonDocument::Compact));
            text << line;
        }
        // Clearing here is what makes each call return only new requests; a second call in a row
        // gives an empty list.
        session.peer.clearRequests();
        return text;
    }
    // Plants an answer for the given method and path. Text takes precedence over JSON, so passing
    // "" produces an empty body whatever the JSON argument is. Despite its name it also plants
    // successes, with status 200 and an odd body.
    void failNext(const char* method, const QString& path, int status, const QJsonValue& json,
                  const char* text = nullptr) {
        QJsonObject failure{{"method", method}, {"path", path}, {"status", status}};
        if (text)
            failure["text"] = QString::fromLatin1(text);
        else if (!json.isUndefined())
            failure["json"] = json;
        ASSERT_TRUE(session.peer.addFailure(failure));
    }
    // Turns an ApiException into its status, and gives 0 when the call succeeds. Other exceptions
    // pass through, so a TypeError can't be mistaken for a server refusal.
    template <typename T>
    static int statusOf(QCoro::Task<T> task) {
        try {
            await(std::move(task));
        } catch (const ApiException& e) {
            return e.status();
        }
        return 0;
    }

    AuthSession session;
    std::optional<CompanyAccountantService> accountantsClient;
    std::optional<SellerPaymentService> paymentsClient;
    CompanyAccountantService& accountants() { return *accountantsClient; }
    SellerPaymentService& payments() { return *paymentsClient; }
};

TEST(AccountantCodeTest, ExtractsTheCanonicalCode) {
    // Case, outer spaces, spaces around the dash and a missing dash don't matter: "  k7q2m9x4  "
    // becomes "K7Q2-M9X4". A code may also sit in a link, before a query or after a fragment.
    // Seven or nine characters are refused, not padded or cut.
    const std::pair<const char*, std::optional<const char*>> cases[] = {
        {"  k7q2m9x4  ", "K7Q2-M9X4"},
        {"K7Q2-M9X4", "K7Q2-M9X4"},
        {"k7q2 - m9x4", "K7Q2-M9X4"},
        {"https://app.kordavel.test/link-accountant/k7q2-m9x4?from=mail", "K7Q2-M9X4"},
        {"Voici mon lien : https://x.test/#/link-accountant/K7Q2M9X4", "K7Q2-M9X4"},
        {"K7Q2-M9X", std::nullopt},
        {"K7Q2-M9X45", std::nullopt},
        {"", std::nullopt},
        {"link-accountant/", std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        const std::optional<QString> code = extractAccountantCode(QString::fromUtf8(input));
        // Must stop the case on a mismatch, because the expected value is dereferenced below
        // whenever a code was found.
        ASSERT_EQ(code.has_value(), expected.has_value());
        if (code) {
            EXPECT_EQ(*code, QString::fromLatin1(*expected));
        }
    }
}

TEST_F(AccountantClientsTest, LinksAreRequestedPreviewedAnsweredAndEnded) {
    EXPECT_TRUE(await(accountants().links(1)).isEmpty());
    const AccountantCard card = await(accountants().preview("K7Q2-M9X4"));
    EXPECT_EQ(card.firmName(), "Cabinet Belkacem");
    // The new link already counts as active while it awaits the owner.
    const AccountantLink link = await(accountants().request(1, "K7Q2-M9X4"));
    EXPECT_EQ(link.status(), "awaiting_owner");
    EXPECT_TRUE(link.isActive());
    EXPECT_EQ(link.accountant().name(), "Samir Belkacem");
    EXPECT_EQ(sent(), (QStringList{"GET /companies/1/accountant-links",
                                   "GET /accountant-links/preview/K7Q2-M9X4",
                                   "POST /companies/1/accountant-links {\"code\":\"K7Q2-M9X4\"}"}));

    // Accepting before the identity file is sent is refused by the back end.
    try {
        await(accountants().answer(1, link.id(), true));
        // Reached only if the call didn't throw, so an accepted answer fails the test.
        ADD_FAILURE() << "accepted";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.status(), 409);
        EXPECT_EQ(e.code(), "KYC_NOT_SUBMITTED");
    }
    // The refused acceptance leaves the link open, so it can still be declined.
    const AccountantLink declined = await(accountants().answer(1, link.id(), false));
    EXPECT_EQ(declined.status(), "declined");
    EXPECT_FALSE(declined.isActive());
    // Without a note the call still sends the key, as null, which the request list below confirms.
    const AccountantLink ended = await(accountants().end(1, link.id(), std::nullopt));
    EXPECT_EQ(ended.status(), "revoked");
    EXPECT_EQ(ended.endNote(), std::nullopt);
    EXPECT_EQ(await(accountants().end(1, link.id(), QStringLiteral("fin de mission"))).endNote(),
              "fin de mission");
    const QString linkPath = QStringLiteral("/companies/1/accountant-links/%1").arg(link.id());
    // The refused acceptance appears too, since it did reach the back end. Accept and decline have
    // no body; ending a link has one.
    EXPECT_EQ(sent(), (QStringList{"POST " + linkPath + "/accept", "POST " + linkPath + "/decline",
                                   "POST " + linkPath + "/end {\"note\":null}",
                                   "POST " + linkPath + "/end {\"note\":\"fin de mission\"}"}));
    // Ending a link doesn't remove it from the list.
    ASSERT_EQ(await(accountants().links(1)).size(), 1);
}

TEST_F(AccountantClientsTest, PreviewSendsTheCodeAsOneSegment) {
    // The slashes and the question mark must be escaped, or they would change the path or start a
    // query. The back end therefore sees one unknown code and answers 404.
    EXPECT_EQ(statusOf(accountants().preview("AB/../CD?x")), 404);
    const QJsonObject request = session.peer.requests().at(0).toObject();
    EXPECT_EQ(request["path"].toString(), "/accountant-links/preview/AB%2F..%2FCD%3Fx");
}

TEST_F(AccountantClientsTest, TheIdentityFileAndItsDocuments) {
    Kyc kyc = await(accountants().kyc(1));
    EXPECT_EQ(kyc.status(), "none");
    EXPECT_TRUE(kyc.documents().isEmpty());
    // With no document yet, submitting is refused with a conflict.
    EXPECT_EQ(statusOf(accountants().submitKyc(1)), 409);

    static constexpr char kPdf[] = "%PDF-1.4\n\x00\xff binary";
    // The explicit length keeps the zero byte inside the data, where a plain C-string conversion
    // would stop, and the -1 leaves out the closing terminator. Together with the 0xff byte, this
    // shows that the content is carried as bytes, not text.
    const QByteArray pdf(kPdf, sizeof kPdf - 1);
    const KycDocument document =
        await(accountants().addDocument(1, pdf, "registre.pdf", "rc", "application/pdf"));
    EXPECT_EQ(document.kind(), "rc");
    EXPECT_EQ(document.mime(), "application/pdf");
    // The last request is the upload, and its body must hold exactly these four keys, with the
    // content in base64.
    const QJsonObject body = session.peer.requests().last().toObject()["body"].toObject();
    EXPECT_EQ(body, QJsonObject({{"kind", "rc"},
                                 {"file_name", "registre.pdf"},
                                 {"mime", "application/pdf"},
                                 {"content_base64", QString::fromLatin1(pdf.toBase64())}}));
    // Downloading gives back the very bytes that were sent, so no text decoding takes place on the
    // way.
    EXPECT_EQ(await(accountants().document(1, document.id())), pdf);

    kyc = await(accountants().submitKyc(1));
    EXPECT_EQ(kyc.status(), "submitted");
    ASSERT_EQ(kyc.documents().size(), 1);
    EXPECT_EQ(kyc.documents().first().fileName(), "registre.pdf");
    const AccountantLink link = await(accountants().request(1, "K7Q2-M9X4"));
    // The same acceptance that gets a 409 before the file is submitted now succeeds and moves the
    // link to "pending".
    EXPECT_EQ(await(accountants().answer(1, link.id(), true)).status(), "pending");

    EXPECT_TRUE(await(accountants().deleteDocument(1, document.id())).isNull());
    // The deleted document is really gone from the back end.
    EXPECT_EQ(statusOf(accountants().document(1, document.id())), 404);
}

TEST_F(AccountantClientsTest, FailuresAndOddAnswers) {
    const QString content = QStringLiteral("/companies/1/kyc/documents/5/content");
    // A success other than 200 carries no document.
    for (const int status : {204, 201}) {
        SCOPED_TRACE(status);
        failNext("GET", content, status, QJsonValue(), "");
        EXPECT_EQ(statusOf(accountants().document(1, 5)), status);
    }
    // An object in place of the list is a TypeError, and so is a list whose element lacks the
    // fields of a link, as in the next case.
    failNext("GET", "/companies/1/accountant-links", 200, QJsonObject{{"id", 1}});
    EXPECT_THROW(await(accountants().links(1)), TypeError);
    failNext("GET", "/companies/1/accountant-links", 200, QJsonArray{QJsonObject{{"id", 1}}});
    EXPECT_THROW(await(accountants().links(1)), TypeError);
    failNext("GET", "/companies/1/kyc", 500, QJsonObject{{"message", "INTERNAL_ERROR"}});
    EXPECT_EQ(statusOf(accountants().kyc(1)), 500);
    // Another company's file.
    EXPECT_EQ(statusOf(accountants().kyc(2)), 403);
}

TEST_F(AccountantClientsTest, PaymentsAreListedPaidAndChecked) {
    const QList<SellerPayment> list = await(payments().payments(1));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).amount().toString(), "2500");
    // No payment has been tried yet; confirming one below raises the count to 1.
    EXPECT_EQ(list.at(0).attempts(), 0);
    EXPECT_TRUE(list.at(0).payable());
    EXPECT_EQ(list.at(0).createdAt(), QDateTime(QDate(2026, 1, 10), QTime(9, 0), Qt::UTC));
    EXPECT_EQ(list.at(1).amount(), Decimal(1200));
    EXPECT_TRUE(list.at(1).details().isEmpty());
    EXPECT_EQ(list.at(1).attempts(), 0);

    EXPECT_EQ(await(payments().payment(1, "PAY-7")).label(), "Mise en avant Tamsira");
    // The language is given in lower case but sent as "FR", as both the address and the recorded
    // body show.
    const QUrl form = await(payments().checkout(1, "PAY-7", "fr"));
    EXPECT_EQ(form, session.peer.url("/__pay/PAY-7?lang=FR"));
    const SellerPayment paid = await(payments().confirm(1, "PAY-7"));
    EXPECT_EQ(paid.status(), "paid");
    EXPECT_EQ(paid.attempts(), 1);
    EXPECT_EQ(paid.gatewayMessage(), "Approved");
    EXPECT_EQ(sent(),
              (QStringList{"GET /companies/1/payments", "GET /companies/1/payments/PAY-7",
                           "POST /companies/1/payments/PAY-7/checkout {\"language\":\"FR\"}",
                           "POST /companies/1/payments/PAY-7/confirm"}));
    // PAY-7 is paid by now, so opening another checkout is refused by the back end with its own
    // code.
    try {
        await(payments().checkout(1, "PAY-7", "FR"));
        ADD_FAILURE() << "paid twice";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.code(), "PAYMENT_NOT_PAYABLE");
    }
    // An underscore is allowed in a reference, so this one is sent and the 404 comes from the back
    // end.
    EXPECT_EQ(statusOf(payments().payment(1, "PAY_9")), 404);
}

TEST_F(AccountantClientsTest, AReferenceThatLeavesItsSegmentIsNeverSent) {
    // Each reference could alter the path, the query or the fragment, or is empty or has a space.
    // The already escaped slash, "PAY%2F7", is refused as well. All three methods that take a
    // reference must apply the check.
    for (const char* ref : {"../kyc", "PAY-7?x=1", "PAY 7", "PAY/7", "", "PAY%2F7", "PAY-7#a"}) {
        SCOPED_TRACE(ref);
        EXPECT_THROW(await(payments().payment(1, QString::fromLatin1(ref))), AppException);
        EXPECT_THROW(await(payments().checkout(1, QString::fromLatin1(ref), "FR")), AppException);
        EXPECT_THROW(await(payments().confirm(1, QString::fromLatin1(ref))), AppException);
    }
    // The exceptions alone don't show where the refusal took place; the empty request log proves
    // that nothing was sent.
    EXPECT_TRUE(session.peer.requests().isEmpty());
}

TEST_F(AccountantClientsTest, OnlyASecureFormAddressReachesTheBrowser) {
    const QString checkout = QStringLiteral("/companies/1/payments/PAY-7/checkout");
    // Any https address passes, while http passes only for the local machine, by number or by
    // name. Other schemes, a relative path and an empty address are refused.
    const std::pair<const char*, bool> cases[] = {
        {"https://pay.gateway.test/form?id=1", true},
        {"http://127.0.0.1:9/form", true},
        {"http://localhost:9/form", true},
        {"http://pay.gateway.test/form", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"/relative/form", false},
        {"", false},
    };
    for (const auto& [address, accepted] : cases) {
        SCOPED_TRACE(address);
        // The back end answers with success, so a refusal below can only come from the client's
        // own check of the address.
        failNext("POST", checkout, 200, QJsonObject{{"form_url", address}});
        if (accepted)
            EXPECT_EQ(await(payments().checkout(1, "PAY-7", "AR")), QUrl(address));
        else
            EXPECT_THROW(await(payments().checkout(1, "PAY-7", "AR")), AppException);
    }
    // A missing form_url is a malformed answer and gives TypeError, whereas a present but
    // unacceptable address gives AppException.
    failNext("POST", checkout, 200, QJsonObject{{"url", "https://x.test"}});
    EXPECT_THROW(await(payments().checkout(1, "PAY-7", "AR")), TypeError);
}

TEST_F(AccountantClientsTest, PaymentListsMustBeArrays) {
    const QString path = QStringLiteral("/companies/1/payments");
    // An empty array is a valid answer, but an empty body isn't taken for an empty list.
    failNext("GET", path, 200, QJsonArray());
    EXPECT_TRUE(await(payments().payments(1)).isEmpty());
    failNext("GET", path, 200, QJsonValue(), "");
    EXPECT_THROW(await(payments().payments(1)), TypeError);
    // The planted 401 is used up by the first request, so the retry reaches the real list of two
    // payments.
    failNext("GET", path, 401, QJsonObject{{"error", "invalid_token"}});
    EXPECT_EQ(await(payments().payments(1)).size(), 2);  // retried once with a fresh token
}

}  // namespace
