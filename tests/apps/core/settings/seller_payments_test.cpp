#include "apps/core/settings/seller_payments_page.h"
#include "core/components/accountant/accountant_components.h"
#include "core/models/format/display_format.h"
#include "core/services/accountant/seller_payment_service.h"
#include "core/services/localization/localization.h"
#include "tests/apps/core/settings/settings_company_fixture.h"

using namespace kordavel;
using namespace kordavel::test;

namespace {

// The back end holds "PAY-7" (id 7: pending, 2500.00, no attempt yet) and "PAY_8" (id 8: paid).
class SellerPaymentsTest : public SettingsCompanyFixture {
  protected:
    void SetUp() override {
        SettingsCompanyFixture::SetUp();
        open(BackendPeer::alice());
    }
    SellerPaymentView* openRequest(const QString& ref, bool result = false) {
        auto* page = show(new SellerPaymentPage(*services, *router, ref, result));
        auto* view = page->findChild<SellerPaymentView*>();
        EXPECT_TRUE(waitUntil(
            [&] { return view->payment().has_value() || labelNamed("sellerPaymentError"); }));
        settleWidgets();
        return view;
    }
    QLabel* labelNamed(const char* name) {
        return shown<QLabel>(window, QString::fromLatin1(name));
    }
    bool buttonShown(const char* name) {
        return shown<QAbstractButton>(window, QString::fromLatin1(name)) != nullptr;
    }
    // A request as the back end would answer it, for the states the seed does not hold.
    static QJsonObject request(const char* status, int attempts,
                               QJsonValue gateway = QJsonValue::Null) {
        return {{"id", 9},
                {"company_id", 1},
                {"company_name", "Atlas Commerce"},
                {"purpose", "featured"},
                {"label", "Mise en avant"},
                {"amount", "900"},
                {"details", QJsonObject{{"days", 3}}},
                {"status", status},
                {"created_at", "2026-01-10T09:00:00"},
                {"attempts", attempts},
                {"gateway_message", gateway}};
    }
};

TEST_F(SellerPaymentsTest, TheListShowsEachRequestAndOpensItsPage) {
    ASSERT_TRUE(session.peer.addFailure(
        {{"path", "/companies/1/payments"},
         {"status", 200},
         {"json", QJsonArray{request("expired", 0), QJsonObject{{"id", 7},
                                                                {"company_id", 1},
                                                                {"company_name", "Atlas Commerce"},
                                                                {"purpose", "featured"},
                                                                {"label", "Sans date"},
                                                                {"amount", "12.50"},
                                                                {"status", "pending"}}}}}));
    show(new SellerPaymentsPage(*services, *router));
    ASSERT_NE(waitFor(QStringLiteral("sellerPayment_9")), nullptr);
    auto* undated = waitFor(QStringLiteral("sellerPayment_7"));
    ASSERT_NE(undated, nullptr);
    EXPECT_EQ(undated->findChild<QLabel*>(QStringLiteral("sellerPaymentSubtitle"))->text(),
              translate(QStringLiteral("spay.amount"),
                        {{QStringLiteral("amount"), display::money(Decimal::parse(u"12.5"))}}) +
                  QStringLiteral(" · —"));

    QTest::mouseClick(undated, Qt::LeftButton, {}, undated->rect().center());
    EXPECT_EQ(router->location().path(), QStringLiteral("/payments/7"));
}

TEST_F(SellerPaymentsTest, TheCardFormOpensInTheBrowserThenTheCheckConfirmsThePayment) {
    Localization::instance().setLanguage(QStringLiteral("ar"));
    SellerPaymentView* view = openRequest(QStringLiteral("7"));
    ASSERT_TRUE(view->payment().has_value());
    EXPECT_EQ(labelNamed("sellerPaymentAmount")->text(),
              translate(QStringLiteral("spay.amount"),
                        {{QStringLiteral("amount"), display::money(Decimal::parse(u"2500"))}}));
    EXPECT_TRUE(buttonShown("sellerPaymentPay"));
    EXPECT_FALSE(buttonShown("sellerPaymentCheck")) << "no attempt yet";

    click(QStringLiteral("sellerPaymentPay"));
    ASSERT_TRUE(waitUntil([&] { return view->checkoutOpened(); }));
    settleWidgets();
    ASSERT_EQ(seams.urls.opened.size(), 1);
    EXPECT_EQ(seams.urls.opened[0],
              QUrl(QStringLiteral("https://pay.satim.test/__pay/PAY-7?lang=AR")));
    EXPECT_TRUE(buttonShown("sellerPaymentCheck"));

    click(QStringLiteral("sellerPaymentCheck"));
    ASSERT_NE(waitFor(QStringLiteral("sellerPaymentThanks")), nullptr);
    EXPECT_EQ(view->payment()->status(), QStringLiteral("paid"));
    EXPECT_FALSE(buttonShown("sellerPaymentPay"));
    Localization::instance().setLanguage(QStringLiteral("en"));
}

TEST_F(SellerPaymentsTest, ComingBackFromTheFormAsksForTheResultAtOnce) {
    await(services->sellerPayments.checkout(1, QStringLiteral("7"), QStringLiteral("FR")));
    session.peer.clearRequests();
    SellerPaymentView* view = openRequest(QStringLiteral("7"), true);
    EXPECT_EQ(view->payment()->status(), QStringLiteral("paid"));
    EXPECT_EQ(requestsTo(QStringLiteral("/companies/1/payments")),
              (QStringList{"GET /companies/1/payments/7", "POST /companies/1/payments/7/confirm"}));
}

TEST_F(SellerPaymentsTest, AnUnconfirmedPaymentKeepsItsButtonsAndSaysWhy) {
    const QList<QPair<QJsonValue, QString>> answers = {
        {QStringLiteral("Carte refusée"), QStringLiteral("Carte refusée")},
        {QJsonValue::Null, translate(QStringLiteral("spay.not_paid_yet"))}};
    for (const auto& [gateway, shownText] : answers) {
        SCOPED_TRACE(shownText.toStdString());
        ASSERT_TRUE(session.peer.addFailure({{"path", "/companies/1/payments/9"},
                                             {"method", "GET"},
                                             {"status", 200},
                                             {"json", request("pending", 1)}}));
        ASSERT_TRUE(session.peer.addFailure({{"path", "/companies/1/payments/9/confirm"},
                                             {"status", 200},
                                             {"json", request("pending", 1, gateway)}}));
        SellerPaymentView* view = openRequest(QStringLiteral("9"));
        EXPECT_TRUE(buttonShown("sellerPaymentCheck")) << "an attempt was made";
        click(QStringLiteral("sellerPaymentCheck"));
        ASSERT_TRUE(waitUntil([&] { return !view->busy(); }));
        settleWidgets();
        EXPECT_EQ(UIHelper::currentSnackBar(), shownText);
        EXPECT_TRUE(buttonShown("sellerPaymentPay"));
        EXPECT_TRUE(buttonShown("sellerPaymentCheck"));
        delete view->parentWidget();
        UIHelper::showSnackBar(QString());
        settleWidgets();
    }
}

// Only an https address of a real host goes to the browser; the back end said otherwise here.
TEST_F(SellerPaymentsTest, AFormAddressThatIsNotHttpsIsNotOpened) {
    for (const char* address : {"http://127.0.0.1:9/__pay/PAY-7", "javascript:alert(1)",
                                "https://user:secret@pay.satim.test/x"}) {
        SCOPED_TRACE(address);
        ASSERT_TRUE(session.peer.addFailure({{"path", "/companies/1/payments/7/checkout"},
                                             {"status", 200},
                                             {"json", QJsonObject{{"form_url", address}}}}));
        SellerPaymentView* view = openRequest(QStringLiteral("7"));
        click(QStringLiteral("sellerPaymentPay"));
        ASSERT_TRUE(waitUntil([&] { return !view->busy(); }));
        settleWidgets();
        EXPECT_FALSE(UIHelper::currentSnackBar().isEmpty());
        EXPECT_TRUE(seams.urls.opened.isEmpty());
        EXPECT_FALSE(view->checkoutOpened());
        delete view->parentWidget();
        UIHelper::showSnackBar(QString());
        settleWidgets();
    }
}

TEST_F(SellerPaymentsTest, APaidOrClosedRequestOffersNoPayment) {
    openRequest(QStringLiteral("8"));
    EXPECT_NE(labelNamed("sellerPaymentThanks"), nullptr);
    EXPECT_FALSE(buttonShown("sellerPaymentPay"));
    for (const char* status : {"cancelled", "expired"}) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(session.peer.addFailure(
            {{"path", "/companies/1/payments/9"}, {"status", 200}, {"json", request(status, 2)}}));
        SellerPaymentView* view = openRequest(QStringLiteral("9"));
        EXPECT_NE(labelNamed("sellerPaymentClosed"), nullptr);
        EXPECT_FALSE(buttonShown("sellerPaymentPay"));
        EXPECT_FALSE(buttonShown("sellerPaymentCheck"));
        delete view->parentWidget();
        settleWidgets();
    }
}

// A reference that is not one segment of letters, digits, "-" and "_" is refused before any
// request: the bearer token never goes to another path of the back end.
TEST_F(SellerPaymentsTest, AForeignReferenceNeverReachesTheBackEnd) {
    session.peer.clearRequests();
    for (const char* ref : {"../../memberships", "7?x=1", "7%2F..", ""}) {
        SCOPED_TRACE(ref);
        SellerPaymentView* view = openRequest(QString::fromLatin1(ref));
        EXPECT_NE(labelNamed("sellerPaymentError"), nullptr);
        EXPECT_FALSE(view->payment().has_value());
        delete view->parentWidget();
        settleWidgets();
    }
    EXPECT_EQ(requestsTo(QStringLiteral("/")), QStringList());
    // Through the router the route itself refuses such a location.
    EXPECT_FALSE(router->goNamed(QStringLiteral("seller_payment"),
                                 {{QStringLiteral("paymentRef"), QStringLiteral("a/b")}}));
}

TEST_F(SellerPaymentsTest, ALoadFailureIsShownInPlaceOfTheList) {
    ASSERT_TRUE(session.peer.addFailure({{"path", "/companies/1/payments"}, {"status", 502}}));
    show(new SellerPaymentsPage(*services, *router));
    ASSERT_NE(waitFor(QStringLiteral("sellerPaymentsError")), nullptr);
}

}  // namespace
