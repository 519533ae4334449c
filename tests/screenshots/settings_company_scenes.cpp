// The company settings: the company page of a flat-rate company with its account code, and the
// owner-only pages as a device without an account meets them (the accountant tab, the payment
// requests and one request's page show the guard's notice; their back-end states are drawn by
// the screen tests, which sign in to the local back end).
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "apps/core/settings/company_information_page.h"
#include "apps/core/settings/seller_payments_page.h"
#include "core/components/routing/router_location.h"
#include "core/helpers/async/detached.h"
#include "core/models/partner/address_model.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/company/company_service.h"
#include "tests/screenshots/shots.h"
#include "tests/support/async.h"

#include <QTest>
#include <memory>

using namespace kordavel;
using kordavel::shots::shoot;

namespace {

class StillLocation : public RouterLocation {
  public:
    QUrl location() const override { return QUrl(QStringLiteral("/setting/company")); }
    void replaceLocation(const QUrl&) override {}
    bool goNamed(const QString&, const QMap<QString, QString>&,
                 const QMap<QString, QString>&) override {
        return false;
    }
};

void waitLoads() {
    (void)QTest::qWaitFor([] { return detachedTasksRunning() == 0; }, 5000);
    shots::settle();
}

}  // namespace

KORDAVEL_SCREENSHOT_SCENE("settings-company", 60) {
    CompanyService& companies = scene.services.companies;
    test::await(companies.addCompany(
        CompanyModel(CompanyModel::Fields{.nif = QStringLiteral("000016001234567"),
                                          .nis = QStringLiteral("001616010012345"),
                                          .rc = QStringLiteral("16/00-1234567B19"),
                                          .art = QStringLiteral("16012345678"),
                                          .companyName = QStringLiteral("Atlas Commerce"),
                                          .phone = QStringLiteral("0555 12 34 56"),
                                          .email = QStringLiteral("contact@atlas.dz"),
                                          .website = QStringLiteral("https://atlas.dz"),
                                          .code = QStringLiteral("K7Q2M9X4"),
                                          .taxRegime = TaxRegime::ifu,
                                          .ifuActivity = IfuActivity::goods})));
    test::await(companies.setAddress(
        1, AddressModel(
               AddressModel::Fields{.address1 = QStringLiteral("12 rue Didouche Mourad, Alger")})));

    // The account code comes from the back end: written as a pull would.
    test::await(scene.services.database.database().execute(
        QStringLiteral("UPDATE Company SET Code = 'K7Q2M9X4'")));
    StillLocation location;
    {
        KordavelApp root([&] { return new CompanyInformationPage(scene.services, location); });
        root.show();
        waitLoads();
        shoot(root, scene, "settings-company", "ifu", waitLoads);
    }
    {
        // In the settings area, whose menu tells the two notices apart.
        std::unique_ptr<AppRouter> owned(makeAppRouter(scene.services, nullptr));
        AppRouter* router = owned.get();
        KordavelApp root([router] { return router->view(); });
        root.show();
        for (const char* section : {"accountant", "payments"}) {
            router->go(QStringLiteral("/setting/") + QString::fromLatin1(section));
            waitLoads();
            shoot(root, scene, QStringLiteral("settings-") + QString::fromLatin1(section),
                  "owner-only", waitLoads);
        }
        owned.reset();
    }
    {
        KordavelApp root([&] {
            return new SellerPaymentPage(scene.services, location, QStringLiteral("7"), false);
        });
        root.show();
        waitLoads();
        shoot(root, scene, "seller-payment", "owner-only", waitLoads);
    }
}
