/*
 * Tests how feed pages, changes and push results are read from JSON, and how a push body is
 * written. The reading tests give literal JSON to the reading functions and compare the fields or
 * expect an AppException. The writing test builds the same body as a JSON object and as text, and
 * demands identical bytes.
 */
#include "core/services/sync_service/transport/sync_records.h"
#include "core/errors/app_exception.h"
#include "core/services/sync_service/transport/sync_service_impl.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kordavel;

namespace {

// Wraps the text in an array, since a JSON document is an object or an array at its top, and takes
// the element out again. The text must be valid: a typo yields an undefined value instead of an
// error here.
QJsonValue recordJson(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().first();
}

// Missing flags read as false; a page without "next" or with a malformed change is refused.
TEST(SyncRecordsTest, FeedPagesReadTheirFlagsAndRefuseWhatIsMalformed) {
    struct Case {
        const char* json;
        const char* expected;  // "more reset wiped count" or "error"
    };
    // Null counts as a missing flag, but a value of another type does not: "has_more": "yes" is
    // refused. Inside a change, a table and a numeric id are both required.
    const Case cases[] = {
        {R"({"changes": [], "next": "1:0:a"})", "0 0 0 0"},
        {R"({"changes": [], "next": "1:0:a", "has_more": null, "reset": null, "wiped": null})",
         "0 0 0 0"},
        {R"({"changes": [{"table": "order", "id": 4, "op": "upsert", "row": {"id": 4},
             "origin": "dev"}], "next": "1:1:a", "has_more": true})",
         "1 0 0 1"},
        {R"({"changes": [], "next": "2:0:b", "wiped": true})", "0 0 1 0"},
        {R"({"changes": [], "next": "1:0:a", "reset": true})", "0 1 0 0"},
        {R"({"changes": []})", "error"},
        {R"({"next": "1:0:a"})", "error"},
        {R"({"changes": [], "next": 5})", "error"},
        {R"({"changes": [{"table": "order", "id": "4"}], "next": "1:1:a"})", "error"},
        {R"({"changes": [{"id": 4}], "next": "1:1:a"})", "error"},
        {R"({"changes": [], "next": "1:0:a", "has_more": "yes"})", "error"},
        {R"([])", "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        QString outcome;
        try {
            const SyncChangesPage page = SyncChangesPage::fromJson(recordJson(c.json));
            outcome = QStringLiteral("%1 %2 %3 %4")
                          .arg(int(page.hasMore))
                          .arg(int(page.reset))
                          .arg(int(page.wiped))
                          .arg(page.changes.size());
        } catch (const AppException&) {
            outcome = QStringLiteral("error");
        }
        EXPECT_EQ(outcome, c.expected);
    }
}

TEST(SyncRecordsTest, ChangesAndPushResultsKeepWhatTheBackEndSaid) {
    const SyncChange removed = SyncChange::fromJson(
        recordJson(R"({"table": "product", "id": 9007199254740991, "op": "delete", "row": null})"));
    EXPECT_TRUE(removed.isDelete);
    // This is 2^53 - 1, the end of the range in which a double holds every integer exactly; a
    // 32-bit integer would lose it.
    EXPECT_EQ(removed.id, 9007199254740991LL);
    EXPECT_FALSE(removed.row.has_value());
    // Any "op" but "delete" is an upsert.
    EXPECT_FALSE(
        SyncChange::fromJson(recordJson(R"({"table": "t", "id": 1, "op": "weird"})")).isDelete);

    // The result at index 1 has neither id nor error and must stay that way; an absent "id", as at
    // index 2, reads like a null one.
    const QList<SyncPushResult> results = SyncPushResult::listFromJson(recordJson(
        R"([{"index": 0, "id": 12, "error": null}, {"index": 1, "id": null, "error": null},
            {"index": 2, "error": "NOT_FOUND"}])"));
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0], (SyncPushResult{0, 12, std::nullopt}));
    EXPECT_EQ(results[1], (SyncPushResult{1, std::nullopt, std::nullopt}));
    EXPECT_EQ(results[2], (SyncPushResult{2, std::nullopt, QStringLiteral("NOT_FOUND")}));
    EXPECT_THROW(SyncPushResult::listFromJson(recordJson(R"({"index": 0})")), AppException);
    EXPECT_THROW(SyncPushResult::listFromJson(recordJson(R"([{"id": 3}])")), AppException);
}

// The rows' text made ahead gives the very body made from the records, whatever the texts around
// it hold.
TEST(SyncRecordsTest, APushBodyWithItsRowsTextMadeAheadIsTheSameBody) {
    const QList<QJsonObject> rows = {
        recordJson(R"({"id": 4, "city": "Alger", "client_ref": "d:1"})").toObject(),
        recordJson(R"({"city": "\"rows\":[]", "client_ref": "d:2"})").toObject()};
    struct Case {
        QString device;
        std::optional<qint64> epoch;
        QList<QJsonObject> rows;
    };
    // The device of the second case contains text that looks like an empty rows member, as does a
    // city above, which would mislead code that searched the body for the place to insert the
    // rows. That case also has no epoch, and the last has a single row.
    const Case cases[] = {{"dev-a", 3, rows},
                          {R"(dev"rows":[]",)", std::nullopt, rows},
                          {"dev-b", 1, {rows.first()}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.toStdString());
        // QJsonObject writes its keys in sorted order, so the text is reproducible and can be
        // compared byte for byte.
        const QByteArray plain =
            QJsonDocument(SyncServiceImpl::pushBody(7, c.device, c.epoch, c.rows, "address"))
                .toJson(QJsonDocument::Compact);
        EXPECT_EQ(SyncServiceImpl::pushBodyText(7, c.device, c.epoch,
                                                SyncPushRows(c.rows, SyncPushRows::jsonOf(c.rows)),
                                                "address"),
                  plain);
        EXPECT_EQ(SyncServiceImpl::pushBodyText(7, c.device, c.epoch, c.rows, "address"), plain);
    }
}

}  // namespace
