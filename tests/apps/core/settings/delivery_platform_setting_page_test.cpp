#include "apps/core/settings/delivery_platform_setting_page.h"
#include "core/services/carriers/integration_stores.h"
#include "tests/apps/core/settings/settings_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class CarrierSettingsTest : public SettingsFixture {
  protected:
    static void SetUpTestSuite() {
        if (_peer) return;
        _peer = std::make_unique<LocalPeer>(QStringLiteral("carriers"));
        if (!_peer->start()) {
            const QString error = _peer->errorText();
            _peer.reset();
            FAIL() << error.toStdString();
        }
    }
    static void TearDownTestSuite() { _peer.reset(); }

    void SetUp() override {
        SettingsFixture::SetUp();
        ASSERT_TRUE(_peer);
        DotEnv::loadFromText(
            QStringLiteral("velkarApi=%1\nyalidineApi=%1/v1\n").arg(_peer->baseUrl()));
        Config::forget();
        _peer->clearAnswers();
        _peer->clearRequests();
    }

    // The tab, shown and loaded.
    DeliveryPlatformSettingPage* open() {
        auto* page = new DeliveryPlatformSettingPage(*services, location);
        root = window(page);
        EXPECT_TRUE(settleUntil(
            [page] { return !page->delivery()->loading() && !page->yalidine()->loading(); }));
        return page;
    }
    LocalPeer& peer() { return *_peer; }
    // The stored key column as the file holds it.
    QString storedKeyColumn(const QString& provider) {
        return await(db().select("SELECT api_key FROM integrations WHERE provider = ?", provider))
            .value(0)
            .at(0)
            .toString();
    }
    QString storedOptions(const QString& provider) {
        return await(db().select("SELECT options FROM integrations WHERE provider = ?", provider))
            .value(0)
            .at(0)
            .toString();
    }

    QWidget* root = nullptr;

  private:
    static inline std::unique_ptr<LocalPeer> _peer;
};

}  // namespace

TEST_F(CarrierSettingsTest, WithoutStoredAccessTheFieldsAreEmptyAndNothingCanBeTestedOrSaved) {
    auto* page = open();
    auto* velkar = page->delivery();
    auto* yal = page->yalidine();
    EXPECT_EQ(velkar->keyField()->edit()->text(), "");
    EXPECT_TRUE(velkar->enabledSwitch()->isChecked());
    EXPECT_TRUE(yal->enabledSwitch()->isChecked());
    EXPECT_FALSE(velkar->testButton()->isEnabled());
    EXPECT_FALSE(velkar->saveButton()->isEnabled());
    EXPECT_FALSE(yal->testButton()->isEnabled());
    EXPECT_FALSE(yal->saveButton()->isEnabled());
    // Perishable goods: the platform takes them, Yalidine does not.
    EXPECT_EQ(shown<QLabel>(root, "velkar_section_perishable_chip")->text(),
              translate("carrier.perishable_yes"));
    EXPECT_EQ(shown<QLabel>(root, "yalidine_section_perishable_chip")->text(),
              translate("carrier.perishable_no"));

    // Blanks are no key; an id without a token is not enough.
    typeInto(root, "velkar_key", "   ");
    EXPECT_FALSE(velkar->testButton()->isEnabled());
    EXPECT_FALSE(velkar->saveButton()->isEnabled());
    typeInto(root, "yalidine_id", "123");
    EXPECT_FALSE(yal->testButton()->isEnabled());
    typeInto(root, "yalidine_token", " \t");
    EXPECT_FALSE(yal->saveButton()->isEnabled());
    EXPECT_TRUE(peer().requests().isEmpty());
}

// A read of the stored access that fails says so on each section's status line with Retry, the
// form still shown; Retry once the table reads again shows what was stored.
TEST_F(CarrierSettingsTest, AFailedReadOfTheAccessIsShownWithARetryThatReadsItAgain) {
    DeliveryIntegrationStore store(services->database, seams.clock);
    await(store.save({.apiKey = "vk_kept", .enabled = false, .pickup = std::nullopt}));
    await(db().execute(QStringLiteral("ALTER TABLE integrations RENAME TO integrations_x")));
    auto* page = open();
    for (CarrierSection* section :
         std::initializer_list<CarrierSection*>{page->delivery(), page->yalidine()}) {
        SCOPED_TRACE(section->objectName().toStdString());
        const QString prefix = section->objectName() + QStringLiteral("_load");
        auto* error = section->findChild<QLabel*>(prefix + QStringLiteral("_error"));
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->isVisible());
        EXPECT_FALSE(error->text().isEmpty());
        ASSERT_NE(section->findChild<QPushButton*>(prefix + QStringLiteral("_retry")), nullptr);
        EXPECT_TRUE(section->saveButton()->isVisible());
    }
    EXPECT_EQ(page->delivery()->keyField()->edit()->text(), "");

    await(db().execute(QStringLiteral("ALTER TABLE integrations_x RENAME TO integrations")));
    const QString velkar = page->delivery()->objectName() + QStringLiteral("_load");
    QTest::mouseClick(page->delivery()->findChild<QPushButton*>(velkar + QStringLiteral("_retry")),
                      Qt::LeftButton);
    ASSERT_TRUE(settleUntil([page] {
        return page->delivery()->keyField()->edit()->text() == QStringLiteral("vk_kept");
    }));
    EXPECT_FALSE(page->delivery()->enabledSwitch()->isChecked());
    EXPECT_FALSE(
        page->delivery()->findChild<QLabel*>(velkar + QStringLiteral("_error"))->isVisible());
}

TEST_F(CarrierSettingsTest, TheVelkarKeyIsTestedAsTypedAndStoredTrimmedEncryptedAndMasked) {
    // The pickup point saved by the booking dialog must survive a new key.
    DeliveryIntegrationStore store(services->database, seams.clock);
    await(store.save({.apiKey = "vk_old", .enabled = false, .pickup = std::nullopt}));
    await(store.savePickup(DeliveryPlace{"Dépôt", 36.75, 3.05}));
    peer().answer(
        R"({"path": "/api/v1/me", "headers": {"X-Api-Key": "vk_live_good"}, "json": {"email": "ops@atlas.dz"}})");
    peer().answer(
        R"({"path": "/api/v1/me", "status": 401, "json": {"error": {"message": "Invalid API key"}}})");

    auto* page = open();
    auto* velkar = page->delivery();
    SecretField* key = velkar->keyField();
    EXPECT_EQ(key->edit()->text(), "vk_old");
    EXPECT_FALSE(velkar->enabledSwitch()->isChecked());
    // The stored key is never shown unless the eye is pressed.
    EXPECT_TRUE(key->obscured());
    EXPECT_EQ(key->edit()->echoMode(), QLineEdit::Password);

    typeInto(root, "velkar_key", "wrong");
    clickOn(root, "velkar_section_test");
    ASSERT_TRUE(settleUntil([velkar] { return !velkar->testing(); }));
    EXPECT_FALSE(velkar->testPassed());
    EXPECT_EQ(*velkar->testResult(),
              translate("deliveryp.test_failed", {{"error", "Invalid API key"}}));
    // A test stores nothing.
    EXPECT_EQ(await(store.get())->apiKey, "vk_old");

    typeInto(root, "velkar_key", "  vk_live_good ");
    clickOn(root, "velkar_section_test");
    ASSERT_TRUE(settleUntil([velkar] { return !velkar->testing(); }));
    EXPECT_TRUE(velkar->testPassed());
    // No full name: the e-mail.
    EXPECT_EQ(*velkar->testResult(), translate("deliveryp.test_ok", {{"account", "ops@atlas.dz"}}));
    EXPECT_EQ(peer().requests().last()["headers"]["x-api-key"].toString(), "vk_live_good");

    QTest::mouseClick(key->eye(), Qt::LeftButton);
    EXPECT_FALSE(key->obscured());
    QTest::mouseClick(velkar->enabledSwitch(), Qt::LeftButton, {}, QPoint(6, 6));
    clickOn(root, "velkar_section_save");
    ASSERT_TRUE(settleUntil([velkar] { return !velkar->saving(); }));
    EXPECT_EQ(UIHelper::currentSnackBar(), translate("deliveryp.saved"));
    const auto stored = await(store.get());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->apiKey, "vk_live_good");
    EXPECT_TRUE(stored->enabled);
    ASSERT_TRUE(stored->pickup);
    EXPECT_EQ(stored->pickup->label(), QString::fromUtf8("Dépôt"));
    // Encrypted at rest, masked again once saved.
    EXPECT_FALSE(storedKeyColumn("delivery").contains("vk_live_good"));
    EXPECT_TRUE(key->obscured());
}

TEST_F(CarrierSettingsTest, TheVelkarAccountNameFallsBackToTheEmailThenToNothing) {
    struct Case {
        const char* account;
        QString shown;
    };
    const QList<Case> cases = {
        {R"({"full_name": "Atlas SARL", "email": "a@b.dz"})", "Atlas SARL"},
        {R"({"full_name": "", "email": "a@b.dz"})", "a@b.dz"},
        {R"({})", ""},
    };
    auto* page = open();
    typeInto(root, "velkar_key", "vk_1");
    for (const Case& c : cases) {
        peer().clearAnswers();
        peer().answer(QStringLiteral(R"({"path": "/api/v1/me", "json": %1})")
                          .arg(QString::fromUtf8(c.account))
                          .toUtf8()
                          .constData());
        clickOn(root, "velkar_section_test");
        ASSERT_TRUE(settleUntil([page] { return !page->delivery()->testing(); }));
        EXPECT_EQ(*page->delivery()->testResult(),
                  translate("deliveryp.test_ok", {{"account", c.shown}}))
            << c.account;
    }
}

TEST_F(CarrierSettingsTest, AWrongYalidineTokenFailsAndTheStoredWilayaStaysOffered) {
    YalidineIntegrationStore store(services->database, seams.clock);
    await(store.save({.apiId = "111", .apiToken = "tok_old", .fromWilaya = "Tlemcen"}));
    peer().answer(
        R"({"path": "/v1/wilayas/", "headers": {"X-API-ID": "111", "X-API-TOKEN": "tok_good"},
                     "json": {"has_more": false, "data": [{"id": 16, "name": "Alger"}, {"id": 31, "name": "Oran"}]}})");
    peer().answer(
        R"({"path": "/v1/wilayas/", "status": 401, "json": {"error": {"message": "Invalid credentials"}}})");

    auto* page = open();
    auto* yal = page->yalidine();
    EXPECT_EQ(yal->idField()->text(), "111");
    EXPECT_TRUE(yal->tokenField()->obscured());
    // Only the stored wilaya until a test lists them, and it is the one chosen.
    EXPECT_EQ(yal->wilayaChoices(), QStringList{"Tlemcen"});
    EXPECT_EQ(yal->wilayaBox()->currentText(), "Tlemcen");

    typeInto(root, "yalidine_token", "tok_bad");
    clickOn(root, "yalidine_section_test");
    ASSERT_TRUE(settleUntil([yal] { return !yal->testing(); }));
    EXPECT_FALSE(yal->testPassed());
    EXPECT_EQ(*yal->testResult(),
              translate("deliveryp.test_failed", {{"error", "Invalid credentials"}}));
    EXPECT_EQ(await(store.get())->apiToken, "tok_old");

    typeInto(root, "yalidine_token", " tok_good ");
    clickOn(root, "yalidine_section_test");
    ASSERT_TRUE(settleUntil([yal] { return !yal->testing(); }));
    ASSERT_TRUE(yal->testPassed()) << yal->testResult().value_or("").toStdString();
    EXPECT_EQ(*yal->testResult(), translate("yal.test_ok", {{"count", "2"}}));
    // The carrier did not return it: still offered last, still chosen.
    EXPECT_EQ(yal->wilayaChoices(), (QStringList{"Alger", "Oran", "Tlemcen"}));
    EXPECT_EQ(yal->wilayaBox()->currentText(), "Tlemcen");

    yal->wilayaBox()->setFocus();
    QTest::keyClick(yal->wilayaBox(), Qt::Key_Home);
    EXPECT_EQ(yal->fromWilaya(), "Alger");
    // Chosen, not stored before Save.
    EXPECT_EQ(await(store.get())->fromWilaya, "Tlemcen");
    clickOn(root, "yalidine_section_save");
    ASSERT_TRUE(settleUntil([yal] { return !yal->saving(); }));
    EXPECT_EQ(UIHelper::currentSnackBar(), translate("yal.saved"));
    const auto stored = await(store.get());
    EXPECT_EQ(stored->apiToken, "tok_good");
    EXPECT_EQ(stored->fromWilaya, "Alger");
    EXPECT_FALSE(storedKeyColumn("yalidine").contains("tok_good"));
}

TEST_F(CarrierSettingsTest, SavingYalidineWithoutWilayaWritesEmptyOptions) {
    YalidineIntegrationStore yalidine(services->database, seams.clock);
    IntegrationStore raw(services->database, seams.clock, QStringLiteral("yalidine"));
    await(raw.save({.apiUrl = "https://x",
                    .apiKey = "t",
                    .apiId = "9",
                    .options = R"({"legacy": true, "from_wilaya": ""})"}));
    auto* page = open();
    EXPECT_TRUE(page->yalidine()->wilayaChoices().isEmpty());
    clickOn(root, "yalidine_section_save");
    ASSERT_TRUE(settleUntil([page] { return !page->yalidine()->saving(); }));
    EXPECT_EQ(storedOptions("yalidine"), "{}");
}
