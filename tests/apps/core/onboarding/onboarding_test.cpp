/*
 * Opens the onboarding page in a router and window, clicks and types through it, and checks the
 * wizard's state, the local database, the current context and the requests a test back end
 * received. One fixture covers the activity step and the road without an account; the other signs
 * in against a local peer and covers creating, choosing and binding a company. Answers given
 * before signing in carry over into what is stored or sent later. An action that runs on has to be
 * followed by settle(). Once the page has moved to the dashboard its wizard is gone, so checks
 * then turn to the location, the database and the peer.
 */
#include "apps/core/onboarding/onboarding_form.h"
#include "apps/core/onboarding/onboarding_wizard.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/components/company_profile/company_profile_pickers.h"
#include "core/models/format/display_format.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/sync_service/device_binding/device_binding.h"
#include "tests/support/auth_session.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Drives the wizard's page as a user would: by the names of its widgets.
class WizardDriver {
  public:
    // Shows the router's view in a window of its own and settles it before asking the current
    // entry for the wizard. The factory handed to holder() yields null, so the lookup depends on
    // the page having put its own wizard there first.
    WizardDriver(ScreenServices& services, int width = 1280) {
        router = makeAppRouter(services, nullptr);
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router->view());
        window->resize(width, 900);
        window->show();
        settleWidgets();
        _wizard = &router->currentEntry()->holder<OnboardingWizard>(
            []() -> OnboardingWizard* { return nullptr; });
    }
    // The layout made the window the parent of the router's view, so the window goes first, while
    // the router behind that view still exists. Both are QPointers: one that was already destroyed
    // reads as null, and deleting null does nothing.
    ~WizardDriver() {
        delete window.data();
        delete router.data();
    }
    // The wizard of the page the driver opened; it goes with the page.
    OnboardingWizard& wizard() const { return *_wizard; }
    // Dereferences the wizard without a check, so call it only while the onboarding page is open.
    // After finishing, use location(), finished() or error().
    const OnboardingState& state() const { return wizard().state(); }
    // Settles first, so that widgets built or swapped by the previous step are in place. Tests use
    // a null result to check that something isn't on the page.
    template <typename T = QWidget>
    T* find(const QString& name) const {
        settleWidgets();
        return shown<T>(window, name);
    }
    // A failed ASSERT returns from this helper, not from the test that called it. The test is
    // marked failed but runs on, hence the widget name in each message.
    void click(const QString& name) {
        auto* target = find<QPushButton>(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        ASSERT_TRUE(target->isEnabled()) << name.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
        settleWidgets();
    }
    void chooseProfile(BusinessProfile profile) {
        auto* picker = find<BusinessProfilePicker>(QStringLiteral("profile_picker"));
        ASSERT_NE(picker, nullptr);
        QTest::mouseClick(picker->card(profile), Qt::LeftButton);
        settleWidgets();
    }
    void chooseRegime(TaxRegime regime) {
        auto* picker = find<TaxRegimePicker>(QStringLiteral("regime_picker"));
        ASSERT_NE(picker, nullptr);
        QTest::mouseClick(picker->card(regime), Qt::LeftButton);
        settleWidgets();
    }
    // The activity chips belong to the regime picker, so they are reached through the same widget
    // as the regime cards.
    void chooseActivity(IfuActivity activity) {
        auto* picker = find<TaxRegimePicker>(QStringLiteral("regime_picker"));
        ASSERT_NE(picker, nullptr);
        QTest::mouseClick(picker->chip(activity), Qt::LeftButton);
        settleWidgets();
    }
    // Selecting everything first makes the keys replace the old text instead of adding to it.
    // Nothing settles here; the next find() does.
    void type(const QString& name, const QString& text) {
        auto* edit = find<QLineEdit>(name);
        ASSERT_NE(edit, nullptr) << name.toStdString();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // False when the button is disabled and also when it isn't shown.
    bool mainEnabled() const {
        auto* main = find<QPushButton>(QStringLiteral("main_button"));
        return main && main->isEnabled();
    }
    // Waits for the running action to end.
    void settle() {
        (void)waitUntil([this] { return !_wizard || !_wizard->state().busy; }, 6000);
        // The wait also ends when the wizard disappears, because finishing replaces its page. A
        // wait that runs out isn't reported here, so callers assert the outcome themselves.
        settleWidgets();
    }
    QString location() const { return router->location().path(); }
    // The wizard finished: the page went on to the dashboard.
    bool finished() const { return location() == QLatin1String("/dashboard"); }
    // Empty when there is no error or the wizard is already gone, so it can be used in a failure
    // message after the page has changed.
    QString error() const {
        return _wizard && _wizard->state().error ? *_wizard->state().error : QString();
    }

    // QPointers, because navigation can destroy these objects while the driver lives; a destroyed
    // one then reads as null instead of dangling.
    QPointer<AppRouter> router;
    QPointer<QWidget> window;
    QPointer<OnboardingWizard> _wizard;
};

// A count query answers one row even for an empty table, so the first cell exists and gives 0 when
// no company is stored.
qint64 companyRows(AppDatabase& db) {
    return await(db.select("SELECT count(*) FROM \"Company\"")).value(0).at(0).toLongLong();
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class OnboardingTest : public ScreenFixture {};

}  // namespace

// The main button needs both a profile and a regime: a regime alone leaves it disabled, whichever
// activity was filled in for it.
TEST_F(OnboardingTest, TheActivityStepAsksProfileRegimeAndActivity) {
    WizardDriver page(*services);
    ASSERT_NE(page.find(QStringLiteral("profile_step")), nullptr);
    EXPECT_FALSE(page.mainEnabled());
    page.chooseRegime(TaxRegime::ifu);
    // No profile yet: goods.
    EXPECT_EQ(page.state().ifuActivity, IfuActivity::goods);
    EXPECT_FALSE(page.mainEnabled());
    page.chooseProfile(BusinessProfile::service);
    EXPECT_TRUE(page.mainEnabled());
    // An activity picked by hand must survive a detour through the real regime. Coming back to IFU
    // keeps autoEntrepreneur rather than suggesting an activity again.
    page.chooseActivity(IfuActivity::autoEntrepreneur);
    page.chooseRegime(TaxRegime::real);
    page.chooseRegime(TaxRegime::ifu);
    EXPECT_EQ(page.state().ifuActivity, IfuActivity::autoEntrepreneur);
    EXPECT_TRUE(page.mainEnabled());

    // A service profile suggests the services activity on a first choice of IFU.
    OnboardingWizard fresh(*services);
    // The wizard works without a page, so its setters are called directly. The profile has to be
    // set before the regime, because the suggestion is made when IFU is chosen.
    fresh.setProfile(BusinessProfile::service);
    fresh.setRegime(TaxRegime::ifu);
    EXPECT_EQ(fresh.state().ifuActivity, IfuActivity::services);
    OnboardingWizard store(*services);
    // A transformation profile gets goods, the same activity as when no profile is set.
    store.setProfile(BusinessProfile::transformation);
    store.setRegime(TaxRegime::ifu);
    EXPECT_EQ(store.state().ifuActivity, IfuActivity::goods);
    // Two blanks count as a missing value, so required() answers something other than nullopt.
    EXPECT_FALSE(OnboardingWizard::required(QStringLiteral("  ")) == std::nullopt);
}

// Follows one company from the first click to its database row, in a window 420 wide instead of
// the default 1280. The main button leaves the activity step, and the start button ends the
// standalone one.
TEST_F(OnboardingTest, TheRoadWithoutAnAccountCreatesTheCompanyOnce) {
    WizardDriver page(*services, 420);
    EXPECT_EQ(page.location(), "/onboarding");
    page.chooseProfile(BusinessProfile::store);
    page.chooseRegime(TaxRegime::real);
    page.click(QStringLiteral("main_button"));
    ASSERT_NE(page.find(QStringLiteral("standalone_panel")), nullptr);
    // Back and forth.
    page.click(QStringLiteral("back_button"));
    EXPECT_EQ(page.state().step, 0);
    page.click(QStringLiteral("main_button"));
    EXPECT_EQ(page.state().accountMode, AccountMode::standalone);

    // Blank fields: "Required" under each, nothing stored.
    page.type(QStringLiteral("full_name_field"), QStringLiteral("   "));
    page.click(QStringLiteral("start_button"));
    EXPECT_NE(page.find(QStringLiteral("full_name_field_error")), nullptr);
    EXPECT_NE(page.find(QStringLiteral("company_name_field_error")), nullptr);
    // Filled, terms not accepted.
    page.type(QStringLiteral("full_name_field"), QStringLiteral("  Amina Benali  "));
    // Both names are typed with outer blanks; the checks below expect them trimmed, so "  Amina
    // Benali  " is kept as "Amina Benali".
    page.type(QStringLiteral("company_name_field"), QStringLiteral(" Boulangerie Atlas "));
    page.click(QStringLiteral("start_button"));
    ASSERT_NE(page.find<QLabel>(QStringLiteral("error_box")), nullptr);
    EXPECT_EQ(page.find<QLabel>(QStringLiteral("error_box"))->text(),
              translate("onboarding.terms_required"));
    // Neither of the two refused attempts, blank fields and then unaccepted terms, may have
    // written a company.
    EXPECT_EQ(companyRows(db()), 0);

    QTest::mouseClick(page.find<QCheckBox>(QStringLiteral("terms_check")), Qt::LeftButton);
    page.click(QStringLiteral("start_button"));
    page.settle();
    EXPECT_TRUE(context().contextInitialized());
    EXPECT_EQ(context().context()->fullName, "Amina Benali");
    EXPECT_EQ(context().context()->companyName, "Boulangerie Atlas");
    EXPECT_EQ(context().context()->userType, "store");
    EXPECT_EQ(companyRows(db()), 1);
    // The cells below follow the order of this select: 0 is the name, 1 the category, 2 the regime
    // and 3 the currency symbol.
    const auto row =
        await(db().select("SELECT \"CompanyName\", \"ActivityCategory\", "
                          "\"Tax_regime\", \"CurrencySymbol\" FROM \"Company\""));
    EXPECT_EQ(row.value(0).at(0).toString(), "Boulangerie Atlas");
    EXPECT_EQ(row.value(0).at(1).toString(), "store");
    EXPECT_EQ(row.value(0).at(2).toString(), "real");
    // The new company has its currency, and the pages' symbol is that one.
    EXPECT_EQ(row.value(0).at(3).toString(), "DA");
    EXPECT_EQ(context().context()->preferredCurrency, "DA");
    EXPECT_EQ(display::currency(), "DA");
    EXPECT_EQ(page.location(), "/dashboard");

    // Finishing again on a device that holds a company adds no second row.
    OnboardingWizard again(*services);
    again.setProfile(BusinessProfile::store);
    again.setRegime(TaxRegime::real);
    again.setFullName(QStringLiteral("X"));
    again.setCompanyName(QStringLiteral("Other"));
    again.setTermsAccepted(true);
    // Takes the same two steps as the page's buttons: pressMain() leaves the activity step, then
    // startStandalone() creates the company.
    again.pressMain();
    again.startStandalone();
    // The start runs on after the call returns, so the rows may be counted only once the wizard
    // says it has finished.
    EXPECT_TRUE(waitUntil([&] { return again.state().finished; }));
    EXPECT_EQ(companyRows(db()), 1);
}

namespace {

// The sign-in road against the local back end and its identity provider.
class OnboardingSignInTest : public ::testing::Test {
  protected:
    // The session starts before the context service is initialised and before the services are
    // taken from the locator. The label translator and the statement log are shared settings,
    // which TearDown puts back.
    void SetUp() override {
        ASSERT_TRUE(session.start());
        setLabelTranslator(
            [](const QString& key, const TranslationArgs& args) { return translate(key, args); });
        await(locator<CurrentContextService>().init());
        services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(seams.seams()));
        StatementLog::setEnabled(false);
    }
    // The order matters: the page goes first because its wizard uses the services, then detached
    // tasks get to end while the database is still open. Only then is the database closed and the
    // services released.
    void TearDown() override {
        page.reset();
        EXPECT_TRUE(settleDetached());
        await(services->database.close());
        services.reset();
        setLabelTranslator({});
        StatementLog::setEnabled(true);
    }
    // One line for each request the peer recorded, method then path, such as "PATCH /companies/1".
    QStringList requests() {
        QStringList lines;
        for (const QJsonValue& entry : session.peer.requests())
            lines << entry["method"].toString() + " " + entry["path"].toString();
        return lines;
    }
    // Only selects the cards; it doesn't press the main button, so the page stays on the activity
    // step.
    void answerActivity() {
        page->chooseProfile(BusinessProfile::store);
        page->chooseRegime(TaxRegime::real);
    }
    // Leaves the activity step by the account button, which works without a profile or regime;
    // some tests rely on that.
    void signIn() {
        page->click(QStringLiteral("have_account_button"));
        ASSERT_NE(page->find(QStringLiteral("sign_in_panel")), nullptr);
        page->click(QStringLiteral("sign_in_button"));
        page->settle();
    }
    // Reads the binding through a new DeviceBinding on the database, not from the wizard's state.
    // Nullopt means that the device is bound to no company.
    std::optional<qint64> bound() {
        DeviceBinding binding(services->database);
        return await(binding.boundCompanyId());
    }

    // Members are destroyed in reverse order, so the page goes before the services, and both
    // before the seams and the session.
    AuthSession session;
    TestSeams seams;
    std::unique_ptr<ScreenServices> services;
    std::unique_ptr<WizardDriver> page;
};

}  // namespace

// Carol signs in with the activity already answered, so the name is the one thing still to give. A
// first click with it blank shows the field's error.
TEST_F(OnboardingSignInTest, AnAccountWithoutCompanyCreatesOneAndFinishesAtOnce) {
    session.browser.setAccount(BackendPeer::carol());
    page = std::make_unique<WizardDriver>(*services);
    answerActivity();
    signIn();
    ASSERT_TRUE(page->state().noCompany) << page->error().toStdString();
    ASSERT_NE(page->find(QStringLiteral("create_company_button")), nullptr);
    page->click(QStringLiteral("create_company_button"));
    EXPECT_NE(page->find(QStringLiteral("company_name_field_error")), nullptr);
    page->type(QStringLiteral("company_name_field"), QStringLiteral("Carol SARL"));
    page->click(QStringLiteral("create_company_button"));
    page->settle();
    ASSERT_TRUE(page->finished()) << page->error().toStdString();
    // Looks the company up by name in the peer's data, because its id is given there; the binding
    // and the context must then carry that same id.
    const QJsonObject state = session.peer.state();
    QJsonObject created;
    for (const QJsonValue& c : state["companies"].toArray())
        if (c["company_name"] == "Carol SARL") created = c.toObject();
    EXPECT_EQ(created["tax_regime"].toString(), "real");
    EXPECT_EQ(created["activity_category"].toString(), "store");
    EXPECT_EQ(bound(), qint64(created["id"].toInt()));
    EXPECT_EQ(services->context.context()->selectedCompanyId, qint64(created["id"].toInt()));
    EXPECT_TRUE(services->context.contextInitialized());
    // The regime came with the creation: not sent again.
    EXPECT_FALSE(requests().join(',').contains("PATCH /companies"));
    EXPECT_EQ(page->location(), "/dashboard");
}

// Only the profile is chosen before signing in, and the account's company has no regime on the
// server, so the wizard can't finish yet.
TEST_F(OnboardingSignInTest, ACompanyWithoutRegimeBringsTheActivityStepBackThenSendsIt) {
    session.browser.setAccount(BackendPeer::alice());
    page = std::make_unique<WizardDriver>(*services);
    page->chooseProfile(BusinessProfile::store);
    signIn();
    EXPECT_EQ(page->state().step, 0);
    ASSERT_TRUE(page->state().serverCompany);
    EXPECT_EQ(page->find<QLabel>(QStringLiteral("profile_title"))->text(),
              translate("onboarding.which_activity_of", {{"company", "Atlas Commerce"}}));
    EXPECT_EQ(page->find(QStringLiteral("have_account_button")), nullptr);
    // The device is already bound while the regime is still being asked for.
    EXPECT_EQ(bound(), 1);
    page->chooseRegime(TaxRegime::ifu);
    page->click(QStringLiteral("main_button"));
    page->settle();
    ASSERT_TRUE(page->finished()) << page->error().toStdString();
    EXPECT_TRUE(requests().contains("PATCH /companies/1"));
    QJsonObject atlas = session.peer.state()["companies"].toArray().at(0).toObject();
    EXPECT_EQ(atlas["tax_regime"].toString(), "ifu");
    // Nobody picked an activity: goods is what the wizard suggests for a store profile when IFU is
    // chosen.
    EXPECT_EQ(atlas["ifu_activity"].toString(), "goods");
    EXPECT_EQ(atlas["activity_category"].toString(), "store");
}

// Gives Alice a second company so that she has to choose, and puts a record on the device so that
// binding needs her consent. Cancelling must leave no trace; confirming binds the chosen company.
TEST_F(OnboardingSignInTest, SeveralCompaniesAreOfferedAndLocalRecordsAskBeforeBinding) {
    QJsonObject data = session.peer.state();
    // The snapshot leaves the passwords out: the peer keeps its own accounts.
    data.remove("accounts");
    QJsonArray companies = data["companies"].toArray();
    QJsonObject second{{"id", 2},
                       {"code", "C0002"},
                       {"company_name", "Atlas Gros"},
                       {"tax_regime", "real"},
                       {"activity_category", "store"}};
    companies.append(second);
    // The array taken from the object is a copy, so it has to be written back before the state
    // goes to the peer. The memberships below need the same.
    data["companies"] = companies;
    QJsonArray memberships = data["memberships"].toArray();
    memberships.append(QJsonObject{{"id", 3},
                                   {"user_id", "user-alice"},
                                   {"company_id", 2},
                                   {"role", "owner"},
                                   {"role_id", QJsonValue()}});
    data["memberships"] = memberships;
    ASSERT_TRUE(session.peer.setState(data));
    // A partner recorded on this device before any account.
    (void)await(services->database.database().insert(
        "INSERT INTO \"Partner\" (\"FirstName\", \"PartnerType\") VALUES ('Yacine', 'customer')"));

    session.browser.setAccount(BackendPeer::alice());
    page = std::make_unique<WizardDriver>(*services);
    answerActivity();
    signIn();
    ASSERT_EQ(page->state().companyChoices.size(), 2) << page->error().toStdString();
    ASSERT_NE(page->find(QStringLiteral("company_choice_1")), nullptr);
    // Choices are numbered from 0, so company_choice_1 is the second one, with id 2, as the
    // binding shows at the end.
    page->click(QStringLiteral("company_choice_1"));
    page->settle();
    ASSERT_TRUE(page->state().pendingBinding);
    ASSERT_NE(page->find(QStringLiteral("binding_warning")), nullptr);
    page->click(QStringLiteral("bind_cancel"));
    EXPECT_EQ(bound(), std::nullopt);
    EXPECT_FALSE(services->context.contextInitialized());

    // Cancelling returned to the sign-in panel, so the choice and the warning are gone through
    // again from there.
    page->click(QStringLiteral("sign_in_button"));
    page->settle();
    page->click(QStringLiteral("company_choice_1"));
    page->settle();
    page->click(QStringLiteral("bind_confirm"));
    page->settle();
    ASSERT_TRUE(page->finished()) << page->error().toStdString();
    EXPECT_EQ(bound(), 2);
    EXPECT_EQ(services->context.context()->selectedCompanyId, 2);
    // The company has its regime: it is shown, not sent.
    EXPECT_FALSE(requests().contains("PATCH /companies/2"));
}

TEST_F(OnboardingSignInTest, ASignInFailureStaysOnTheStepAndTheWayBackWithoutAccount) {
    session.browser.setAccount(BackendPeer::alice());
    // Makes the peer answer 500 on /companies, so it is the company listing that fails.
    ASSERT_TRUE(session.peer.addFailure(QJsonObject{{"path", "/companies"}, {"status", 500}}));
    page = std::make_unique<WizardDriver>(*services);
    signIn();
    ASSERT_NE(page->find<QLabel>(QStringLiteral("error_box")), nullptr);
    EXPECT_FALSE(page->state().busy);
    // The failure leaves the wizard on the account step and no longer busy, so the user can act
    // again.
    EXPECT_EQ(page->state().step, 1);
    // No profile chosen: back to the activity step, the error cleared.
    page->click(QStringLiteral("without_account_button"));
    EXPECT_EQ(page->state().step, 0);
    EXPECT_EQ(page->state().accountMode, AccountMode::standalone);
    EXPECT_FALSE(page->state().error);
}
