// The partner and coupon screens: the partner lists, the full partner form, the customer form
// and picker, and the coupon list, detail and form.
#include "apps/core/coupons/coupon_detail_view.h"
#include "apps/core/coupons/coupon_form_dialog.h"
#include "apps/core/coupons/coupons_view.h"
#include "apps/core/partners/customer/customer_form.h"
#include "apps/core/partners/customer/customer_picker.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/components/basics/text_views.h"
#include "core/helpers/async/detached.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/localization/localization.h"
#include "core/services/management/coupon/coupon_service.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/resources/resources_service.h"
#include "tests/screenshots/shots.h"
#include "tests/support/async.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace kordavel;
using kordavel::shots::shoot;

namespace {

// Stores sample partners and coupons, opens the screens that show them, hands each state to
// shoot() and then removes the rows. The partner pages are reached through a router, while the
// coupon list and detail are built directly. Dialogs take a longer path: a detached task opens one
// over a frame, embedded() finds its window and moves it into that frame, and done() closes it
// after the picture so that the task can end. Rows have to be stored before the screen that reads
// them is opened.
CouponDraft draftOf(std::optional<QString> code, QString name, Decimal percent) {
    CouponDraft d;
    d.code = std::move(code);
    d.name = std::move(name);
    d.percent = std::move(percent);
    return d;
}

qint64 storedPartner(ScreenServices& s, PartnerModel::Fields fields, const QString& line,
                     const QString& city) {
    // The address is stored first because the partner refers to it by id, both as its default and
    // in its list of addresses.
    const qint64 address =
        test::await(s.resources.addAddress(AddressModel({.address1 = line,
                                                         .city = city,
                                                         .countryId = QStringLiteral("DZ"),
                                                         .postalCode = QStringLiteral("16000")})));
    fields.defaultAddressID = address;
    fields.addressesIDs = QList<qint64>{address};
    return test::await(s.partners.addPartner(PartnerModel(fields)));
}

// The open dialog of that name, drawn inside `frame` so that the root's picture holds it.
QDialog* embedded(const QString& name, QWidget* frame) {
    // The dialog is opened by a detached task, so it may not exist yet when this is called.
    // qWaitFor runs the event loop meanwhile, for 3 seconds at most, and its result can be dropped
    // because `found` tells the same.
    QDialog* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            // Hidden windows are passed over, so a closed dialog of the same name is not taken. A
            // visible match that is no QDialog casts to null and the wait goes on.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == name && w->isVisible()) found = qobject_cast<QDialog*>(w);
            return found != nullptr;
        },
        3000);
    // Callers get null here and still take their picture, so they must test the pointer before
    // calling done().
    if (!found) {
        std::fprintf(stderr, "screenshots: %s did not open\n", qPrintable(name));
        return nullptr;
    }
    // As a window of its own the dialog would be missing from the picture, which grabs the root
    // and its children only. Changing the flags and the parent hides a widget in Qt, hence the
    // second show().
    found->setWindowFlags(Qt::Widget);
    frame->layout()->addWidget(found);
    found->show();
    shots::settle();
    return found;
}

// The layout is part of the contract with embedded(), which adds the dialog through
// frame->layout().
QWidget* dialogFrame() {
    auto* frame = new QWidget;
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 16);
    return frame;
}

}  // namespace

KORDAVEL_SCREENSHOT_SCENE("partners", 40) {
    ScreenServices& s = scene.services;
    // Kept so that the last line of the scene can put the context back as it was found.
    const bool wasInitialized = s.context.contextInitialized();
    s.context.setInitialized(true);
    // The order matters: index 0 is a company customer, 1 a person and 2 a provider. The customer
    // form below edits index 1, and the provider gives the full list a row that is no customer.
    QList<qint64> stored;
    stored << storedPartner(s,
                            {.partnerType = QList<PartnerType>{PartnerType::customer},
                             .companyName = QStringLiteral("Sarl Tassili Distribution"),
                             .rc = QStringLiteral("16.00.12345.40/22"),
                             .phoneNumber = QStringLiteral("0555 12 34 56"),
                             .isCompany = true},
                            QStringLiteral("12 rue Didouche Mourad"), QStringLiteral("Alger"))
           << storedPartner(s,
                            {.partnerType = QList<PartnerType>{PartnerType::customer},
                             .firstName = QStringLiteral("Karima"),
                             .lastName = QStringLiteral("Benali"),
                             .phoneNumber = QStringLiteral("0661 22 33 44")},
                            QStringLiteral("Cité des 500 logements"), QStringLiteral("Oran"))
           << storedPartner(s,
                            {.partnerType = QList<PartnerType>{PartnerType::provider},
                             .companyName = QStringLiteral("Moulins du Chélif"),
                             .rc = QStringLiteral("02.00.54321.10/19"),
                             .isCompany = true},
                            QStringLiteral("Zone industrielle"), QStringLiteral("Chlef"));

    // Owned outside the block below, so that the window goes first and the router whose view it
    // shows is still there while it closes.
    std::unique_ptr<AppRouter> owned(makeAppRouter(s, nullptr));
    AppRouter* router = owned.get();
    {
        KordavelApp root([router] { return router->view(); });
        root.show();
        router->go(QStringLiteral("/partner"));
        // Waits until no detached task is running, so that the page's background reads are
        // finished before the picture.
        shots::settleTasks();
        shoot(root, scene, QStringLiteral("partner-list"), QStringLiteral("all"), [] {});
        router->go(QStringLiteral("/clients"));
        shots::settleTasks();
        shoot(root, scene, QStringLiteral("partner-list"), QStringLiteral("clients"), [] {});
        router->go(QStringLiteral("/partner/addpartner"));
        shots::settleTasks();
        // shoot() runs this again after each resize, nine times in a full picture run: four sizes
        // in two looks and one in the third. The page is looked up anew each time, and a missing
        // one is left alone.
        shoot(root, scene, QStringLiteral("partner-form"), QStringLiteral("company"), [router] {
            QWidget* page = router->view()->findChild<QWidget*>(QStringLiteral("add_partner_page"));
            if (!page) return;
            // The details are opened only while the email field is hidden, since a second click on
            // a later run could close them again.
            if (auto* yes = page->findChild<QPushButton*>(QStringLiteral("partner_more_details"));
                yes && !page->findChild<QWidget*>(QStringLiteral("partner_email"))->isVisible())
                yes->click();
            for (QAbstractButton* b :
                 page->findChildren<QAbstractButton*>(QStringLiteral("partner_is_company_yes")))
                b->click();
            shots::settle();
        });
    }
    // The router and its pages are gone before the dialogs get a window of their own and before
    // the partners are deleted.
    owned.reset();

    {
        QWidget* frame = dialogFrame();
        KordavelApp root([frame] { return frame; });
        root.resize(1280, 800);
        root.show();
        CustomerFormDialog::Options options;
        // Index 1 is Karima Benali, a person without a company name, so the form opens on an
        // existing customer.
        options.partner = test::await(s.partners.getPartner(stored[1]));
        // The task waits for the dialog's answer while this scene goes on, so the options are
        // captured by value and the frame has to stay alive until the dialog is closed.
        startDetached([frame, &s, options] { return CustomerFormDialog::show(frame, s, options); },
                      QStringLiteral("Customer form picture"));
        QDialog* form = embedded(QStringLiteral("customer_form_dialog"), frame);
        shoot(root, scene, QStringLiteral("customer-form"), QStringLiteral("edit"), [] {});
        // This is the answer the detached task is waiting for. The settle() after it lets the task
        // finish before the next dialog opens over the same frame.
        if (form) form->done(0);
        shots::settle();

        CustomerPicker::Options pick;
        startDetached(
            [frame, &s, pick] {
                return CustomerPicker::show(frame, s, trText(QStringLiteral("customer.pick_title")),
                                            pick);
            },
            QStringLiteral("Customer picker picture"));
        QDialog* picker = embedded(QStringLiteral("customer_picker_dialog"), frame);
        // The picker waits for its answer in the background: wait for its first search's rows.
        shots::waitFor(
            [picker] {
                auto* list =
                    picker ? picker->findChild<QWidget*>(QStringLiteral("customer_picker_list"))
                           : nullptr;
                return !picker || (list && list->isVisible());
            },
            QStringLiteral("customer-picker-list"));
        shoot(root, scene, QStringLiteral("customer-picker"), QStringLiteral("list"), [] {});
        if (picker) picker->done(0);
        shots::settle();
    }

    // The dialogs and lists are closed by now, so no open screen still shows these partners.
    for (qint64 id : stored) test::await(s.partners.deletePartner(id));
    s.context.setInitialized(wasInitialized);
}

KORDAVEL_SCREENSHOT_SCENE("coupons", 41) {
    ScreenServices& s = scene.services;
    AppDatabase& db = s.database.database();
    // Expiry and redemption dates are counted from the scene's clock and not from the real day,
    // which keeps the pictures the same from run to run.
    const QDateTime now = s.seams.clock.now();
    // The three coupons cover different states: this one has a code, a limit of 10 uses and an
    // expiry 30 days ahead, the next applies without a code from 5000, and the last is switched
    // off.
    CouponDraft summerDraft =
        draftOf(QStringLiteral("ETE26"), QStringLiteral("Soldes d'été"), Decimal(15));
    summerDraft.description = QStringLiteral("Sur toute la boutique, une fois par client.");
    summerDraft.usageLimit = 10;
    summerDraft.expiresAt = now.addDays(30);
    const qint64 summer = test::await(s.coupons.save(summerDraft));
    // Redemptions name their coupon by remote id and not by the local id that save() returned, so
    // the coupon is given the 'r-ete' that the rows below carry.
    test::await(db.execute(
        QStringLiteral("UPDATE \"Coupon\" SET \"Remote_ID\" = 'r-ete' WHERE \"ID\" = ?"), summer));
    // Nine uses against the limit of 10, on nine successive days going back from now: i = 0 to 7
    // are redeemed and i = 8 is pending. The 375 discount is the coupon's 15 % of 2500.
    for (int i = 0; i < 9; ++i)
        test::await(db.execute(
            QStringLiteral("INSERT INTO \"CouponRedemption\" (\"Coupon_remote_ID\", \"Status\", "
                           "\"DiscountAmount\", \"EligibleSubtotal\", \"StoreSubtotal\", "
                           "\"BuyerKey\", \"BuyerLabel\", \"History\", \"CreatedAt\") VALUES "
                           "('r-ete', ?, '375', '2500', '2500', ?, ?, ?, ?)"),
            i == 8 ? QStringLiteral("pending") : QStringLiteral("redeemed"),
            QStringLiteral("b%1").arg(i), QStringLiteral("Client %1").arg(i + 1),
            QStringLiteral(R"([{"at":"2026-06-10T09:00:00","status":"pending"},)"
                           R"({"at":"2026-06-10T09:05:00","status":"redeemed","reason":"paid"}])"),
            now.addDays(-i)));
    // No code is given, as this coupon is marked automatic. Its fractional percentage is parsed
    // from text, where the others start from whole numbers.
    CouponDraft automaticDraft =
        draftOf(std::nullopt, QStringLiteral("Panier de 5000 DA"), Decimal::parse(u"7.5"));
    automaticDraft.automatic = true;
    automaticDraft.minAmount = Decimal(5000);
    const qint64 automatic = test::await(s.coupons.save(automaticDraft));
    CouponDraft offDraft =
        draftOf(QStringLiteral("RENTREE"), QStringLiteral("Rentrée"), Decimal(10));
    offDraft.active = false;
    const qint64 off = test::await(s.coupons.save(offDraft));

    CouponNavigation navigation;
    {
        auto* view =
            new CouponsView({s, QtTimePicker::instance()}, navigation, DeviceSize::desktop);
        KordavelApp root([view] { return view; });
        root.show();
        shots::settleTasks();
        shoot(root, scene, QStringLiteral("coupon-list"), QStringLiteral("loaded"), [] {});
    }
    {
        // Opened on the summer coupon, the one of the three that has redemptions to list.
        auto* view = new CouponDetailView({s, QtTimePicker::instance()}, navigation, summer);
        KordavelApp root([view] { return view; });
        root.show();
        shots::settleTasks();
        shoot(root, scene, QStringLiteral("coupon-detail"), QStringLiteral("used"), [view] {
            for (QAbstractButton* b :
                 view->findChildren<QAbstractButton*>(QStringLiteral("coupon_use_expand")))
                if (!b->isChecked()) {
                    b->click();
                    break;
                }
            shots::settle();
        });
    }
    {
        QWidget* frame = dialogFrame();
        KordavelApp root([frame] { return frame; });
        root.resize(1280, 800);
        root.show();
        // Read back from the store and not taken from the draft, so the form gets the saved coupon
        // as an edit would. The task below holds its own copy.
        const std::optional<CouponModel> edited = test::await(s.coupons.get(summer));
        startDetached(
            [frame, &s, edited] {
                return showCouponForm(frame, {s, QtTimePicker::instance()}, edited);
            },
            QStringLiteral("Coupon form picture"));
        QDialog* form = embedded(QStringLiteral("coupon_form_dialog"), frame);
        shoot(root, scene, QStringLiteral("coupon-form"), QStringLiteral("edit"), [] {});
        // Ends the detached task before the frame it captured goes away with this block.
        if (form) form->done(0);
        shots::settle();
    }
    // No condition is needed: the scene has a ground of its own, and the nine rows above are the
    // ones it stored. They go before the coupon they refer to.
    test::await(db.execute(QStringLiteral("DELETE FROM \"CouponRedemption\"")));
    test::await(db.execute(QStringLiteral("DELETE FROM \"Coupon\" WHERE \"ID\" IN (?, ?, ?)"),
                           summer, automatic, off));
}
