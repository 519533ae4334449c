/*
 * Exercises what a device remembers about its sync identity: its own id, the company it is bound
 * to, and its place in the change feed. The state lives behind the database service and not in the
 * DeviceBinding object, so a second object over the same service reads what the first wrote.
 * Asking whether a sync may run can itself bind a fresh device. The last test covers the choice of
 * company, a plain function that needs no database.
 */
#include "core/services/sync_service/device_binding/device_binding.h"
#include "tests/core/services/sync_service/tables/sync_tables_fixture.h"

#include <QUuid>

namespace kordavel {
namespace {

using DeviceBindingTest = test::SyncTablesFixture;

TEST_F(DeviceBindingTest, TheDeviceIdIsMadeOnceAndKept) {
    DeviceBinding first(service);
    const QString id = test::await(first.deviceId());
    // A random UUID with hyphens and no braces has 36 characters: 32 hex digits and 4 hyphens.
    EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
    EXPECT_EQ(id.size(), 36);
    DeviceBinding second(service);
    EXPECT_EQ(test::await(second.deviceId()), id);
    EXPECT_EQ(test::await(second.boundCompanyId()), std::nullopt);
    EXPECT_EQ(test::await(second.changeCursor()), std::nullopt);
    EXPECT_EQ(test::await(second.dataEpoch()), std::nullopt);
}

TEST_F(DeviceBindingTest, BindingSetsTheCompanyClearsTheCursorAndNamesTheCompanyRow) {
    test::await(db().execute("INSERT INTO \"Company\" (\"ID\") VALUES (1)"));
    DeviceBinding binding(service);
    test::await(binding.bind(12));
    test::await(binding.saveChangeCursor(QString("3:100:7")));
    EXPECT_EQ(test::await(binding.dataEpoch()), 3);
    // Binding to 14 drops the cursor saved under 12, so reading does not resume from the earlier
    // company's position.
    test::await(binding.bind(14));
    EXPECT_EQ(test::await(binding.boundCompanyId()), 14);
    EXPECT_EQ(test::await(binding.changeCursor()), std::nullopt);
    EXPECT_EQ(
        test::await(db().select("SELECT \"Remote_ID\" FROM \"Company\"")).first()["Remote_ID"],
        "14");
    // The epoch is the leading number of the cursor, 3 in "3:100:7". Text without that form gives
    // 0, which differs from nullopt, the answer when no cursor is stored.
    test::await(binding.saveChangeCursor(QString("opaque")));
    EXPECT_EQ(test::await(binding.dataEpoch()), 0);
}

TEST_F(DeviceBindingTest, AFreshDeviceBindsButNotWithRowsWaitingOrToAnotherCompany) {
    DeviceBinding binding(service);
    EXPECT_FALSE(test::await(binding.hasUnsyncedData()));
    addAddress("Rue A", std::nullopt);  // the device's own, recorded at binding
    EXPECT_TRUE(test::await(binding.hasUnsyncedData()));
    EXPECT_FALSE(test::await(binding.maySync(12)));
    EXPECT_EQ(test::await(binding.boundCompanyId()), std::nullopt);
    test::await(db().execute("DELETE FROM \"Address\""));
    EXPECT_FALSE(test::await(binding.hasUnsyncedData()));
    // A permitted call on an unbound device also stores the binding, while the refused call above
    // stored nothing. Once bound, waiting rows no longer block the same company.
    EXPECT_TRUE(test::await(binding.maySync(12)));
    EXPECT_EQ(test::await(binding.boundCompanyId()), 12);
    addAddress("Rue B", std::nullopt);
    EXPECT_TRUE(test::await(binding.maySync(12)));
    EXPECT_FALSE(test::await(binding.maySync(13)));
}

TEST(PickCompanyForDeviceTest, TheBoundCompanyOrTheOnlyOne) {
    struct Case {
        QList<qint64> companies;
        std::optional<qint64> bound;
        std::optional<qint64> picked;
    };
    // A bound company missing from the list gives no pick: with {4} and 12, company 4 is not taken
    // in its place.
    const Case cases[] = {
        {{4, 12}, 12, 12},
        {{4}, 12, std::nullopt},
        {{}, 12, std::nullopt},
        {{4}, std::nullopt, 4},
        {{}, std::nullopt, std::nullopt},
        {{4, 5}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(pickCompanyForDevice(c.companies, c.bound), c.picked);
}

}  // namespace
}  // namespace kordavel
