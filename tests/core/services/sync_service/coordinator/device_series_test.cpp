/*
 * Checks the two ways a device comes by its series code: the back end gives one during a sweep or
 * on ensure, or the owner sets one with setCode. The first test builds a coordinator that is
 * handed the series object and counts the requests it makes. The second makes the device request
 * fail and then tries codes against document references stored in the local tables. In both,
 * code() shows what the device has kept, and no value means it has none.
 */
#include "core/services/sync_service/device_series/device_series.h"
#include "core/models/errors/model_errors.h"
#include "tests/core/services/sync_service/coordinator/coordinator_fixture.h"

using namespace kordavel;
using namespace kordavel::test;

namespace {

class DeviceSeriesTest : public CoordinatorFixture {
  protected:
    DeviceSeries series{service, DeviceSeries::Collaborators{
                                     .backend = [this]() -> BackendClient& { return backend; }}};

    // Posts to the peer directly, as the same owner under another device id. The request is then
    // cleared, so that callsTo("/sync/devices") counts only what this device asks.
    void otherDeviceAsks() {
        const PeerReply reply = peer().request(
            "POST", peer().url("/sync/devices"),
            QJsonDocument(QJsonObject{{"company_id", kCompany}, {"device_id", "other-device"}})
                .toJson(QJsonDocument::Compact),
            {{"Content-Type", "application/json"},
             {"Authorization", "Bearer " + tokens.token.toUtf8()}});
        ASSERT_EQ(reply.status, 200);
        ASSERT_TRUE(peer().clearRequests());
    }
    // Turns a refusal into its text, so that one comparison covers both outcomes. An exception of
    // another type passes through and fails the test.
    QString refused(const QString& code) {
        try {
            await(series.setCode(code));
        } catch (const ArgumentError& error) {
            return error.message();
        }
        return QStringLiteral("(accepted)");
    }
};

// A sweep asks the back end for the series of a newly bound device, once; a new binding asks
// again.
TEST_F(DeviceSeriesTest, ASweepGivesANewlyBoundDeviceItsSeriesOnce) {
    otherDeviceAsks();  // bound first: this device is the second
    // The fixture's own coordinator has no series object, so a separate one is built. It is not
    // started: its sweeps come from syncNow alone.
    auto withSeries = std::make_unique<SyncCoordinatorImpl>(
        SyncCoordinatorImpl::Collaborators{.bus = bus,
                                           .account = tokens,
                                           .selection = selection,
                                           .database = service,
                                           .transport = rest,
                                           .company = company,
                                           .clock = clock,
                                           .series = &series},
        SyncCoordinatorTimings{.sweepInterval = std::chrono::hours(1)});
    EXPECT_EQ(await(series.code()), std::nullopt);
    ASSERT_FALSE(await(withSeries->syncNow()).error);
    EXPECT_EQ(await(series.code()), QStringLiteral("2"));
    // The code is already stored, so this sweep must not ask again and the count below stays at 1.
    ASSERT_FALSE(await(withSeries->syncNow()).error);
    EXPECT_EQ(callsTo("/sync/devices"), 1);

    // Binding again, even to the same company, clears the stored code. ensure is then called
    // directly, without a sweep.
    await(binding.bind(kCompany));
    EXPECT_EQ(await(series.code()), std::nullopt);
    EXPECT_TRUE(await(series.ensure(kCompany)));
    EXPECT_EQ(await(series.code()), QStringLiteral("2"));  // the back end keeps it for the device
}

// A back end that gives no series leaves the choice to the owner, whose code must be new to the
// company.
TEST_F(DeviceSeriesTest, WithoutASeriesFromTheBackEndTheOwnerChoosesOneNoOtherDeviceUses) {
    ASSERT_TRUE(peer().addFailure(QJsonObject{{"path", "/sync/devices"},
                                              {"status", 404},
                                              {"json", QJsonObject{{"message", "NOT_FOUND"}}}}));
    // A refused request is reported as false, not thrown, and leaves no code behind.
    EXPECT_FALSE(await(series.ensure(kCompany)));
    EXPECT_EQ(await(series.code()), std::nullopt);

    // This reference makes 7 a code already in use. The delivery below does the same for K9, with
    // a different prefix, more segments and another table.
    await(
        db().execute("INSERT INTO \"Order\" (\"Order_ref\", \"Order_state\") VALUES "
                     "('CMD-7/1/2026', 'draft')"));
    await(
        db().execute("INSERT INTO \"Delivery\" (\"Delivery_ref\", \"state\") VALUES "
                     "('RET-K9/1/DEL/2/2026', 'done')"));
    struct Case {
        const char* code;
        const char* outcome;  // the text refused with, by key, or "(accepted)"
    };
    // CMD is refused as invalid, not as taken, although a reference starts with it. The accepted
    // code comes last, so the refusals are all tried while the device has none.
    for (const Case& c : {Case{"ab-1", "sync.series.invalid"}, Case{"", "sync.series.invalid"},
                          Case{"1234567", "sync.series.invalid"},
                          Case{"CMD", "sync.series.invalid"}, Case{"7", "sync.series.taken"},
                          Case{"k9", "sync.series.taken"}, Case{"b2", "(accepted)"}}) {
        SCOPED_TRACE(c.code);
        // The refusal text names the code in upper case: "k9" is reported as K9, which is also the
        // form found in the delivery's reference.
        const QString code = QString::fromLatin1(c.code).toUpper();
        const QString expected =
            QString(c.outcome) == "(accepted)"
                ? QString::fromLatin1(c.outcome)
                : translateLabel(QString::fromLatin1(c.outcome), {{QStringLiteral("code"), code}});
        EXPECT_EQ(refused(QString::fromLatin1(c.code)), expected);
    }
    // The code is kept in upper case, although "b2" was given.
    EXPECT_EQ(await(series.code()), QStringLiteral("B2"));
}

}  // namespace
