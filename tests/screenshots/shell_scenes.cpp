// The shell: its three frames around a page, the side bar, the quick actions, the global search
// and the notification centre.
#include "apps/core/notifications/notifications_notifier.h"
#include "apps/core/root/global_search.h"
#include "apps/core/root/root_page.h"
#include "apps/core/root/shell_host.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/models/partner/partner_model.h"
#include "core/services/bus_service/events/notification_received_event.h"
#include "core/services/management/current_context/business_profile_provider.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/partner/partner_service.h"
#include "tests/screenshots/shots.h"
#include "tests/support/async.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <memory>

using namespace kordavel;
using kordavel::shots::shoot;

namespace {

// Ends the visible dialogs among the top-level widgets and passes over hidden ones. The result
// code 0 is QDialog::Rejected, so a dialog waiting on its answer sees a cancel, not an accept.
void closeDialogs() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible()) d->done(0);
}

}  // namespace

KORDAVEL_SCREENSHOT_SCENE("shell", 20) {
    ScreenServices& services = scene.services;
    // The flag is kept so that the last line of the scene can put it back as it was found.
    const bool wasInitialized = services.context.contextInitialized();
    services.context.setInitialized(true);
    services.context.setFullName(QStringLiteral("Samira Belkacem"));
    services.context.setComapnyName(QStringLiteral("Épicerie du Port"));
    services.businessProfile.setBusinessProfile(BusinessProfile::store);
    // The three names share the prefix "Kar", so that the "kar" typed into the search further down
    // has several customers to match. The whole name goes into firstName.
    for (const char* name : {"Karim Haddad", "Karima Benali", "Karine Mansouri"})
        test::await(services.partners.addPartner(PartnerModel(
            PartnerModel::Fields{.partnerType = QList<PartnerType>{PartnerType::customer},
                                 .firstName = QString::fromUtf8(name),
                                 .phoneNumber = QStringLiteral("0555 12 34 56")})));

    std::unique_ptr<AppRouter> owned(makeAppRouter(services, nullptr));
    AppRouter* router = owned.get();
    // The host is built on a reference to the router, so it has to be deleted before the router
    // is; the end of the scene keeps that order.
    auto* host = new ShellHost(*router, services);
    {
        KordavelApp root([host] { return host; });
        root.show();
        router->go(QStringLiteral("/delivery/outgoing"));
        shoot(root, scene, QStringLiteral("shell"), QStringLiteral("frame"), [] {});

        // Notifications pushed while the shell runs: the badge and the toast.
        services.bus.fireEvent(NotificationReceivedEvent(
            AppNotification({.id = 1,
                             .type = "tamsira_order_new",
                             .title = QStringLiteral("Nouvelle commande Tamsira"),
                             .body = QStringLiteral("Commande 42 · 3 articles"),
                             .data = {{"order_id", 42}},
                             .createdAt = QDateTime::currentDateTime()})));
        // Unlike the first notification, this one carries a readAt, so it arrives already read.
        services.bus.fireEvent(NotificationReceivedEvent(
            AppNotification({.id = 2,
                             .type = "seller_payment_paid",
                             .title = QStringLiteral("Paiement reçu"),
                             .body = QStringLiteral("Le versement PAY-7 est arrivé."),
                             .readAt = QDateTime::currentDateTime(),
                             .createdAt = QDateTime::currentDateTime()})));
        shots::settle();
        shoot(root, scene, QStringLiteral("shell"), QStringLiteral("notification-toast"), [] {});

        // Without an account the page says where to sign in (its list needs the back end).
        router->go(QStringLiteral("/notifications"));
        shoot(root, scene, QStringLiteral("notifications"), QStringLiteral("signed-out"), [] {});

        router->go(QStringLiteral("/mydocuments/invoices"));
        // shoot may call this again after a resize, so whatever the previous call opened is closed
        // first. The quick actions are opened only when the frame is "root_mobile"; in another
        // frame the picture shows the invoices page as it stands.
        shoot(root, scene, QStringLiteral("shell"), QStringLiteral("quick-actions"), [host] {
            closeDialogs();
            if (host->rootPage() && host->rootPage()->frame()->objectName() == u"root_mobile")
                host->rootPage()->openQuickActions();
            shots::settle();
        });
        // The last call of the arrangement may leave its dialog open, and it would cover the
        // search pictures.
        closeDialogs();

        shoot(root, scene, QStringLiteral("search"), QStringLiteral("hits"), [host] {
            // A search page left from the previous size is dismissed and given time to go;
            // otherwise findChild below could return the old page instead of the new one.
            for (auto* page : host->window()->findChildren<GlobalSearchPage*>()) page->dismiss();
            shots::settle();
            host->rootPage()->openSearch();
            shots::settle();
            auto* page = host->window()->findChild<GlobalSearchPage*>();
            if (!page) return;
            QTest::keyClicks(page->field(), QStringLiteral("kar"));
            // Return submits the text, then the wait lasts until the page holds a result, for 5 s
            // at most. The outcome is ignored, so a search that is too slow still gives a picture.
            QTest::keyClick(page->field(), Qt::Key_Return);
            (void)QTest::qWaitFor([page] { return page->hits().has_value(); }, 5000);
        });
        for (auto* page : host->window()->findChildren<GlobalSearchPage*>()) page->dismiss();
        shots::settle();
        // Deleting a child widget also takes it out of its parent, so root does not delete it a
        // second time when the block ends.
        delete host;
    }
    owned.reset();
    services.context.setInitialized(wasInitialized);
}
