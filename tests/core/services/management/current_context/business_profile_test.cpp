#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/current_context/business_profile_provider.h"
#include "core/services/management/current_context/current_context_service.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "tests/support/auth_session.h"

#include <QJsonArray>

using namespace kordavel;
using kordavel::test::AuthSession;
using kordavel::test::await;
using kordavel::test::BackendPeer;

namespace {

// The profile kept in step with the context, the local company row and the local back end.
class BusinessProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session.start());
        session.signIn(BackendPeer::alice());
        await(context().init());
        session.peer.clearRequests();
        ConsoleLogger::setSink([this](const QString& line) { logged.append(line); });
    }
    void TearDown() override {
        ConsoleLogger::setSink(nullptr);
        await(locator<DatabaseService>().close());
    }

    CurrentContextService& context() { return locator<CurrentContextService>(); }
    CompanyService& companies() { return locator<CompanyService>(); }
    BusinessProfileProvider& provider() {
        if (!_provider)
            _provider = std::make_unique<BusinessProfileProvider>(context(), companies(),
                                                                  locator<AuthService>());
        return *_provider;
    }
    // The local company row, with an administrator that any write through the service clears.
    void localCompany(const char* activity) {
        await(companies().addCompany(
            CompanyModel({.companyName = QStringLiteral("Atlas"),
                          .activityCategory = QString::fromLatin1(activity)})));
        await(locator<DatabaseService>().database().execute(
            "UPDATE \"Company\" SET \"Admin_User\" = 'owner'"));
    }
    SqlRow companyRow() {
        return await(locator<DatabaseService>().database().select(
                         "SELECT \"ActivityCategory\", \"Admin_User\" FROM \"Company\""))
            .value(0);
    }
    // The activity categories the back end took, in order; `refused` counts those it failed.
    QStringList sent(int* refused = nullptr) {
        QStringList categories;
        for (const QJsonValue& entry : session.peer.requests()) {
            if (entry["method"].toString() != "PATCH") continue;
            if (!entry["failure"].isNull() && !entry["failure"].isUndefined()) {
                if (refused) ++*refused;
                continue;
            }
            categories.append(entry["path"].toString() + u' ' +
                              entry["body"]["activity_category"].toString());
        }
        return categories;
    }

    AuthSession session;
    QStringList logged;

  private:
    std::unique_ptr<BusinessProfileProvider> _provider;
};

// A company whose category names a profile: adopted, and written on the local company only when
// it differs there; nothing goes to the back end.
TEST_F(BusinessProfileTest, AdoptsTheCompanysProfileAndWritesItLocallyWhenItDiffers) {
    localCompany("service");
    int changes = 0;
    QObject::connect(&provider(), &BusinessProfileProvider::changed, [&] { ++changes; });
    const CompanyModel remote({.id = 1, .activityCategory = QStringLiteral("store")});

    EXPECT_EQ(await(provider().adoptCompanyBusinessProfile(remote)), BusinessProfile::store);
    EXPECT_EQ(provider().value(), BusinessProfile::store);
    EXPECT_EQ(context().businessProfile(), BusinessProfile::store);
    EXPECT_EQ(companyRow()["ActivityCategory"].toString(), QStringLiteral("store"));
    EXPECT_TRUE(companyRow()["Admin_User"].isNull());
    EXPECT_EQ(changes, 1);

    await(locator<DatabaseService>().database().execute(
        "UPDATE \"Company\" SET \"Admin_User\" = 'owner'"));
    EXPECT_EQ(await(provider().adoptCompanyBusinessProfile(remote)), BusinessProfile::store);
    EXPECT_EQ(companyRow()["Admin_User"].toString(), QStringLiteral("owner"));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(sent().isEmpty());
}

// A category that names no profile: the context's profile is sent to that company; without a
// profile in the context nothing is sent and none is answered.
TEST_F(BusinessProfileTest, SendsTheContextsProfileToACompanyWithoutOne) {
    const CompanyModel remote({.id = 1, .activityCategory = QStringLiteral("bakery")});
    EXPECT_EQ(await(provider().adoptCompanyBusinessProfile(remote)), std::nullopt);
    EXPECT_TRUE(sent().isEmpty());

    context().setBusinessProfile(BusinessProfile::service);
    EXPECT_EQ(await(provider().adoptCompanyBusinessProfile(remote)), BusinessProfile::service);
    EXPECT_EQ(sent(), QStringList({"/companies/1 service"}));
    // A company without an id cannot be told.
    EXPECT_EQ(await(provider().adoptCompanyBusinessProfile(CompanyModel())),
              BusinessProfile::service);
    EXPECT_EQ(sent().size(), 1);
}

// The user's choice is set, written locally and sent to the selected company when somebody is
// signed in; a refusal of the back end is a warning, and the choice stays.
TEST_F(BusinessProfileTest, AChoiceGoesToTheSelectedCompanyWhenSignedIn) {
    localCompany("service");
    await(provider().chooseBusinessProfile(BusinessProfile::transformation));
    EXPECT_EQ(companyRow()["ActivityCategory"].toString(), QStringLiteral("transformation"));
    EXPECT_TRUE(sent().isEmpty());  // no company selected

    context().setSelectedCompanyId(1);
    ASSERT_TRUE(session.peer.addFailure(
        QJsonObject{{"method", "PATCH"}, {"path", "/companies/1"}, {"status", 500}}));
    await(provider().chooseBusinessProfile(BusinessProfile::store));
    EXPECT_EQ(provider().value(), BusinessProfile::store);
    EXPECT_TRUE(
        logged.join(u'\n').contains(QStringLiteral("Business profile not saved on the server: ")));

    await(provider().pushBusinessProfileToServer(BusinessProfile::store));
    int refused = 0;
    EXPECT_EQ(sent(&refused), QStringList({"/companies/1 store"}));
    EXPECT_EQ(refused, 1);

    await(session.auth->logout());
    session.peer.clearRequests();
    await(provider().pushBusinessProfileToServer(BusinessProfile::service));
    EXPECT_TRUE(sent().isEmpty());
}

}  // namespace
