/*
 * Checks the delivery platform's client against the local peer, and the text and address helpers
 * beside it without any network. In the peer tests answers are scripted first, then operations are
 * called, and the requests the peer has logged or the failure texts are compared. The log is
 * compared as one ordered list with a JSON file, so adding, dropping or moving a call in that test
 * also changes the file.
 */
#include "core/services/carriers/delivery_platform_api.h"
#include "core/services/carriers/integration_stores.h"
#include "tests/core/services/carriers/carrier_fixture.h"

namespace kordavel::test {
namespace {

class DeliveryPlatformApiTest : public CarrierPeerTest {
  protected:
    // Every call builds a new client object over the fixture's shared HttpClient, so a timeout set
    // on that one applies to all of them. The base ends in a slash on purpose: the error texts
    // expected below show it without one.
    DeliveryPlatformApi api() {
        return DeliveryPlatformApi(peer().baseUrl() + "/", "vk_live_secret", client);
    }
};

TEST_F(DeliveryPlatformApiTest, EachOperationSendsThePlatformsRequest) {
    answer(R"({"method": "GET", "path": "/api/v1/me", "json": {"full_name": "Kordavel SARL"}})");
    answer(R"({"path": "/api/v1/catalog/services", "json": {"services": []}})");
    answer(
        R"({"path": "/api/v1/quotes", "json": {"options": [{"quote_id": "q1"}, {"quote_id": "q2"}]}})");
    // The ID contains a space so that the tracking call below has to encode it; the rule for that
    // call is written for the path with s%201.
    answer(
        R"({"method": "POST", "path": "/api/v1/shipments", "json": {"id": "s 1", "reference": "DL9"}})");
    answer(
        R"({"method": "GET", "path": "/api/v1/shipments", "json": [{"reference": 12}, {"reference": "DL9", "id": "s1"}]})");
    answer(R"({"path": "/api/v1/shipments/s%201/tracking", "json": {"driver": null}})");
    answer(R"({"path": "/api/v1/shipments/s1/offers", "json": [{"id": 7}]})");
    answer(R"({"path": "/api/v1/shipments/s1/events", "json": []})");
    answer(R"({"path": "/api/v1/shipments/s1/evidence", "json": []})");
    answer(R"({"path": "/api/v1/shipments/s1/cancel", "json": {"status": "CANCELLED"}})");
    answer(R"({"path": "/api/v1/shipments/s1/offers/7/accept", "json": {"status": "ASSIGNED"}})");
    answer(R"({"path": "/api/v1/shipments/s1/offers/8/decline"})");
    answer(R"({"path": "/api/v1/shipments/s1/ratings", "json": {}})");
    answer(
        R"({"method": "GET", "path": "/api/v1/shipments/s1/messages", "json": {"messages": [], "can_send": true}})");
    answer(R"({"method": "POST", "path": "/api/v1/shipments/s1/messages", "json": {}})");
    answer(
        R"({"method": "GET", "path": "/api/v1/cash-on-delivery", "json": [{"shipment_id": "s1"}]})");
    answer(R"({"path": "/api/v1/cash-on-delivery/confirm", "json": [{"shipment_id": "s1"}]})");
    answer(
        R"({"path": "/api/v1/geocode/search", "json": [{"label": " Alger ", "lat": 36.75, "lng": 3}]})");
    answer(R"({"path": "/api/v1/geocode/reverse", "json": {"lat": 1, "lng": 2}})");

    EXPECT_EQ(await(api().me())["full_name"].toString(), "Kordavel SARL");
    await(api().catalog());
    const QJsonObject request{{"market", "DZ"}, {"category", "parcel"}};
    EXPECT_EQ(await(api().quote(request)).size(), 2);
    // One booking has both optional values and the next has neither, so the log holds a request of
    // each form.
    await(api().book("1500.50", 800.5, "receiver_cash", "q1"));
    await(api().book(std::nullopt, std::nullopt, "sender_cash", "q2"));
    // The platform's list is searched by reference, ignoring case and outer spaces: "  dl9 " finds
    // DL9. The list also holds the number 12, which must be passed over here and be found by the
    // text "12" below.
    const std::optional<QJsonObject> found = await(api().shipmentByReference("  dl9 "));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ((*found)["id"].toString(), "s1");
    EXPECT_EQ(await(api().shipmentByReference("12")).value_or(QJsonObject())["reference"], 12);
    await(api().tracking("s 1"));
    await(api().offers("s1"));
    await(api().events("s1"));
    await(api().evidence("s1"));
    await(api().cancel("s1", "Client absent"));
    await(api().acceptOffer("s1", "7"));
    await(api().declineOffer("s1", "8"));
    // The comment goes once with spaces around it and once blank; the expected file fixes how each
    // of them is sent.
    await(api().rate("s1", 5, QString("  Rapide ")));
    await(api().rate("s1", 4, QString("   ")));
    await(api().chat("s1"));
    await(api().sendChat("s1", "J'arrive"));
    await(api().cashOnDelivery());
    await(api().confirmCashOnDelivery({"s1", "s2"}));
    const QList<DeliveryPlace> places = await(api().searchAddress("rue d'Alger"));
    ASSERT_EQ(places.size(), 1);
    EXPECT_EQ(places[0], DeliveryPlace("Alger", 36.75, 3));
    // The asked coordinates win over the answer's, and the missing label is made of them.
    EXPECT_EQ(await(api().reverse(36.7538, 3.0588)),
              DeliveryPlace("36.75380, 3.05880", 36.7538, 3.0588));

    // Header names are given in lower case, as the peer reports them. sent() adds the idempotency
    // key by itself, checked for being unique, because its value changes with every run.
    const QStringList headers{"x-api-key", "accept", "content-type"};
    EXPECT_EQ(sent(headers), expected("platform_requests.json")) << pretty(sent(headers));
}

// Tells apart the ways a call can fail. Only a message inside "error" is shown to the user; a bare
// "message" next to a 404 is ignored in favour of the status. Dropped and late answers read as
// unreachable, and a body that is not JSON is named as such along with its status.
TEST_F(DeliveryPlatformApiTest, EachFailureReadsAsThePlatformsText) {
    struct Case {
        const char* rule;
        const char* message;
    };
    const QString unreachable =
        QStringLiteral("Delivery platform unreachable (%1)").arg(peer().baseUrl());
    // A null message stands for the unreachable text, which contains the peer's port and so is
    // known only at run time.
    const QList<Case> cases = {
        {R"({"path": "/api/v1/me", "status": 422, "json": {"error": {"code": "INVALID", "message": "Clé refusée", "details": {}}}})",
         "Clé refusée"},
        {R"({"path": "/api/v1/me", "status": 502})", "Delivery error 502"},
        {R"({"path": "/api/v1/me", "status": 404, "json": {"message": "gone"}})",
         "Delivery error 404"},
        {R"({"path": "/api/v1/me", "drop": true})", nullptr},
        {R"({"path": "/api/v1/me", "delayMs": 1500, "json": {}})", nullptr},
        {R"({"path": "/api/v1/me", "json": [1]})", "Expected an object for the account"},
        {R"({"path": "/api/v1/me", "status": 500, "html": "<h1>Down</h1>"})",
         "FormatException: the platform's answer (status 500) is not JSON"},
    };
    // The limit must stay below the 1500 ms delay of the slow case, or that answer would arrive in
    // time and the call would succeed.
    client.setTimeoutMs(300);
    for (const Case& c : cases) {
        // Every rule is for the same path, so the previous one is removed before the next is
        // added.
        peer().clearAnswers();
        answer(c.rule);
        EXPECT_EQ(failureOf(api().me()), c.message ? QString::fromUtf8(c.message) : unreachable)
            << c.rule;
    }
}

TEST_F(DeliveryPlatformApiTest, TheKeyIsNeverSentToAPlainAddressOfAnotherMachine) {
    DeliveryPlatformApi plain("http://platform.example", "vk_live_secret", client);
    EXPECT_THROW(await(plain.me()), InsecureTransportException);
}

TEST_F(DeliveryPlatformApiTest, FileAddressesAreHttpsOrPathsUnderTheBase) {
    const DeliveryPlatformApi secure("https://api.platform.example/", "k", client);
    struct Case {
        const char* path;
        const char* url;  // nullptr: refused
    };
    // Relative paths join the base with exactly one slash, and full https addresses are kept as
    // written, even with the scheme in capitals. Any other scheme is refused, and so is https
    // without a host.
    const QList<Case> cases = {
        {"files/proof.jpg", "https://api.platform.example/files/proof.jpg"},
        {"/files/proof.jpg", "https://api.platform.example/files/proof.jpg"},
        {"https://cdn.example/p.jpg", "https://cdn.example/p.jpg"},
        {"HTTPS://cdn.example/p.jpg", "HTTPS://cdn.example/p.jpg"},
        {"http://cdn.example/p.jpg", nullptr},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"https:///nohost", nullptr},
    };
    for (const Case& c : cases) {
        if (c.url)
            EXPECT_EQ(secure.fileUrl(c.path), c.url) << c.path;
        else
            EXPECT_THROW(secure.fileUrl(c.path), UnsafeFileAddressException) << c.path;
    }
    // A relative path takes the scheme of its base, so under a plain http base even an ordinary
    // file path is refused.
    const DeliveryPlatformApi plain("http://platform.example", "k", client);
    EXPECT_THROW(plain.fileUrl("files/x.jpg"), UnsafeFileAddressException);
    // The web address comes from the configuration text that the fixture loads, not from the API
    // base.
    EXPECT_EQ(DeliveryPlatformApi::publicTracking("s 1").toString(QUrl::FullyEncoded),
              "https://track.example/track/s%201");
}

TEST(DeliveryPlatformText, WeightsAndPhonesTakeThePlatformsForm) {
    // A comma counts as the decimal point and the result has two decimals. Empty, unreadable, zero
    // and negative weights become 1.00, while a tiny positive one is raised to 0.01: 0,004 would
    // otherwise round to 0.00.
    const QList<QPair<const char*, const char*>> weights = {
        {"2,5", "2.50"}, {"", "1.00"},          {"0,004", "0.01"}, {"-3", "1.00"},
        {"abc", "1.00"}, {" 12.346 ", "12.35"}, {"0", "1.00"},
    };
    for (const auto& [given, sent] : weights) EXPECT_EQ(deliveryWeight(given), sent) << given;
    // Characters outside the accepted set turn into spaces, and a plus survives only at the front:
    // "05a55+1234" gives "05 551234". At least six digits are needed, and the plus does not count,
    // so "+12345" is refused; 33 digits are too many.
    const QList<QPair<const char*, std::optional<QString>>> phones = {
        {"+213 555.12.34.56", "+213 555 12 34 56"},
        {"0555 12 34 56", "0555 12 34 56"},
        {"05a55+1234", "05 551234"},
        {" ++213 (0) 555-1234 ", "+213 (0) 555-1234"},
        {"12345", std::nullopt},
        {"+12345", std::nullopt},
        {"123456", "123456"},
        {"123456789012345678901234567890123", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [given, sent] : phones) EXPECT_EQ(deliveryPhone(given), sent) << given;
}

TEST(DeliveryPlatformText, PlacesReadTheirCoordinatesAndLabel) {
    const auto place = [](const char* json) {
        return DeliveryPlace::fromJson(QJsonDocument::fromJson(json).object());
    };
    // A missing or blank label is made from the coordinates with five decimals. Coordinates must
    // be JSON numbers, so the text "36" is an error, as is a label that is not text.
    EXPECT_EQ(place(R"({"lat": 36, "lng": 3})").label(), "36.00000, 3.00000");
    EXPECT_EQ(place(R"({"lat": 36, "lng": 3, "label": "  Oran  "})").label(), "Oran");
    EXPECT_EQ(place(R"({"lat": 36.5, "lng": 3, "label": "   "})").label(), "36.50000, 3.00000");
    EXPECT_THROW(place(R"({"lat": "36", "lng": 3})"), std::invalid_argument);
    EXPECT_THROW(place(R"({"lng": 3})"), std::invalid_argument);
    EXPECT_THROW(place(R"({"lat": 1, "lng": 3, "label": 5})"), std::invalid_argument);
    EXPECT_FALSE(DeliveryPlace("A", 1, 2) == DeliveryPlace("B", 1, 2));
    // NaN equals nothing, itself included, so a place with such a coordinate never equals its
    // copy.
    EXPECT_FALSE(DeliveryPlace("A", std::nan(""), 2) == DeliveryPlace("A", std::nan(""), 2));
    // Equal places must hash alike, or lookups in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(DeliveryPlace("A", 1, 2)), qHash(DeliveryPlace("A", 1, 2)));
    EXPECT_EQ(
        place(R"({"lat": 1.5, "lng": 2})").toJson(),
        QJsonDocument::fromJson(R"({"label": "1.50000, 2.00000", "lat": 1.5, "lng": 2})").object());
}

TEST(DeliveryPlatformText, ThePlatformsCarrierGoesByEitherName) {
    // Case and outer spaces are ignored for both names, which is what lets a partner stored as "
    // Delivery " be recognised; no name and an empty name are not the carrier.
    const QList<QPair<std::optional<QString>, bool>> cases = {
        {QString(" VELKAR "), true},  {QString("delivery"), true}, {QString("  Delivery"), true},
        {QString("Yalidine"), false}, {std::nullopt, false},       {QString(""), false},
    };
    for (const auto& [name, carrier] : cases)
        EXPECT_EQ(DeliveryIntegration::isCarrier(name), carrier)
            << name.value_or("null").toStdString();
}

}  // namespace
}  // namespace kordavel::test
