// Two devices of one company, as their users meet them. The first device is the whole program,
// started by its own main and driven through its screens; the second is a second set of the
// application's services on a database file of its own (the locator and the screens' services
// are one per process, so a second program cannot live beside the first in one test). The back
// end is the local peer, stopped and started again for real, its data kept across the restart.
#include "apps/core/app/app_screens.h"
#include "apps/core/app/kordavel_app.h"
#include "apps/core/main/main.h"
#include "apps/core/router/app_router.h"
#include "apps/core/sales_editor/search_select.h"
#include "core/components/company_profile/company_profile_pickers.h"
#include "core/locator/locator_imp.h"
#include "core/services/auth/auth_service_impl.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/database/database_service.h"
#include "core/services/sync_service/company_sync/company_sync.h"
#include "core/services/sync_service/coordinator/sync_coordinator_impl.h"
#include "core/services/sync_service/device_series/device_series.h"
#include "core/services/sync_service/realtime/realtime_sync_service_impl.h"
#include "core/services/sync_service/transport/socket_sync_service.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "tests/core/services/sync_service/end_to_end/sales_device.h"
#include "tests/support/auth_session.h"
#include "tests/support/local_env.h"
#include "tests/support/widget_lookup.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <sqlite3.h>

using namespace kordavel;
using namespace kordavel::test;
using namespace std::chrono_literals;

namespace {

constexpr int kWaitMs = 15000;

// The invoice references in a database file other than an open one, read with SQLite itself.
QStringList invoicesInFile(const QString& path) {
    QStringList refs;
    sqlite3* file = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &file, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(file, "SELECT \"Invoice_ref\" FROM \"Invoice\"", -1, &st, nullptr) ==
            SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                refs << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(file);
    refs.sort();
    return refs;
}

QStringList invoicesIn(AppDatabase& db) {
    QStringList refs;
    for (const SqlRow& row : await(db.select("SELECT \"Invoice_ref\" AS r FROM \"Invoice\"")))
        refs << row["r"].toString();
    refs.sort();
    return refs;
}

// A customer and a service sold at 1000 DA with VAT, recorded on a device.
struct Catalogue {
    qint64 customer = 0;
    qint64 product = 0;
};
Catalogue plantCatalogue(AppDatabase& db, const char* customer, const char* product) {
    Catalogue c;
    c.customer = await(
        db.insert("INSERT INTO \"Partner\" (\"FirstName\", \"PartnerType\") VALUES (?, 'customer')",
                  QString::fromUtf8(customer)));
    const qint64 vat = await(db.select("SELECT \"ID\" FROM \"Tax\" WHERE \"Name\" = 'TVA_19'"))
                           .value(0)
                           .value("ID")
                           .toLongLong();
    const qint64 catalogue = await(
        db.insert("INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\", \"UnitOfMesure\", "
                  "\"Tax_ids\") VALUES (?, 'service', 'unit', ?)",
                  QString::fromUtf8(product), QString::number(vat)));
    c.product = await(db.insert(
        "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", \"Quantity\", "
        "\"ProductCatalog_ID\") VALUES (?, '0', '1000', '0', ?)",
        QString::fromUtf8(product), catalogue));
    return c;
}

class TwoDevicesJourney : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
        env = std::make_unique<LocalEnv>(
            QMap<QString, QString>{{"backendWeb", peer.baseUrl().toString()},
                                   {"oidcIssuer", peer.issuer().toString()},
                                   {"oidcClientId", BackendPeer::clientId()}});
        Config::forget();
        // The first device's secrets in memory, its browser the stand-in, its realtime channel
        // retrying within milliseconds and its periodic sweep every half second instead of 30 s
        // (a sync asked for while a sweep runs joins that sweep, so the first one after the
        // onboarding's binding may be the periodic one); everything else is the program's own.
        locator().useForTesting<SecureStorage>(*storageA);
        locator().useForTesting<OidcTokenStore>(*tokensA);
        locator().useForTesting<BrowserLauncher>(launcherA);
        locator().overrideForTesting<RealtimeSyncService>([] {
            return std::make_unique<RealtimeSyncServiceImpl>(
                locator<TokenSource>(), locator<BusService>(),
                RealtimeTimings{.ackTimeout = 3s, .backoffUnit = 40ms, .connectTimeout = 3s});
        });
        locator().overrideForTesting<SyncCoordinator>([] {
            return std::make_unique<SyncCoordinatorImpl>(
                SyncCoordinatorImpl::Collaborators{.bus = locator<BusService>(),
                                                   .account = locator<TokenSource>(),
                                                   .selection = locator<CompanySelection>(),
                                                   .database = locator<DatabaseService>(),
                                                   .transport = locator<SyncService>(),
                                                   .company = locator<CompanySync>(),
                                                   .clock = locator<Clock>(),
                                                   .series = &locator<DeviceSeries>()},
                SyncCoordinatorTimings{
                    .sweepInterval = 500ms, .pushDelay = 100ms, .feedDelay = 50ms});
        });
        StatementLog::setEnabled(false);
        // Every error the program logs is kept and looked at once the journey is over.
        ConsoleLogger::setSink([this](const QString& line) {
            if (line.contains(QLatin1String("[ERROR]"))) errors << line;
        });
        view = new QWidget;
        new QVBoxLayout(view);
        view->layout()->setContentsMargins(0, 0, 0, 0);
        view->resize(1280, 800);
        view->show();
        await(kordavel::main(AppBinding{view, [] {}, [] {}}));
        ASSERT_TRUE(QTest::qWaitFor([this] { return root() != nullptr; }, kWaitMs));
        Localization::instance().setLanguage(QStringLiteral("en"));
    }
    void TearDown() override {
        b.reset();
        authB.reset();
        QCoreApplication::processEvents();
        QDeadlineTimer deadline(5000);
        while (detachedTasksRunning() > 0 && !deadline.hasExpired()) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible())
                    dialog->done(0);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        EXPECT_TRUE(settleDetached());
        delete view;
        locator().reset();
        env.reset();
        Config::forget();
        Localization::instance().setLanguage(QStringLiteral("fr"));
        StatementLog::setEnabled(true);
        ConsoleLogger::setSink(nullptr);
        // The back end away, or a change read before its parent, which the feed takes again.
        for (const QString& line : errors)
            EXPECT_TRUE(line.contains(QLatin1String("Connection refused")) ||
                        line.contains(QLatin1String("its parent is not here yet")))
                << line.toStdString();
    }

    // ---- the first device, through its screens ----
    KordavelApp* root() const { return view->findChild<KordavelApp*>(); }
    AppRouter& router() const { return root()->findChild<AppScreens*>()->router(); }
    AppDatabase& dbA() { return locator<DatabaseService>().database(); }
    template <typename T = QWidget>
    T* waitShown(const QString& name, QWidget* under = nullptr) {
        T* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                settleWidgets();
                found = shown<T>(under ? under : view, name);
                return found != nullptr;
            },
            kWaitMs);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QDialog* waitDialog(const QString& name) {
        QDialog* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                settleWidgets();
                // A window of its own, or a dialog drawn inside the main window.
                QList<QDialog*> dialogs = view->findChildren<QDialog*>(name);
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QDialog*>(top)) dialogs << dialog;
                for (QDialog* dialog : dialogs)
                    if (dialog->objectName() == name && dialog->isVisible()) found = dialog;
                return found != nullptr;
            },
            kWaitMs);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Clicks a button once it shows and can be clicked.
    bool click(const QString& name, QWidget* under = nullptr) {
        QPushButton* button = nullptr;
        const bool ready = QTest::qWaitFor(
            [&] {
                settleWidgets();
                button = shown<QPushButton>(under ? under : view, name);
                return button && button->isEnabled();
            },
            kWaitMs);
        EXPECT_TRUE(ready) << name.toStdString();
        if (!ready) return false;
        // Scrolled to first, as a user would: a click goes where the button is on screen.
        for (QWidget* up = button->parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(button);
        settleWidgets();
        QTest::mouseClick(button, Qt::LeftButton);
        settleWidgets();
        return true;
    }
    // Opens a line's product field, searches and takes the one choice; the editor may lay its
    // lines out again meanwhile (a change of its record), so the field is found again each time.
    bool pickProduct(const QString& field, const QString& typed, const QString& item) {
        QPointer<SearchSelect> select;
        const bool picked = QTest::qWaitFor(
            [&] {
                settleWidgets();
                if (!select) select = shown<SearchSelect>(view, field);
                if (!select) return false;
                // The popup is made on the first opening.
                if (!select->popup() || !select->popup()->isVisible()) {
                    QTest::mouseClick(select, Qt::LeftButton);
                    return false;
                }
                if (select->searchBox()->text() != typed) {
                    select->searchBox()->clear();
                    QTest::keyClicks(select->searchBox(), typed);
                    return false;
                }
                QListWidget* choices = select->choices();
                if (!choices || choices->count() != 1 || !choices->item(0)->text().startsWith(item))
                    return false;
                choices->setCurrentRow(0);
                QTest::keyClick(select->searchBox(), Qt::Key_Return);
                return true;
            },
            kWaitMs);
        EXPECT_TRUE(picked) << field.toStdString();
        return picked;
    }
    bool go(const QString& location) {
        router().go(location);
        return QTest::qWaitFor(
            [&] {
                settleWidgets();
                return router().location().path() == QUrl(location).path();
            },
            kWaitMs);
    }
    // The references in the first column of the invoice list on show.
    QStringList listedInvoices() {
        QStringList refs;
        auto* table = shown<QTableView>(view, QStringLiteral("list_table_view"));
        if (!table) return refs;
        for (int r = 0; r < table->model()->rowCount(); ++r)
            refs << table->model()->index(r, 0).data().toString().section(QStringLiteral("  "), 0,
                                                                          0);
        refs.sort();
        return refs;
    }

    // ---- the second device, through its services ----
    void startSecondDevice() {
        AuthServiceImpl::Collaborators with{.storage = storageB,
                                            .tokenStore = *tokensB,
                                            .browser = launcherB,
                                            .http = http,
                                            .clock = clock,
                                            .bus = busB,
                                            .account = hooksB};
        authB = std::make_unique<AuthServiceImpl>(
            with, AuthServiceImpl::Options{.browserTimeoutMs = kWaitMs});
        b = std::make_unique<SalesDevice>(*authB, http, clock);
    }
    // Sweeps the second device until the condition holds (its own "sync now").
    bool sweepUntil(const std::function<bool()>& done) {
        SyncSummary last;
        const bool held = QTest::qWaitFor(
            [&] {
                last = b->sweep();
                return done();
            },
            kWaitMs);
        if (!held)
            ADD_FAILURE() << "last sweep: sent " << last.sent << ", received " << last.received
                          << ", pending " << last.pending << ", "
                          << last.error.value_or(QStringLiteral("no error")).toStdString() << " / "
                          << b->coordinator.progress()
                                 .value()
                                 .blockedReason.value_or(QString())
                                 .toStdString();
        return held;
    }

    // The first device's application folder, made before the second device's.
    TempAppSupport supportA;
    QTemporaryDir data;
    BackendPeer peer{{QStringLiteral("--data-file"), data.filePath(QStringLiteral("peer.json"))}};
    std::unique_ptr<LocalEnv> env;
    // Each device has its own browser (its own cookies) and secrets.
    PeerBrowser browserA{peer};
    PeerBrowserLauncher launcherA{browserA};
    std::shared_ptr<MemorySecureStorage> storageA = std::make_shared<MemorySecureStorage>();
    std::shared_ptr<OidcTokenStore> tokensA =
        std::make_shared<OidcTokenStore>(std::make_shared<MemorySecureStorage>());
    QWidget* view = nullptr;

    PeerBrowser browserB{peer};
    PeerBrowserLauncher launcherB{browserB};
    MemorySecureStorage storageB;
    std::shared_ptr<OidcTokenStore> tokensB =
        std::make_shared<OidcTokenStore>(std::make_shared<MemorySecureStorage>());
    HttpClient http{5000};
    ManualClock clock;
    BusServiceImpl busB;
    ScriptedAccountHooks hooksB;
    std::unique_ptr<AuthServiceImpl> authB;
    std::unique_ptr<SalesDevice> b;
    QStringList errors;
};

}  // namespace

TEST_F(TwoDevicesJourney, InvoicesMadeOfflineOnEachDeviceMeetAndAResetWipesTheOtherWithACopy) {
    const QString year = QString::number(QDate::currentDate().year());

    // The first device: a fresh install signs in on the onboarding and joins company 1.
    browserA.setAccount(BackendPeer::alice());
    ASSERT_TRUE(click(QStringLiteral("have_account_button")));
    ASSERT_TRUE(click(QStringLiteral("sign_in_button")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return await(DeviceBinding(locator<DatabaseService>()).boundCompanyId()) == 1; },
        kWaitMs));
    auto* profiles = waitShown<BusinessProfilePicker>(QStringLiteral("profile_picker"));
    ASSERT_NE(profiles, nullptr);
    QTest::mouseClick(profiles->card(BusinessProfile::store), Qt::LeftButton);
    auto* regimes = waitShown<TaxRegimePicker>(QStringLiteral("regime_picker"));
    ASSERT_NE(regimes, nullptr);
    QTest::mouseClick(regimes->card(TaxRegime::real), Qt::LeftButton);
    ASSERT_TRUE(click(QStringLiteral("main_button")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return router().location().path() == "/dashboard"; }, kWaitMs));
    // Its first sweep gives it the company's first series of numbers.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !await(dbA().select("SELECT 1 FROM \"SyncState\" WHERE \"SeriesCode\" IS NOT "
                                       "NULL AND \"ChangeCursor\" IS NOT NULL"))
                        .isEmpty();
        },
        kWaitMs));
    (void)plantCatalogue(dbA(), "Yacine", "Conseil");

    // The second device signs in with the same account and works for company 1; its first
    // sweep binds it and gives it the next series.
    startSecondDevice();
    browserB.setAccount(BackendPeer::alice());
    await(authB->signIn());
    ASSERT_EQ(authB->currentUserId(), "user-alice");
    b->open();
    ASSERT_TRUE(sweepUntil([&] {
        return await(DeviceBinding(b->service).boundCompanyId()) == 1 &&
               await(b->coordinator.pendingCount()) == 0;
    }));
    const Catalogue atB = plantCatalogue(b->db(), "Samia", "Formation");
    ASSERT_TRUE(sweepUntil([&] { return await(b->coordinator.pendingCount()) == 0; }));

    // The back end goes away; each device makes an invoice meanwhile.
    peer.stop();

    ASSERT_TRUE(go(QStringLiteral("/mydocuments/order_new?type=sell")));
    ASSERT_TRUE(click(QStringLiteral("partner-choose")));
    // The picker goes when a customer is taken (it deletes itself on closing).
    QPointer<QDialog> picker = waitDialog(QStringLiteral("customer_picker_dialog"));
    ASSERT_TRUE(picker);
    QPointer<QListWidget> customers =
        waitShown<QListWidget>(QStringLiteral("customer_picker_list"), picker);
    ASSERT_TRUE(customers);
    ASSERT_TRUE(QTest::qWaitFor([&] { return customers && customers->count() > 0; }, kWaitMs));
    QTest::mouseClick(customers->viewport(), Qt::LeftButton, {},
                      customers->visualItemRect(customers->item(0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker || !picker->isVisible(); }, kWaitMs));
    ASSERT_TRUE(click(QStringLiteral("add-row")));
    ASSERT_TRUE(pickProduct(QStringLiteral("product-0"), QStringLiteral("Cons"),
                            QStringLiteral("Conseil")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* price = shown<QLineEdit>(view, QStringLiteral("price-0"));
            return price && price->text() == QLatin1String("1000");
        },
        kWaitMs));
    ASSERT_TRUE(click(QStringLiteral("action-confirm")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* invoice = shown<QPushButton>(view, QStringLiteral("action-invoice"));
            return invoice && invoice->text() == translate("doc.add_invoice");
        },
        kWaitMs));
    ASSERT_TRUE(click(QStringLiteral("action-invoice")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* invoice = shown<QPushButton>(view, QStringLiteral("action-invoice"));
            return invoice && invoice->text() == translate("doc.confirm_invoice");
        },
        kWaitMs));
    ASSERT_TRUE(click(QStringLiteral("action-invoice")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return await(dbA().select("SELECT 1 FROM \"Invoice\" WHERE \"Invoice_state\" <> "
                                      "'draft'"))
                       .size() == 1;
        },
        kWaitMs));
    const QStringList madeOnA = invoicesIn(dbA());
    ASSERT_EQ(madeOnA.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^INV/\\d+/%1$").arg(year))
                    .match(madeOnA.first())
                    .hasMatch())
        << madeOnA.first().toStdString();

    const std::optional<ProductModel> service = await(b->products.getProduct(atB.product));
    ASSERT_TRUE(service && service->productCatalog());
    const InvoicedSale sale = await(
        b->till.checkoutForCustomer({TicketCartLine(*service, Decimal::parse(QStringLiteral("2")))},
                                    atB.customer, PaymentMode::cash, true));
    const QString madeOnB = sale.invoice.invoiceRef();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^INV-2/\\d+/%1$").arg(year)).match(madeOnB).hasMatch())
        << madeOnB.toStdString();
    QStringList both = madeOnA + QStringList{madeOnB};
    both.sort();

    // The back end comes back with its data: the first device reconnects and sends its invoice
    // by itself, the second sends when it syncs; each ends with both.
    ASSERT_TRUE(peer.restart()) << peer.errorText().toStdString();
    ASSERT_TRUE(sweepUntil([&] { return invoicesIn(b->db()) == both; }))
        << invoicesIn(b->db()).join(',').toStdString();
    ASSERT_TRUE(go(QStringLiteral("/mydocuments/invoices")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listedInvoices() == both; }, kWaitMs))
        << listedInvoices().join(',').toStdString();
    EXPECT_EQ(invoicesIn(dbA()), both);

    // The owner resets the company from the first device's settings.
    ASSERT_TRUE(go(QStringLiteral("/setting/company")));
    ASSERT_TRUE(click(QStringLiteral("resetButton")));
    QDialog* reset = waitDialog(QStringLiteral("resetDialog"));
    ASSERT_NE(reset, nullptr);
    auto* word = reset->findChild<QLineEdit*>(QStringLiteral("resetInput"));
    ASSERT_NE(word, nullptr);
    QTest::keyClicks(word, word->placeholderText());
    ASSERT_TRUE(click(QStringLiteral("resetConfirm"), reset));
    ASSERT_TRUE(QTest::qWaitFor([&] { return invoicesIn(dbA()).isEmpty(); }, kWaitMs));

    // The second device learns it at its next sync: its data goes, a copy of it is kept.
    ASSERT_TRUE(sweepUntil([&] { return invoicesIn(b->db()).isEmpty(); }));
    const QStringList copies =
        QDir(b->support.path())
            .entryList({QStringLiteral("kordavel.sqlite.*.bak")}, QDir::Files, QDir::Name);
    ASSERT_EQ(copies.size(), 1) << copies.join(',').toStdString();
    EXPECT_EQ(invoicesInFile(QDir(b->support.path()).filePath(copies.first())), both);
}
