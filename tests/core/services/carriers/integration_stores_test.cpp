/*
 * Checks that carrier credentials saved through the two integration stores last in the
 * integrations table through a second save, damaged options and a changed encryption key. The
 * tests write through a store, look at the raw row with column() or overwrite part of it with
 * setOptions(), and then read back through the store. Both stores share the fixture's database
 * service and one manual clock. Setup has to install the cipher's key store and load the service
 * addresses before a store saves, because the saved row holds an encrypted key and an address
 * taken from the configuration.
 */
#include "core/services/carriers/integration_stores.h"
#include "core/services/database/db_definition/tables/integrations.g.h"
#include "core/services/database/secret/column_cipher.h"
#include "core/services/database/secret/in_memory_column_key_store.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/test_clock.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kordavel::test {
namespace {

class IntegrationStoresTest : public DatabaseFixture {
  protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // A new key store holds a new key, so cipher text written under an earlier one can't be
        // read here.
        ColumnCipher::install(std::make_shared<InMemoryColumnKeyStore>());
        // The first address ends in a slash, and the saved row is expected to hold it without one.
        DotEnv::loadFromText(
            QStringLiteral("velkarApi=https://api.platform.example/\n"
                           "yalidineApi=https://api.carrier.example/v1\n"));
        // Comes after the load, so that a value Config held from an earlier test can't stand in
        // for the addresses just loaded.
        Config::forget();
        clock.set(QDateTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC));
    }
    // The cipher and Config are process-wide, so they are reset here before the database goes, or
    // the next suite would start with this one's key store and addresses.
    void TearDown() override {
        ColumnCipher::install(nullptr);
        Config::forget();
        DatabaseFixture::TearDown();
    }
    // Reads the stored value past the stores, so an encrypted column comes back as cipher text. A
    // bound parameter can't name a column, so the name is put into the statement itself: pass
    // literals.
    QVariant column(const char* provider, const char* name) {
        return await(db().select(QStringLiteral("SELECT \"%1\" AS v FROM integrations WHERE "
                                                "provider = ?")
                                     .arg(QLatin1String(name)),
                                 QString::fromLatin1(provider)))
            .value(0)
            .value("v");
    }
    // Puts in text a store would not write itself, leaving the other columns of the row as they
    // were.
    void setOptions(const char* provider, const char* options) {
        await(db().update("UPDATE integrations SET options = ? WHERE provider = ?",
                          QString::fromUtf8(options), QString::fromLatin1(provider)))
            .ignored();
    }

    // Declared before the stores, since members are built in this order and both stores are given
    // the clock.
    ManualClock clock;
    YalidineIntegrationStore yalidine{service, clock};
    DeliveryIntegrationStore platform{service, clock};
};

TEST_F(IntegrationStoresTest, ASavedCarrierAccountReadsBackAndKeepsItsRow) {
    EXPECT_EQ(await(yalidine.get()), std::nullopt);
    await(yalidine.save({.apiId = "id-1", .apiToken = "tok-1", .fromWilaya = "Alger"}));
    const std::optional<YalidineIntegration> saved = await(yalidine.get());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->apiId, "id-1");
    EXPECT_EQ(saved->apiToken, "tok-1");
    EXPECT_EQ(saved->fromWilaya, "Alger");
    EXPECT_TRUE(saved->usable());
    // The address was not part of the saved account: it comes from the configuration loaded in
    // SetUp().
    EXPECT_EQ(column("yalidine", "api_url").toString(), "https://api.carrier.example/v1");
    // The token is encrypted at rest and never in the statement log.
    EXPECT_FALSE(column("yalidine", "api_key").toString().contains("tok-1"));
    EXPECT_FALSE(log.join("\n").contains("tok-1")) << log.join("\n").toStdString();
    const QString uuid = column("yalidine", "uuid").toString();
    const qint64 id = column("yalidine", "ID").toLongLong();
    EXPECT_EQ(uuid.size(), 32);
    const QString first = column("yalidine", "updated_at").toString();

    // Without this step both saves would carry the same time, and the last check on updated_at
    // would fail.
    clock.advanceSeconds(60);
    // The second save must update the row in place: the count stays 1 and uuid and ID keep their
    // values. An empty wilaya is left out, so options becomes an empty object and reads back as
    // none. Both credentials are present, so it is enabled = false alone that makes the account
    // unusable.
    await(
        yalidine.save({.apiId = "id-2", .apiToken = "tok-2", .fromWilaya = "", .enabled = false}));
    EXPECT_EQ(await(db().select("SELECT count(*) AS n FROM integrations")).value(0).value("n"), 1);
    EXPECT_EQ(column("yalidine", "uuid").toString(), uuid);
    EXPECT_EQ(column("yalidine", "ID").toLongLong(), id);
    EXPECT_EQ(column("yalidine", "options").toString(), "{}");
    const std::optional<YalidineIntegration> again = await(yalidine.get());
    EXPECT_EQ(again->fromWilaya, std::nullopt);
    EXPECT_FALSE(again->usable());
    EXPECT_NE(column("yalidine", "updated_at").toString(), first);
}

TEST_F(IntegrationStoresTest, ForeignOptionsNeverHideTheCredentials) {
    await(yalidine.save({.apiId = "id-1", .apiToken = "tok-1", .fromWilaya = "Alger"}));
    // Four ways to be foreign: no JSON, JSON that is an array, a number where text belongs, and a
    // JSON null. They cost the wilaya and nothing else.
    for (const char* options : {"not json", "[1]", R"({"from_wilaya": 16})", "null"}) {
        setOptions("yalidine", options);
        const std::optional<YalidineIntegration> read = await(yalidine.get());
        ASSERT_TRUE(read.has_value()) << options;
        EXPECT_EQ(read->fromWilaya, std::nullopt) << options;
        EXPECT_EQ(read->apiToken, "tok-1") << options;
    }
    // A NULL identifier reads as empty text, not as a missing account, and an account without it
    // is not usable.
    await(db().update("UPDATE integrations SET api_id = NULL")).ignored();
    EXPECT_EQ(await(yalidine.get())->apiId, "");
    EXPECT_FALSE(await(yalidine.get())->usable());
}

TEST_F(IntegrationStoresTest, ThePickupPointIsKeptOnlyOnceThePlatformAccessIs) {
    // With no platform row yet there is nothing to attach the pickup point to, and saving it must
    // not create a row without a key.
    await(platform.savePickup(DeliveryPlace("Dépôt", 36.75, 3.05)));
    EXPECT_EQ(await(platform.get()), std::nullopt);

    await(platform.save({.apiKey = "vk_1", .enabled = true, .pickup = std::nullopt}));
    EXPECT_EQ(column("delivery", "api_url").toString(), "https://api.platform.example");
    EXPECT_TRUE(column("delivery", "options").isNull());
    await(platform.savePickup(DeliveryPlace("Dépôt", 36.75, 3.05)));
    // Adds a member the store doesn't know, to see that later saves carry it along.
    setOptions("delivery",
               R"({"pickup": {"label": "Dépôt", "lat": 36.75, "lng": 3.05}, "other": 1})");
    // The pickup given here is ignored because the row already has one: the read below still gives
    // 36.75, 3.05 and not 0, 0. Moving the point takes savePickup().
    await(platform.save({.apiKey = "vk_2", .enabled = true, .pickup = DeliveryPlace("x", 0, 0)}));
    const std::optional<DeliveryIntegration> read = await(platform.get());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->apiKey, "vk_2");
    EXPECT_TRUE(read->usable());
    EXPECT_EQ(read->pickup, DeliveryPlace(QString::fromUtf8("Dépôt"), 36.75, 3.05));
    // Replaces the pickup member inside the existing options, so "other" stays 1 and the access
    // key is left alone.
    await(platform.savePickup(DeliveryPlace("Port", 36.8, 3.06)));
    const QJsonObject options =
        QJsonDocument::fromJson(column("delivery", "options").toString().toUtf8()).object();
    EXPECT_EQ(options["other"].toInt(), 1);
    EXPECT_EQ(await(platform.get())->pickup, DeliveryPlace("Port", 36.8, 3.06));
    EXPECT_EQ(await(platform.get())->apiKey, "vk_2");

    // One bad part drops the whole pickup point: a label of 7 loses it although lat 36 and lng 3
    // are good numbers. The key still reads.
    for (const char* foreign : {R"({"pickup": {"lat": "36", "lng": 3}})", R"({"pickup": 5})",
                                R"({"pickup": {"lat": 36, "lng": 3, "label": 7}})", "oops"}) {
        setOptions("delivery", foreign);
        const std::optional<DeliveryIntegration> odd = await(platform.get());
        ASSERT_TRUE(odd.has_value()) << foreign;
        EXPECT_EQ(odd->pickup, std::nullopt) << foreign;
        EXPECT_EQ(odd->apiKey, "vk_2") << foreign;
    }
}

TEST_F(IntegrationStoresTest, AKeyThisMachineCannotReadSurvivesASavedPickup) {
    await(platform.save({.apiKey = "vk_1", .enabled = true, .pickup = std::nullopt}));
    // Another machine's key: its cipher text is not ours.
    ColumnCipher::install(std::make_shared<InMemoryColumnKeyStore>());
    // Taken before the pickup is saved, to be compared with the column afterwards.
    const QString stored = column("delivery", "api_key").toString();
    const std::optional<DeliveryIntegration> read = await(platform.get());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->apiKey, "");
    EXPECT_FALSE(read->usable());
    // The key now reads as empty text. Were this save to write back what get() returned, it would
    // replace the cipher text with an encrypted empty key, and the machine that can read it would
    // lose its access.
    await(platform.savePickup(DeliveryPlace("Port", 36.8, 3.06)));
    EXPECT_EQ(column("delivery", "api_key").toString(), stored);
}

}  // namespace
}  // namespace kordavel::test
