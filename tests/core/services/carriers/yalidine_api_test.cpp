/*
 * Checks the Yalidine HTTP client from request to parsed answer, along with the text helpers it
 * relies on. The tests give the peer rules that match on path, method or page, then call an
 * operation and compare the result or the error. The first test also compares all it sent with a
 * stored expectation, so a change to a request shows up there. The others cover paging, failure
 * messages, answers of the wrong shape, the parcel's JSON form, phone numbers, place names and
 * tracking numbers.
 */
#include "core/services/carriers/yalidine_api.h"
#include "core/models/json/ordered_json.h"
#include "core/services/carriers/carrier_json.h"
#include "core/services/carriers/integration_stores.h"
#include "tests/core/services/carriers/carrier_fixture.h"

namespace kordavel::test {
namespace {

class YalidineApiTest : public CarrierPeerTest {
  protected:
    // Gives a new client object per call. The base address ends in a slash, and the rules expect
    // paths such as /v1/wilayas/ without a doubled one.
    YalidineApi api() {
        return YalidineApi("id-42", "token-secret", client, peer().baseUrl() + "/v1/");
    }
    // A complete parcel that other tests change field by field. Its order ID contains slashes, and
    // its phone number holds the blanks, dash and dot that have to be gone when it is sent.
    static YalidineParcelRequest request() {
        return {.orderId = "LIV/7/2026",
                .fromWilayaName = "Alger",
                .firstname = "Nadia",
                .familyname = "Ziani",
                .contactPhone = "+213 555 12-34.56",
                .address = "12 rue Didouche",
                .toWilayaName = "Oran",
                .toCommuneName = "Bir El Djir",
                .productList = "2 x Huile",
                .price = 2500,
                .declaredValue = 2400,
                .weight = 2.1,
                .isStopdesk = true,
                .stopdeskId = 16101,
                .freeshipping = false,
                .doInsurance = true};
    }
};

TEST_F(YalidineApiTest, EachOperationSendsTheCarriersRequestAndReadsItsAnswer) {
    // An ID of 31.9 is cut to 31. A place without is_deliverable counts as deliverable, and 0
    // means it is not.
    answer(R"({"method": "GET", "path": "/v1/wilayas/", "json": {"has_more": false,
               "data": [{"id": 16, "name": "Alger"}, {"id": 31.9, "name": "Oran",
               "is_deliverable": 0}]}})");
    // The flag may also come as text: "1" is true here, and "false" on the next page is false.
    answer(R"({"path": "/v1/communes/", "query": {"page": 1}, "json": {"has_more": true,
               "data": [{"id": 1, "name": "Bir El Djir", "is_deliverable": "1"}]}})");
    answer(R"({"path": "/v1/communes/", "query": {"page": 2}, "json": {"has_more": "yes",
               "data": [{"id": 2, "name": "Es Senia", "is_deliverable": "false"}]}})");
    // There is no commune name in this centre, and it must read as empty text instead of failing.
    answer(R"({"path": "/v1/centers/", "json": {"data": [{"center_id": 16101, "name": "Hydra",
               "address": "Rue 1"}]}})");
    answer(R"({"method": "POST", "path": "/v1/parcels/", "json": {"LIV/7/2026": {"success": true,
               "tracking": "yal-ABC123", "label": "https://yal.example/label.pdf"}}})");
    // The slash in the tracking number is sent as %2F, or it would split the path in two. The call
    // below also has blanks around the number, which are trimmed first.
    answer(R"({"method": "GET", "path": "/v1/parcels/yal-ABC%2F1", "json": {"data": [{"tracking":
               "yal-ABC/1", "last_status": "Livré", "date_last_status": "2026-02-03 10:00"}]}})");
    answer(R"({"method": "DELETE", "path": "/v1/parcels/yal-ABC123", "json": {"deleted": true}})");
    // Blank text counts as missing: the first reason becomes none, and the place passes over the
    // blank commune to the wilaya. The second event names a centre, which becomes its place.
    answer(R"({"path": "/v1/histories/yal-ABC123", "json": {"data": [{"date_status": "2026-02-01",
               "status": "En préparation", "reason": "  ", "commune_name": " ", "wilaya_name":
               "Alger"}, {"date_status": "2026-02-02", "status": "Echèc livraison", "reason":
               "Absent", "center_name": "Hydra"}]}})");

    const QList<YalidinePlace> wilayas = await(api().wilayas());
    ASSERT_EQ(wilayas.size(), 2);
    EXPECT_EQ(wilayas[1].id, 31);
    EXPECT_TRUE(wilayas[0].deliverable);
    EXPECT_FALSE(wilayas[1].deliverable);
    const QList<YalidinePlace> communes = await(api().communes(31));
    ASSERT_EQ(communes.size(), 2);  // "has_more" other than true ends the paging
    EXPECT_TRUE(communes[0].deliverable);
    EXPECT_FALSE(communes[1].deliverable);
    const QList<YalidineCenter> centers = await(api().centers(16));
    ASSERT_EQ(centers.size(), 1);
    EXPECT_EQ(centers[0].centerId, 16101);
    EXPECT_EQ(centers[0].communeName, "");
    const YalidineParcel created = await(api().createParcel(request()));
    EXPECT_EQ(created.tracking, "yal-ABC123");
    EXPECT_EQ(created.label, "https://yal.example/label.pdf");
    // The creation answer carries no status, so a new parcel starts out with this one.
    EXPECT_EQ(created.lastStatus, QString::fromUtf8("En préparation"));
    const std::optional<YalidineParcel> parcel = await(api().parcel("  yal-ABC/1 "));
    ASSERT_TRUE(parcel.has_value());
    EXPECT_EQ(parcel->lastStatus, QString::fromUtf8("Livré"));
    await(api().deleteParcel("yal-ABC123"));
    const QList<YalidineEvent> history = await(api().history("yal-ABC123"));
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].reason, std::nullopt);
    EXPECT_EQ(history[0].place, "Alger");
    EXPECT_EQ(history[1].reason, "Absent");
    EXPECT_EQ(history[1].place, "Hydra");

    const QStringList headers{"x-api-id", "x-api-token", "accept", "content-type"};
    // Compares the requests with the expectation file, headers included, so adding or changing a
    // call above means changing that file too.
    EXPECT_EQ(sent(headers), expected("yalidine_requests.json")) << pretty(sent(headers));
}

TEST_F(YalidineApiTest, AListIsReadAtMostTwentyPages) {
    // The rule names no page, so it answers all of them and keeps promising more. Without a limit
    // the reading would never end.
    answer(
        R"({"path": "/v1/wilayas/", "json": {"has_more": true, "data": [{"id": 1, "name": "A"}]}})");
    // A page holds one entry, so the size of the list is the number of pages read.
    EXPECT_EQ(await(api().wilayas()).size(), YalidineApi::kMaxPages);
    const QJsonArray requests = peer().requests();
    ASSERT_EQ(requests.size(), 20);
    // The literal 20 pins the limit itself, where the check on kMaxPages would follow a change to
    // it.
    EXPECT_EQ(requests.last()["path"].toString(), "/v1/wilayas/?page=20&page_size=1000");
}

TEST_F(YalidineApiTest, AListStopsQuietlyAtAPageThatIsNoObject) {
    answer(
        R"({"path": "/v1/wilayas/", "query": {"page": 1}, "json": {"has_more": true, "data": [{"id": 1, "name": "A"}]}})");
    // An array has neither data nor a paging flag. The reading ends there without an error and
    // keeps the entry from page 1.
    answer(R"({"path": "/v1/wilayas/", "query": {"page": 2}, "json": [1, 2]})");
    EXPECT_EQ(await(api().wilayas()).size(), 1);
}

TEST_F(YalidineApiTest, EachFailureReadsAsTheCarriersText) {
    struct Case {
        const char* rule;
        const char* message;
    };
    // The carrier's own message is used when there is one, as error.message or beside success =
    // false, and it is trimmed. A blank message, or an error that is plain text, falls back to a
    // fixed sentence. With a good status, an answer that has no tracking number is a refusal even
    // if it says success. A dropped connection and a late answer read the same.
    const QList<Case> cases = {
        {R"({"path": "/v1/parcels/", "status": 500, "html": "<html>Oops</html>"})",
         "Yalidine error 500"},
        {R"({"path": "/v1/parcels/", "status": 401, "json": {"error": {"message": "Clé invalide"}}})",
         "Clé invalide"},
        {R"({"path": "/v1/parcels/", "status": 422, "json": {"error": "no"}})",
         "Yalidine error 422"},
        {R"({"path": "/v1/parcels/", "drop": true})", "Yalidine unreachable"},
        {R"({"path": "/v1/parcels/", "delayMs": 1500, "json": {}})", "Yalidine unreachable"},
        {R"({"path": "/v1/parcels/", "json": {"other": {"success": false, "message": "  "}}})",
         "Yalidine refused the parcel"},
        {R"({"path": "/v1/parcels/", "json": {"X": {"success": false, "message": " Commune inconnue "}}})",
         "Commune inconnue"},
        {R"({"path": "/v1/parcels/", "json": {"X": {"success": true}}})",
         "Yalidine refused the parcel"},
        {R"({"path": "/v1/parcels/", "json": {}})", "Yalidine refused the parcel"},
        {R"({"path": "/v1/parcels/", "body": "not json"})", "Yalidine refused the parcel"},
    };
    // Shorter than the 1500 ms delay in the table, so that case ends as a time-out.
    client.setTimeoutMs(300);
    for (const Case& c : cases) {
        // The rules share one path, so an earlier one left in place could answer for this case.
        peer().clearAnswers();
        answer(c.rule);
        EXPECT_EQ(failureOf(api().createParcel(request())), QString::fromUtf8(c.message)) << c.rule;
    }
}

TEST_F(YalidineApiTest, ACreationAnswerKeyedByAnotherReferenceIsReadThroughItsFirstValue) {
    // The request is for LIV/7/2026, so looking the answer up by the order's own ID finds nothing.
    answer(
        R"({"path": "/v1/parcels/", "json": {"LIV/8/2026": {"success": true, "tracking": "yal-9"}}})");
    EXPECT_EQ(await(api().createParcel(request())).tracking, "yal-9");
}

TEST_F(YalidineApiTest, AnAnswerOfAnotherShapeIsATypeError) {
    // The ID is text here. It isn't converted, although "16" would make a number.
    answer(R"({"path": "/v1/wilayas/", "json": {"data": [{"id": "16", "name": "Alger"}]}})");
    answer(R"({"path": "/v1/centers/", "json": {"data": [3]}})");
    answer(R"({"path": "/v1/parcels/yal-1", "json": {"data": []}})");
    answer(R"({"path": "/v1/parcels/yal-2", "body": "<html>", "contentType": "text/html"})");
    EXPECT_THROW(await(api().wilayas()), CarrierTypeError);
    EXPECT_THROW(await(api().centers(1)), CarrierTypeError);
    // For a single parcel, an empty list or a page of HTML means that it wasn't found, so the
    // result is none and not an exception.
    EXPECT_EQ(await(api().parcel("yal-1")), std::nullopt);
    EXPECT_EQ(await(api().parcel("yal-2")), std::nullopt);
}

TEST_F(YalidineApiTest, TheTokenIsNeverSentToAPlainAddressOfAnotherMachine) {
    // Built outside the check: the constructor takes the address, and the refusal comes with the
    // first call.
    YalidineApi plain("id", "token", client, "http://carrier.example/v1");
    EXPECT_THROW(await(plain.wilayas()), InsecureTransportException);
}

TEST_F(YalidineApiTest, TheParcelObjectFollowsTheCarriersRules) {
    struct Case {
        const char* familyname;
        double weight;
        bool stopdesk;
        const char* sentFamily;
        int sentWeight;
        bool hasStopdeskId;
    };
    // A missing family name is replaced by the first name. Weight goes up to the next whole number
    // and is at least 1, so 2.1 gives 3, 0.2 and 0 give 1, and 3 stays 3. The request always
    // carries a stop desk ID, but it is sent only when the parcel goes to a stop desk.
    const QList<Case> cases = {
        {"", 0.2, false, "Nadia", 1, false},
        {"Ziani", 2.1, true, "Ziani", 3, true},
        {"Ziani", 0, true, "Ziani", 1, true},
        {"Ziani", 3, false, "Ziani", 3, false},
    };
    for (const Case& c : cases) {
        YalidineParcelRequest r = request();
        r.familyname = QString::fromLatin1(c.familyname);
        r.weight = c.weight;
        r.isStopdesk = c.stopdesk;
        const QJsonObject json = r.toJson().toJsonValue().toObject();
        EXPECT_EQ(json["familyname"].toString(), c.sentFamily);
        EXPECT_EQ(json["weight"].toInt(), c.sentWeight) << c.weight;
        EXPECT_EQ(json.contains("stopdesk_id"), c.hasStopdeskId);
        EXPECT_EQ(json["contact_phone"].toString(), "0555123456");
    }
    // Asked of the ordered form, since a QJsonObject sorts its keys and would lose the order being
    // checked.
    const QStringList keys = request().toJson().keys();
    EXPECT_EQ(keys.first(), "order_id");
    EXPECT_EQ(keys.last(), "has_exchange");
}

TEST(YalidineText, PhonesTakeTheCarriersNationalForm) {
    // A leading +213 or 00213 becomes 0, then all that isn't a digit is dropped. The prefix is
    // replaced once: "+213+213 5" turns into 0 followed by 2135. Another country's number just
    // loses its plus sign and blanks.
    const QList<QPair<const char*, const char*>> cases = {
        {"+213 555 12 34 56", "0555123456"},
        {"00213-555.12.34.56", "0555123456"},
        {"0555 12 34 56", "0555123456"},
        {"(0555) 12+34", "05551234"},
        {"+33 6 12", "33612"},
        {"", ""},
        {"+213+213 5", "02135"},
    };
    for (const auto& [given, national] : cases)
        EXPECT_EQ(yalidinePhone(QString::fromLatin1(given)), QString::fromLatin1(national))
            << given;
}

TEST(YalidineText, TheClosestNamePrefersAnExactFoldedMatch) {
    const QStringList names{QString::fromUtf8("Aïn Témouchent"), "Bordj Bou Arreridj",
                            QString::fromUtf8("Béjaïa"), "Oran", "Es Senia"};
    struct Case {
        QStringList names;
        const char* query;
        std::optional<QString> found;
    };
    // Names are compared without case, accents or punctuation. An exact match wins over a partial
    // one that stands earlier: "oran" gives "Oran" and not "Oran centre", and the full Bordj name
    // beats plain "Bordj". Failing that, a name found inside the query will do. A query of
    // punctuation alone folds to nothing and finds none, and an empty name is skipped because it
    // would be found in any text.
    const QList<Case> cases = {
        {names, "ain-temouchent", QString::fromUtf8("Aïn Témouchent")},
        {names, "  BEJAIA ", QString::fromUtf8("Béjaïa")},
        {names, "12 rue X, Oran centre", "Oran"},
        {{"Oran centre", "Oran"}, "oran", "Oran"},
        {{"Bordj", "Bordj Bou Arreridj"}, "bordj_bou'arreridj", "Bordj Bou Arreridj"},
        {names, " - ' _ ", std::nullopt},
        {names, "Tlemcen", std::nullopt},
        {{"", "Oran"}, "x oran", "Oran"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(closestName(c.names, QString::fromUtf8(c.query)), c.found) << c.query;
}

TEST_F(YalidineApiTest, ATrackingNumberIsRecognisedInAnyCase) {
    EXPECT_TRUE(YalidineIntegration::isTracking(QString("  YAL-12AB ")));
    EXPECT_FALSE(YalidineIntegration::isTracking(std::nullopt));
    EXPECT_FALSE(YalidineIntegration::isTracking(QString("DL123")));
    // Blanks at the ends are trimmed, while the one inside the number stays.
    EXPECT_EQ(YalidineIntegration::publicTracking(" yal-1 2 ").toString(),
              "https://yal.example/suivi?tracking=yal-1 2");
}

}  // namespace
}  // namespace kordavel::test
