// The account settings: the account and synchronisation tab signed out and signed in while a
// sweep runs, the users and permissions page, and the carriers tab. The signed-in states show
// an account held by the scene (its companies, members and roles as the back end would answer),
// so that no server is needed for the pictures.
#include "apps/core/settings/account_sync_page.h"
#include "apps/core/settings/delivery_platform_setting_page.h"
#include "apps/core/settings/users_permissions_page.h"
#include "core/components/routing/router_location.h"
#include "core/helpers/async/detached.h"
#include "core/services/auth/auth_exception.h"
#include "core/services/auth/auth_service.h"
#include "core/services/carriers/integration_stores.h"
#include "core/services/config/config.h"
#include "core/services/config/dot_env.h"
#include "core/services/database/secret/column_cipher.h"
#include "core/services/database/secret/in_memory_column_key_store.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/sync_service/device_binding/device_binding.h"
#include "core/services/sync_service/sync_coordinator.h"
#include "tests/screenshots/shots.h"
#include "tests/support/async.h"

#include <QTest>

using namespace kordavel;
using kordavel::shots::shoot;

namespace {

// A location that stays fixed: replacements are ignored and named navigation reports false, so
// nothing a page does here can move the scene to another address.
class SceneLocation : public RouterLocation {
  public:
    QUrl location() const override { return QUrl(QStringLiteral("/setting/account_sync")); }
    void replaceLocation(const QUrl&) override {}
    bool goNamed(const QString&, const QMap<QString, QString>&,
                 const QMap<QString, QString>&) override {
        return false;
    }
};

// The owner of "Atlas Commerce" with two members and two custom roles, as the back end answers.
class PicturedAccount : public AuthService {
  public:
    QCoro::Task<void> init() override { co_return; }
    // Signing in and out complete at once and change nothing, since the account counts as logged
    // in for its whole life.
    QCoro::Task<void> signIn(std::optional<QString>) override { co_return; }
    QCoro::Task<void> logout() override { co_return; }
    bool isLoggedIn() const override { return true; }
    // No token is ever handed out, here or from accessToken, although isLoggedIn is true; code
    // that needs a token has to cope with its absence.
    QCoro::Task<std::optional<QString>> freshAccessToken(bool) override { co_return std::nullopt; }
    // The same id as the first membership below, the one with the owner role, so the signed-in
    // user can be found among the members.
    std::optional<QString> currentUserId() const override { return QStringLiteral("user-amina"); }
    std::optional<QString> currentUserName() const override {
        return QStringLiteral("Amina Benali");
    }
    std::optional<QString> accessToken() const override { return std::nullopt; }
    QCoro::Task<CompanyModel> registerAccount(CompanyModel, Registration) override {
        // Without a co_ keyword this is a plain function, not a coroutine, so the exception leaves
        // the call itself and is not stored in the task for whoever awaits it. The other
        // operations that throw in this class behave the same way.
        throw AuthException(QStringLiteral("-"));
    }
    QCoro::Task<QList<CompanyModel>> fetchMyCompanies() override {
        co_return QList<CompanyModel>{
            CompanyModel(CompanyModel::Fields{.id = 1,
                                              .nif = QStringLiteral("001216098765432"),
                                              .companyName = QStringLiteral("Atlas Commerce")})};
    }
    // The model comes back as it was given, with no id assigned and nothing stored, so a later
    // fetchMyCompanies still lists the one company.
    QCoro::Task<CompanyModel> createCompany(CompanyModel company) override { co_return company; }
    QCoro::Task<CompanyModel> updateCompanyActivity(qint64, QString) override {
        throw AuthException(QStringLiteral("-"));
    }
    QCoro::Task<CompanyModel> setCompanyTaxRegime(qint64, TaxRegime,
                                                  std::optional<IfuActivity>) override {
        throw AuthException(QStringLiteral("-"));
    }
    // Roles carry whichever company id the caller asked for, so they belong to the requested
    // company for any argument. Their own ids, 1 and 2, are what the memberships refer to.
    QCoro::Task<QList<RoleModel>> fetchRoles(qint64 company) override {
        co_return QList<RoleModel>{
            RoleModel({.id = 1,
                       .companyId = company,
                       .name = QStringLiteral("Caissière"),
                       .permissions = {QStringLiteral("view_tickets"),
                                       QStringLiteral("manage_tickets")}}),
            RoleModel(
                {.id = 2,
                 .companyId = company,
                 .name = QStringLiteral("Responsable stock"),
                 .permissions = {QStringLiteral("view_products"), QStringLiteral("manage_products"),
                                 QStringLiteral("view_stock"), QStringLiteral("manage_stock"),
                                 QStringLiteral("view_orders")}})};
    }
    // Roles are echoed back and deletions do nothing; the list from fetchRoles stays the same
    // after either.
    QCoro::Task<RoleModel> createRole(RoleModel role) override { co_return role; }
    QCoro::Task<RoleModel> updateRole(RoleModel role) override { co_return role; }
    QCoro::Task<void> deleteRole(qint64, qint64) override { co_return; }
    // The four entries cover different shapes of a member. The owner has no custom role id, role
    // id 1 makes Yacine a "Caissière" and role id 2 makes Lina a "Responsable stock". The last has
    // neither a role id nor a user name, which leaves the page just an email address and the plain
    // member role to show.
    QCoro::Task<QList<MembershipModel>> fetchMemberships(qint64) override {
        co_return QList<MembershipModel>{
            MembershipModel({.id = 1,
                             .userId = QStringLiteral("user-amina"),
                             .role = QStringLiteral("owner"),
                             .username = QStringLiteral("Amina Benali"),
                             .email = QStringLiteral("amina@atlas.dz")}),
            MembershipModel({.id = 2,
                             .userId = QStringLiteral("user-yacine"),
                             .role = QStringLiteral("member"),
                             .roleId = 1,
                             .username = QStringLiteral("Yacine Haddad"),
                             .email = QStringLiteral("yacine@atlas.dz")}),
            MembershipModel({.id = 3,
                             .userId = QStringLiteral("user-lina"),
                             .role = QStringLiteral("member"),
                             .roleId = 2,
                             .username = QStringLiteral("Lina Ait Ali"),
                             .email = QStringLiteral("lina@atlas.dz")}),
            MembershipModel({.id = 4,
                             .userId = QStringLiteral("user-karim"),
                             .role = QStringLiteral("member"),
                             .email = QStringLiteral("karim@atlas.dz")})};
    }
    QCoro::Task<void> removeMember(qint64, qint64) override { co_return; }
    QCoro::Task<void> assignMembershipRole(qint64, qint64, std::optional<qint64>) override {
        co_return;
    }
    QCoro::Task<void> inviteDelegate(qint64, Invitation) override { co_return; }
    QCoro::Task<void> resetCompany(qint64) override { co_return; }
    // Reading these settings throws as well, so a page that asks for them takes its failure path.
    QCoro::Task<TamsiraDeliverySettings> fetchTamsiraDelivery(qint64) override {
        throw AuthException(QStringLiteral("-"));
    }
    QCoro::Task<TamsiraDeliverySettings> updateTamsiraDelivery(qint64,
                                                               TamsiraDeliverySettings) override {
        throw AuthException(QStringLiteral("-"));
    }
};

// The same services with the pictured account in place of the signed-out one.
ScreenServices withAccount(const ScreenServices& s, AuthService& auth) {
    // Every entry but auth is taken from the given services, so what the signed-in pages do to the
    // context or the synchronisation concerns the scene's own services. Designated initialisers
    // must follow the order in which the fields are declared. A field added to ScreenServices has
    // to be added here too, otherwise it gets its default value or, if it is a reference, the code
    // does not compile.
    return ScreenServices{
        .bus = s.bus,
        .database = s.database,
        .permissions = s.permissions,
        .context = s.context,
        .cash = s.cash,
        .products = s.products,
        .partners = s.partners,
        .seams = s.seams,
        .auth = auth,
        .companies = s.companies,
        .businessProfile = s.businessProfile,
        .search = s.search,
        .notifications = s.notifications,
        .sync = s.sync,
        .invoices = s.invoices,
        .quotes = s.quotes,
        .deliveries = s.deliveries,
        .taxes = s.taxes,
        .payments = s.payments,
        .invoiceCheckout = s.invoiceCheckout,
        .cancellation = s.cancellation,
        .files = s.files,
        .resources = s.resources,
        .tamsiraCategories = s.tamsiraCategories,
        .tillSale = s.tillSale,
        .accounting = s.accounting,
        .orderProgress = s.orderProgress,
        .stockTransformations = s.stockTransformations,
        .stockAdjustments = s.stockAdjustments,
        .productStock = s.productStock,
        .workingCapital = s.workingCapital,
        .tickets = s.tickets,
        .coupons = s.coupons,
        .http = s.http,
        .cashOnDelivery = s.cashOnDelivery,
        .carrierRules = s.carrierRules,
        .stockMoves = s.stockMoves,
        .stampDuty = s.stampDuty,
        .accountant = s.accountant,
        .sellerPayments = s.sellerPayments,
        .companyReset = s.companyReset,
        .companySync = s.companySync,
    };
}

// Waits until no detached task is running, for at most five seconds. The outcome is discarded, so
// a load that takes longer does not stop the scene and the picture is taken with what is there.
void waitLoads() {
    (void)QTest::qWaitFor([] { return detachedTasksRunning() == 0; }, 5000);
    shots::settle();
}

}  // namespace

KORDAVEL_SCREENSHOT_SCENE("account-settings", 95) {
    // Declared outside the blocks because the page factories capture it by reference and every
    // window of the scene but the last uses it.
    SceneLocation location;
    {
        // Each group of pictures has its own block, so the window is destroyed before the next
        // state is set up and cannot react to it.
        KordavelApp root([&] { return new AccountSyncPage(scene.services, location); });
        root.show();
        shoot(root, scene, "account-sync", "signed-out", waitLoads);
    }

    // Signed in, this device bound to the company, a sweep sending order lines.
    PicturedAccount account;
    ScreenServices signedIn = withAccount(scene.services, account);
    CurrentContextService& context = scene.services.context;
    // The selection is read before any signed-in page exists, so that it can be put back once
    // those pages are gone. Without a current context it is taken as no selection.
    const std::optional<qint64> selected =
        context.context() ? context.context()->selectedCompanyId : std::nullopt;
    // Awaited before the page is built, so its first load already finds the device bound to
    // company 1.
    test::await(DeviceBinding(scene.services.database).bind(1));
    SyncProgressNotifier& progress = scene.services.sync.progress();
    // The notifier belongs to the scene's services and is written to below, so its present value
    // is kept for the restore.
    const SyncProgress before = progress.value();
    {
        KordavelApp root([&] { return new AccountSyncPage(signedIn, location); });
        root.show();
        shoot(root, scene, "account-sync", "signed-in-syncing", [&] {
            // The page's loads end before the progress is staged, so the sending state is applied
            // to a page that already has its data.
            waitLoads();
            SyncProgress running;
            running.running = true;
            running.phase = SyncPhase::sending;
            running.table = QStringLiteral("order_line");
            // A sweep caught part of the way: 18 of 42 rows sent and none received yet.
            running.sent = 18;
            running.toSend = 42;
            running.received = 0;
            progress.setValue(running);
            shots::settle();
        });
        shoot(root, scene, "account-sync", "signed-in-synced", [&] {
            waitLoads();
            // Starts from a fresh value instead of changing the previous one, so the running flag,
            // the phase and the table name do not carry over. The 42 sent match the total of the
            // picture before.
            SyncProgress done;
            done.pending = 0;
            done.sent = 42;
            done.received = 7;
            // Taken from the scene's clock, so the time of the last synchronisation agrees with
            // the time the scene is set to.
            done.lastSyncAt = scene.seams.clock.now();
            progress.setValue(done);
            shots::settle();
        });
    }
    // Put back after the window has closed, so no page redraws for it and later users of the same
    // services do not find the staged sweep.
    progress.setValue(before);
    {
        KordavelApp root([&] { return new UsersPermissionsPage(signedIn, location); });
        root.show();
        shoot(root, scene, "users-permissions", "owner", waitLoads);
    }
    // Both signed-in pages are closed by now, so neither can change the selection again after
    // this.
    context.setSelectedCompanyId(selected);

    // The carriers: the platform's key stored (masked), Yalidine not set up yet.
    DotEnv::loadFromText(QStringLiteral(
        "velkarApi=https://api.velkar.dz\nyalidineApi=https://api.yalidine.app/v1\n"));
    // Comes after the new entries are loaded, and again after they are cleared, so that no
    // configuration read earlier is kept across either change.
    Config::forget();
    // Installed before the carrier's key is saved and removed after the window is gone, so the
    // write and the page's reads all happen under the same cipher. The column key lives in memory
    // and leaves nothing behind in a real key store.
    ColumnCipher::install(std::make_shared<InMemoryColumnKeyStore>());
    test::await(DeliveryIntegrationStore(scene.services.database, scene.seams.clock)
                    .save({.apiKey = QStringLiteral("vk_live_3f9a"),
                           .enabled = true,
                           .pickup = std::nullopt}));
    {
        // Uses the scene's own services again, not the signed-in copy, so the pictured account
        // plays no part here.
        KordavelApp root([&] { return new DeliveryPlatformSettingPage(scene.services, location); });
        root.show();
        shoot(root, scene, "carriers", "velkar-saved", waitLoads);
    }
    // Undone in the reverse order of the setup: first the cipher, then the environment entries,
    // then the configuration read from them.
    ColumnCipher::install(nullptr);
    DotEnv::clear();
    Config::forget();
}
