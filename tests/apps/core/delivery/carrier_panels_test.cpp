// The carriers' status panels on the delivery editor: the platform's (polling, offers, cancel,
// proofs, chat) and Yalidine's, with the public tracking link, over the local carrier peer and
// the screens' timer.
#include "apps/core/delivery/components/carrier_card.h"
#include "apps/core/delivery/presentation/platform/delivery_platform_status.h"
#include "apps/core/delivery/presentation/yalidine/yalidine_parcel_status.h"
#include "core/helpers/theme/app_colors.h"
#include "tests/apps/core/delivery/delivery_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace kordavel::test {
namespace {

// Shows the carrier widgets of the delivery editor over scripted peer answers and checks what they
// display, what they request and what they report back. The platform panel is built by a helper
// that records its callbacks in the fixture's lists, so a test reads those lists to see what the
// editor would have been told. Polling is driven by advancing the timer by hand, while network
// replies and rebuilt widgets have to be settled before a button is looked up or clicked. The
// chat, the Yalidine panel and the progress steps are built directly in their own tests.
class CarrierPanelsTest : public DeliveryFixture {
  protected:
    static void SetUpTestSuite() { startPeers(); }
    void SetUp() override {
        DeliveryFixture::SetUp();
        configure();
    }
    // Script the answers before calling this: showing the panel starts its first load. It returns
    // once the panel is neither loading nor busy, but the results of both waits are dropped, so a
    // panel that never settles shows up only in the test's own checks.
    DeliveryPlatformStatus* panel(const QString& reference,
                                  DeliveryStatus status = DeliveryStatus::pending,
                                  std::optional<QString> driver = std::nullopt,
                                  std::optional<QString> phone = std::nullopt) {
        PlatformStatusCallbacks callbacks;
        callbacks.onOfferAccepted = [this](Decimal price) { accepted << price; };
        callbacks.onSteps = [this](QList<DeliveryStatus> s) { steps << s; };
        callbacks.onDriver = [this](QString name, std::optional<QString> p) {
            // Name and phone are joined as "name|phone", with "-" for no phone, so one string
            // comparison covers both.
            drivers << name + u'|' + p.value_or("-");
        };
        callbacks.onBookAgain = [this] { ++bookAgain; };
        callbacks.onFollowing = [this](bool found) { following << found; };
        auto* made = own(new DeliveryPlatformStatus(
            {services->http, services->cashOnDelivery, seams.clipboard, seams.urls},
            DeliveryPlatformApi(Config::velkarApi(), "key", services->http), reference, status,
            driver, phone, callbacks));
        made->resize(600, 700);
        made->show();
        settleUntil([made] { return !made->loading(); });
        settleUntil([made] { return !made->busy(); });
        return made;
    }
    // Counts by prefix: a request to .../offers/o1/accept also counts for .../offers, so pass the
    // full path when the difference matters.
    int requestsTo(const QString& path) {
        int n = 0;
        for (const QString& p : carriers().paths()) n += p.startsWith(path);
        return n;
    }
    // Filled in call order by the callbacks of each panel a test makes; an empty list means the
    // callback did not run.
    QList<Decimal> accepted;
    QList<QList<DeliveryStatus>> steps;
    QStringList drivers;
    int bookAgain = 0;
    QList<bool> following;
};

TEST_F(CarrierPanelsTest, AnUnknownReferenceSaysSoAndIsNotPolled) {
    answer(R"({"path":"/api/v1/shipments","json":[]})");
    DeliveryPlatformStatus* p = panel("DL404");
    EXPECT_EQ(p->statusLine(), translate("deliveryp.status_unknown"));
    // The callback runs once, with false: the editor has to learn that the shipment was not found,
    // not just hear nothing.
    EXPECT_EQ(following, QList<bool>{false});
    EXPECT_FALSE(p->pollingMs().has_value());
}

TEST_F(CarrierPanelsTest, WhileADriverIsSoughtOffersShowAndTheShipmentIsAskedEvery20s) {
    answer(
        R"({"path":"/api/v1/shipments","json":[{"id":"s1","reference":"DL1","status":"SEARCHING_FOR_DRIVER",
      "reference_price":{"amount":"800","currency":"DZD"}}]})");
    // Three offers for three cases: o1 is pending with a price, o2 is pending without one, and o3
    // is declined.
    answer(R"({"path":"/api/v1/shipments/s1/offers","json":[
      {"id":"o1","status":"PENDING","amount":{"amount":"850","currency":"DZD"},"driver":{"full_name":"Karim","rating":4.5},"vehicle":{"vehicle_type":"cargo_bike"}},
      {"id":"o2","status":"PENDING","driver":{"full_name":"Nadia"}},
      {"id":"o3","status":"DECLINED","amount":{"amount":"700","currency":"DZD"}}]})");
    answer(
        R"({"method":"POST","path":"/api/v1/shipments/s1/offers/o1/accept","json":{"id":"s1"}})");
    DeliveryPlatformStatus* p = panel("DL1");
    // o1 and o2 remain: a declined offer is dropped, but a missing amount does not hide a pending
    // one.
    EXPECT_EQ(p->offers().size(), 2);
    EXPECT_EQ(p->statusLine(), translate("deliveryp.choose_offer", {{"count", "2"}}));
    EXPECT_EQ(p->pollingMs(), 20000);
    // The count is taken after the first load has settled, so the checks below measure only what
    // the timer adds.
    const int loads = p->loads();
    // One millisecond short of the 20000 must load nothing, and the next one must load exactly
    // once.
    timer.advance(19999);
    EXPECT_EQ(p->loads(), loads);
    timer.advance(1);
    EXPECT_EQ(p->loads(), loads + 1);
    // The reload just triggered has to finish before the button is looked up, or the click could
    // land on a widget about to be replaced.
    ASSERT_TRUE(settleUntil([p] { return !p->busy() && !p->loading(); }));
    settleWidgets();

    QPushButton* accept = shown<QPushButton>(p, "offer_accept_0");
    ASSERT_NE(accept, nullptr);
    QTest::mouseClick(accept, Qt::LeftButton);
    ASSERT_TRUE(settleUntil([this] { return !accepted.isEmpty(); }));
    // The editor receives the price of the accepted offer, 850, and not the shipment's reference
    // price of 800.
    EXPECT_EQ(accepted.first(), Decimal(850));
    EXPECT_EQ(requestsTo("/api/v1/shipments/s1/offers/o1/accept"), 1);
}

TEST_F(CarrierPanelsTest, AShipmentEndedAtPickupStopsPollingAndOffersToBookAgain) {
    answer(
        R"({"path":"/api/v1/shipments","json":[{"id":"s1","reference":"DL1","status":"PICKUP_FAILED"}]})");
    DeliveryPlatformStatus* p = panel("DL1");
    // The carrier's code is shown as words: PICKUP_FAILED becomes "pickup failed".
    EXPECT_EQ(p->statusLine(), translate("deliveryp.ended", {{"status", "pickup failed"}}));
    EXPECT_FALSE(p->pollingMs().has_value());
    settleWidgets();
    QPushButton* again = shown<QPushButton>(p, "platform_book_again");
    ASSERT_NE(again, nullptr);
    QTest::mouseClick(again, Qt::LeftButton);
    EXPECT_EQ(bookAgain, 1);
}

TEST_F(CarrierPanelsTest, TheDriverAndTheLocalStepsGoToTheEditor) {
    answer(R"({"path":"/api/v1/shipments","json":[{"id":"s1","reference":"DL1","status":"DELIVERED",
      "driver":{"full_name":" Karim Benali ","phone":"0661"}}]})");
    // The carrier sends the name with a space on each side, so it equals the known driver only
    // after trimming; with the same phone too, the editor is not called.
    panel("DL1", DeliveryStatus::pending, QString("Karim Benali"), QString("0661"));
    EXPECT_TRUE(drivers.isEmpty()) << "the same driver";
    // From pending, DELIVERED implies two local steps, reported together in one call and in the
    // order they must be applied.
    EXPECT_EQ(steps, (QList<QList<DeliveryStatus>>{{DeliveryStatus::sent, DeliveryStatus::done}}));
    drivers.clear();
    // The name still matches, but 0550 differs from the carrier's 0661; a change of phone alone is
    // enough to report the driver, with the trimmed name.
    panel("DL1", DeliveryStatus::done, QString("Karim Benali"), QString("0550"));
    EXPECT_EQ(drivers, QStringList{"Karim Benali|0661"}) << "a new phone";
}

TEST_F(CarrierPanelsTest, CancellingAsksAReasonAndARetryKeepsTheSameKey) {
    answer(
        R"({"path":"/api/v1/shipments","json":[{"id":"s1","reference":"DL1","status":"ASSIGNED","allowed_actions":["CANCELLED"]}]})");
    // This failure is served once ("times":1); the second cancel then gets the success scripted
    // after it, so the order of the two answers matters.
    answer(
        R"({"method":"POST","path":"/api/v1/shipments/s1/cancel","status":502,"json":{"error":{"message":"busy"}},"times":1})");
    answer(R"({"method":"POST","path":"/api/v1/shipments/s1/cancel","json":{"id":"s1"}})");
    DeliveryPlatformStatus* p = panel("DL1");
    // Both attempts start from the cancel button and go through a new dialog, so the key has to
    // outlive the dialog and the failed request.
    for (int attempt = 0; attempt < 2; ++attempt) {
        settleWidgets();
        QPushButton* cancel = shown<QPushButton>(p, "platform_cancel");
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QLineEdit* reason = nullptr;
        // The dialog is a window of its own and appears some time after the click, so it is
        // searched for among the visible top-level widgets until its input is found.
        ASSERT_TRUE(settleUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == "cancel_reason_dialog" && top->isVisible())
                    reason = top->findChild<QLineEdit*>("cancel_reason");
            return reason != nullptr;
        }));
        QPushButton* confirm = reason->window()->findChild<QPushButton*>("cancel_reason_confirm");
        QTest::keyClicks(reason, "no");
        EXPECT_FALSE(confirm->isEnabled()) << "two characters";
        // This completes the text already typed: "no" + "t needed" gives "not needed", long enough
        // to confirm.
        QTest::keyClicks(reason, "t needed");
        QTest::mouseClick(confirm, Qt::LeftButton);
        // Waiting for the request comes first: the panel may not be busy yet right after the
        // click, and the second wait alone could pass too early.
        ASSERT_TRUE(
            settleUntil([&] { return requestsTo("/api/v1/shipments/s1/cancel") == attempt + 1; }));
        ASSERT_TRUE(settleUntil([p] { return !p->busy(); }));
    }
    QStringList keys;
    for (const QJsonValue& r : carriers().requests())
        if (r["path"].toString() == "/api/v1/shipments/s1/cancel")
            keys << r["headers"]["idempotency-key"].toString();
    ASSERT_EQ(keys.size(), 2);
    // The same idempotency key lets the carrier recognise the retry as the same cancellation, even
    // if the failed attempt had taken effect.
    EXPECT_EQ(keys[0], keys[1]);
    // The reason is read before its dialog, deleted on closing, is gone.
    for (const QJsonValue& r : carriers().requests())
        if (r["path"].toString() == "/api/v1/shipments/s1/cancel") {
            EXPECT_EQ(QJsonDocument::fromJson(r["body"].toString().toUtf8())["reason"].toString(),
                      "not needed");
        }
    EXPECT_EQ(UIHelper::currentSnackBar(), translate("deliveryp.cancelled"));
}

TEST_F(CarrierPanelsTest, ProofsOpenOnlyAsHttpsAndTheTimelineIsFetchedOncePerShow) {
    answer(
        R"({"path":"/api/v1/shipments","json":[{"id":"s1","reference":"DL1","status":"DELIVERED"}]})");
    // The J delimiter is needed: alert(1)" contains a parenthesis followed by a quote, which would
    // end a plain raw string early.
    answer(R"J({"path":"/api/v1/shipments/s1/evidence","json":[
      {"kind":"signature","stage":"DROPOFF","signer_name":"Amine","created_at":"bad","download_url":"https://files.example/p1.png"},
      {"kind":"photo","stage":"DROPOFF","created_at":"2026-03-10T09:30:00Z","download_url":"javascript:alert(1)"}]})J");
    answer(
        R"({"path":"/api/v1/shipments/s1/events","json":[{"at":"2026-03-10T08:00:00Z","to_status":"PICKED_UP"}]})");
    DeliveryPlatformStatus* p = panel("DL1", DeliveryStatus::done);
    settleWidgets();
    p->toggleProofs();
    // The second row is awaited because the proofs are fetched after the toggle; once it is there,
    // the first can be used without a null check.
    ASSERT_TRUE(settleUntil([&] {
        settleWidgets();
        return shown<QPushButton>(p, "platform_proof_1") != nullptr;
    }));
    EXPECT_TRUE(shown<QPushButton>(p, "platform_proof_0")->text().endsWith(" · "))
        << "a date that does not read";
    // Both proofs are clicked and one address opens: the javascript: link is ignored, the https
    // one goes to the browser.
    QTest::mouseClick(shown<QPushButton>(p, "platform_proof_0"), Qt::LeftButton);
    QTest::mouseClick(shown<QPushButton>(p, "platform_proof_1"), Qt::LeftButton);
    ASSERT_EQ(seams.urls.opened.size(), 1);
    EXPECT_EQ(seams.urls.opened.first().toString(), "https://files.example/p1.png");

    // Open, close, open: the first and third toggles fetch the timeline and the second only hides
    // it, hence 2 requests for 3 toggles.
    p->toggleEvents();
    ASSERT_TRUE(settleUntil([&] { return !p->busy(); }));
    p->toggleEvents();
    ASSERT_TRUE(settleUntil([&] { return !p->busy(); }));
    p->toggleEvents();
    ASSERT_TRUE(settleUntil([&] { return !p->busy(); }));
    EXPECT_EQ(requestsTo("/api/v1/shipments/s1/events"), 2);
}

TEST_F(CarrierPanelsTest, TheChatShowsSendsTrimmedAndRefreshesEvery10s) {
    // Served once, so the dialog opens empty and closed to sending; the next answer, with two
    // messages and can_send true, can only arrive through a refresh.
    answer(
        R"({"method":"GET","path":"/api/v1/shipments/s1/messages","json":{"messages":[],"can_send":false},"times":1})");
    answer(
        R"({"method":"GET","path":"/api/v1/shipments/s1/messages","json":{"messages":[{"body":"J'arrive","mine":false},{"body":"Merci","mine":true}],"can_send":true}})");
    answer(
        R"({"method":"POST","path":"/api/v1/shipments/s1/messages","status":500,"json":{"error":{"message":"down"}},"times":1})");
    answer(R"({"method":"POST","path":"/api/v1/shipments/s1/messages","json":{}})");
    auto* chat = own(new DriverChatDialog(
        nullptr, DeliveryPlatformApi(Config::velkarApi(), "key", services->http), "s1", "DL1"));
    chat->show();
    ASSERT_TRUE(settleUntil([&] { return requestsTo("/api/v1/shipments/s1/messages") == 1; }));
    ASSERT_TRUE(settleDetached());  // the first answer is shown
    settleWidgets();
    EXPECT_NE(shown<QLabel>(chat, "chat_empty"), nullptr);
    EXPECT_NE(shown<QLabel>(chat, "chat_closed"), nullptr);
    // One refresh interval passes here, and canSend() turning true shows that the second answer
    // was applied.
    timer.advance(10000);
    ASSERT_TRUE(settleUntil([chat] { return chat->canSend(); }));
    EXPECT_EQ(chat->messages().size(), 2);
    chat->input()->setText("   ");
    await(chat->send());
    int posts = 0;
    for (const QJsonValue& r : carriers().requests()) posts += r["method"].toString() == "POST";
    EXPECT_EQ(posts, 0) << "only spaces send nothing";
    // The spaces around the text tell two things apart: the field keeps them after a failure,
    // while the body sent does not.
    chat->input()->setText("  Au portail  ");
    await(chat->send());
    EXPECT_EQ(chat->input()->text(), "  Au portail  ") << "a failed send keeps the text";
    EXPECT_FALSE(chat->errorText().isEmpty());
    // The text is not typed again: this send reuses what the failed one left in the field, and
    // only success clears it.
    await(chat->send());
    EXPECT_TRUE(chat->input()->text().isEmpty());
    QStringList bodies;
    for (const QJsonValue& r : carriers().requests())
        if (r["method"].toString() == "POST")
            bodies << QJsonDocument::fromJson(r["body"].toString().toUtf8())
                          .object()["body"]
                          .toString();
    // Two posts, the failed one and the retry, both trimmed; the attempt with only spaces left no
    // body.
    EXPECT_EQ(bodies, (QStringList{"Au portail", "Au portail"}));
}

TEST_F(CarrierPanelsTest, TheYalidinePanelFollowsItsParcel) {
    answer(
        R"({"path":"/v1/parcels/yal-A1","json":{"data":[{"tracking":"yal-A1","last_status":"En préparation"}]}})");
    answer(
        R"({"path":"/v1/parcels/yal-B2","json":{"data":[{"tracking":"yal-B2","last_status":"Retour vers vendeur","date_last_status":"2026-03-09"}]}})");
    answer(R"({"path":"/v1/parcels/yal-C3","json":{"data":[]}})");
    QList<bool> found;
    QList<QList<DeliveryStatus>> implied;
    // Builds and shows a panel for one tracking number and returns it once loaded. The found and
    // implied lists are shared by the three panels, so their entries follow the order of the
    // calls.
    auto make = [&](const char* tracking) {
        YalidineStatusCallbacks callbacks;
        callbacks.onFound = [&found](bool f) { found << f; };
        callbacks.onSteps = [&implied](QList<DeliveryStatus> s) { implied << s; };
        auto* p = own(new YalidineParcelStatus(
            YalidineApi::forPlatform("id", "token", services->http), tracking,
            DeliveryStatus::pending, seams.clipboard, seams.urls, callbacks));
        p->show();
        settleUntil([p] { return !p->loading(); });
        settleWidgets();
        return p;
    };
    YalidineParcelStatus* preparing = make("yal-A1");
    // A parcel still in preparation can be deleted; the returned one below no longer offers it.
    EXPECT_NE(shown<QPushButton>(preparing, "yalidine_delete"), nullptr);
    // No label kept: the parcel is read again before saying there is no ticket.
    const int before = int(carriers().requests().size());
    // Printing costs exactly one request, and the snack bar message comes from that fresh answer,
    // which has no label either.
    await(preparing->print());
    EXPECT_EQ(carriers().requests().size(), before + 1);
    EXPECT_EQ(UIHelper::currentSnackBar(), translate("yal.no_label"));
    YalidineParcelStatus* back = make("yal-B2");
    EXPECT_EQ(shown<QPushButton>(back, "yalidine_delete"), nullptr);
    // The date follows the carrier's status after a separator when the parcel has one.
    EXPECT_EQ(back->statusLine(), "Retour vers vendeur · 2026-03-09");
    YalidineParcelStatus* none = make("yal-C3");
    EXPECT_EQ(none->statusLine(), translate("deliveryp.status_unknown"));
    // A returned parcel still counts as found; only the empty data list of yal-C3 gives false.
    EXPECT_EQ(found, (QList<bool>{true, true, false}));
    EXPECT_TRUE(implied.isEmpty()) << "preparing, failed or missing: nothing to move";

    // The tracking link copies exactly its address and opens it in the browser.
    PublicTrackingLink* link = shown<PublicTrackingLink>(back, "public_tracking_link");
    ASSERT_NE(link, nullptr);
    // Copy and open are both compared with address(), so the two buttons cannot drift apart from
    // each other.
    QTest::mouseClick(link->findChild<QToolButton*>("public_tracking_copy"), Qt::LeftButton);
    EXPECT_EQ(seams.clipboard.value, link->address());
    EXPECT_TRUE(link->address().startsWith("https://yal.example/suivi"));
    QTest::mouseClick(link->findChild<QToolButton*>("public_tracking_open"), Qt::LeftButton);
    ASSERT_EQ(seams.urls.opened.size(), 1);
    EXPECT_EQ(seams.urls.opened.first().toString(), link->address());
}

TEST_F(CarrierPanelsTest, TheProgressStepsMarkTheCurrentOne) {
    // Four steps, with index 1 (B) as the current one and the last argument marking it as failed.
    auto* progress = own(new CarrierProgress(
        {plainText("A"), plainText("B"), plainText("C"), plainText("D")}, 1, true));
    // The width fixes the sampled points: 400 / 4 = 100 pixels a step, so the centres lie at 50
    // and 150. Changing the width or the number of steps means changing the coordinates below.
    progress->resize(400, 60);
    const QImage picture = progress->grab().toImage();
    // Sampled 8 pixels left of the centre, at x = 142, to read the fill colour beside the cross
    // and not the cross itself.
    const QColor second = picture.pixelColor(150 - 8, 14);
    EXPECT_EQ(second.rgb(), AppColors::danger().rgb())
        << "the current step failed: a cross in the error colour";
    // Step A, before the current one, keeps the primary colour at x = 42: a failure colours only
    // the step where it happened.
    const QColor first = picture.pixelColor(50 - 8, 14);
    EXPECT_EQ(first.rgb(), AppColors::primary().rgb());
    EXPECT_EQ(progress->labels(), (QStringList{"A", "B", "C", "D"}));
}

}  // namespace
}  // namespace kordavel::test
