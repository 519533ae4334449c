/*
 * Drives the till's sale view with mouse and keys and reads back what a sale left in the holder's
 * state and the database. SetUp ends with a session open for `karim` but no view; openSale builds
 * the holder and the view over it, so it must run before the helpers that use `holder` or `view`.
 * The clicking helpers find their widgets by object name in the shown top-level windows. Work can
 * go on in detached tasks, so a test waits on a condition before it reads a result, and TearDown
 * waits for those tasks before the services go.
 */
#pragma once

// The ground of the till's sale tests: the screen fixture's services on a real database, the
// editor's seed (a company and a customer with an address), an administrator and two cashiers
// with known PINs, a register of this station opened by the first cashier, and three featured
// products without tax: a baguette (one variant), olives sold by the kilogram and a polo in two
// variants.
#include "apps/core/cash/till/till_sale_state.h"
#include "apps/core/cash/till/till_sale_view.h"
#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/cash/widgets/pin_pad.h"
#include "core/components/routing/router_location.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/models/cash/money.h"
#include "core/services/config/config.h"
#include "core/services/config/dot_env.h"
#include "core/services/database/secret/column_cipher.h"
#include "core/services/database/secret/in_memory_column_key_store.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_station_service.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/cash/pin_hasher.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "tests/core/components/component_support.h"
#include "tests/support/editor_seed.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace kordavel::test {

// A location held in memory, so the view can run without a router. It starts at /till, and a
// replacement takes effect at once.
class SaleLocation : public RouterLocation {
  public:
    QUrl location() const override { return _location; }
    void replaceLocation(const QUrl& location) override {
        _location = location;
        replaced << location.toString();
    }
    bool goNamed(const QString&, const QMap<QString, QString>&,
                 const QMap<QString, QString>&) override {
        return false;
    }
    // Every replacement is kept in order, repeated ones too; the starting /till is not among them.
    QStringList replaced;

  private:
    QUrl _location{QStringLiteral("/till")};
};

class TillSaleFixture : public ScreenFixture {
  protected:
    static constexpr const char* kAdminPin = "2580";
    static constexpr const char* kKarimPin = "1357";
    static constexpr const char* kNadiaPin = "9630";

    void SetUp() override {
        ColumnCipher::install(std::make_shared<InMemoryColumnKeyStore>());
        ScreenFixture::SetUp();
        initializeCompany();
        seed = EditorSeed::plant(db());
        // The setting is shared by the process, so it is fixed here and a test does not inherit it
        // from an earlier one.
        StampDuty::install(StampDutySettings::legacy());
        UIHelper::setTimer(&timer);
        _host = std::make_unique<QWidget>();
        _host->resize(1200, 800);
        UIHelper::setFeedbackHost(_host.get());
        // Fixed before addUser runs, which stamps the users' rows with this clock.
        seams.clock.set(QDateTime(QDate(2026, 12, 16), QTime(9, 30), Qt::LocalTime));
        await(services->cash.init());
        admin = addUser("Amina", "Belkacem", CashRole::admin, kAdminPin);
        karim = addUser("Karim", "Saidi", CashRole::cashier, kKarimPin);
        nadia = addUser("Nadia", "Ouali", CashRole::cashier, kNadiaPin);
        front = await(cash().registers().createRegister(actorOf(admin), QStringLiteral("Front")));
        await(cash().station().switchToTill(actorOf(admin), front.uuid));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto station = services->cash.station();
                return station && station->mode == StationMode::till;
            },
            5000));
        services->cash.setTill(actorOf(karim));
        session = await(cash().registers().openSession(actorOf(karim), front.uuid, 100000));
        // The copy from createRegister predates the switch and the session, so the register is
        // read again. It is the one register SetUp creates, hence the first in the list.
        front = *await(cash().registers().registers()).begin();
        baguette = catalogue("Baguette", "unit", true, nullptr, {{"Baguette", "50", nullptr}});
        olives = catalogue("Olives", "kg", true, nullptr, {{"Olives", "400", nullptr}});
        // Two colours and two sizes allow four polos, but two are planted: Red XL at 1200 and Blue
        // M at 1100. The prices differ, so a line's price tells which variant was chosen.
        const char* options =
            R"([{"name":"Couleur","type":"text","values":["Red","Blue"]},{"name":"Taille","type":"text","values":["XL","M"]}])";
        polo =
            catalogue("Polo", "unit", false, options,
                      {{"Polo", "1200",
                        R"([{"name":"Couleur","value":"Red"},{"name":"Taille","value":"XL"}])"},
                       {"Polo", "1100",
                        R"([{"name":"Couleur","value":"Blue"},{"name":"Taille","value":"M"}])"}});
    }
    void TearDown() override {
        // The view refers to the holder, so the windows go first and the holder after them.
        for (QWidget* window : owned) delete window;
        owned.clear();
        holder.reset();
        // A busy machine can keep the last writes of a sale or a booking running for seconds.
        EXPECT_TRUE(settleDetached(30000));
        UIHelper::setFeedbackHost(nullptr);
        _host.reset();
        ScreenFixture::TearDown();
        UIHelper::setTimer(nullptr);
        // Put in place for the whole process by SetUp, so it is taken out once the base class has
        // torn down.
        ColumnCipher::install(nullptr);
        DotEnv::loadFromText(QString());
        Config::forget();
    }

    CashServices& cash() { return services->cash.services(); }
    // The code joins the role's prefix and the uuid's first six characters in capitals: an
    // administrator whose uuid starts with 7b21c9 gets ADM-7B21C9. The PIN is stored as a hash.
    CashUser addUser(const char* first, const char* last, CashRole role, const char* pin) {
        const QString uuid = newCashUuid();
        CashUsersCompanion row = CashUsersCompanion::insert(
            (role == CashRole::admin ? QStringLiteral("ADM-") : QStringLiteral("CAI-")) +
                uuid.left(6).toUpper(),
            QString::fromLatin1(first), QString::fromLatin1(last), role, hasher.hashHere(pin),
            seams.clock.now(), seams.clock.now());
        row.uuid = uuid;
        await(db().insertInto(db().cashUsers(), row));
        return await(cash().store().user(uuid));
    }
    static CashActor actorOf(const CashUser& user) {
        return CashActor::signedIn(user.uuid, user.firstName + u' ' + user.lastName, user.role);
    }

    struct Variant {
        const char* description;
        const char* price;
        const char* options;
    };
    // A featured catalogue without tax and its variants' ids.
    struct Catalogue {
        qint64 id = 0;
        // In the order the variants were passed: polo.variants[0] is Red XL and polo.variants[1]
        // is Blue M.
        QList<qint64> variants;
    };
    Catalogue catalogue(const char* name, const char* unit, bool withoutOptions,
                        const char* options, const QList<Variant>& variants) {
        Catalogue c;
        c.id = await(db().insert(
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\", \"UnitOfMesure\", "
            "\"WithoutOptions\", \"Options\", \"FeaturedInTill\") VALUES (?, 'storable', ?, ?, ?, "
            "1)",
            QString::fromUtf8(name), QString::fromLatin1(unit), withoutOptions ? 1 : 0,
            options ? std::optional<QString>(QString::fromUtf8(options)) : std::nullopt));
        for (const Variant& v : variants)
            c.variants.append(await(db().insert(
                "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", "
                "\"Quantity\", \"OptionsValues\", \"ProductCatalog_ID\") VALUES (?, '1', ?, "
                "'1000', ?, ?)",
                QString::fromUtf8(v.description), QString::fromLatin1(v.price),
                v.options ? std::optional<QString>(QString::fromUtf8(v.options)) : std::nullopt,
                c.id)));
        return c;
    }

    // The sale view alone over its holder, in a window of that width.
    PosView* openSale(int width = 1400) {
        // The till's services act only for the cashier signed in at it.
        services->cash.setTill(actorOf(karim));
        // Made before the view, which takes it by reference, and from the register and session as
        // SetUp left them. Call openSale once in a test: a second call would replace the holder
        // that the first view still uses.
        holder = std::make_unique<TillSaleHolder>(*services, front, session, actorOf(karim));
        auto* window = own(new QWidget);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new PosView(*holder, *services, location, window);
        layout->addWidget(view);
        window->resize(width, 900);
        window->show();
        waitTiles(3);
        return view;
    }
    void waitTiles(int count) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // `products` holds nothing until the holder has loaded them, and the count must
                // match exactly.
                const auto& products = holder->state().products;
                return products && products->size() == count;
            },
            5000));
    }
    // A widget of that name, once shown (dialogs open from detached tasks).
    template <typename T = QWidget>
    static T* saleWindow(const QString& name, int ms = 5000) {
        T* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (window->isVisible()) {
                        if (window->objectName() == name)
                            if (auto* typed = qobject_cast<T*>(window)) found = typed;
                        if (!found)
                            if (auto* child = window->findChild<T*>(name);
                                child && child->isVisible())
                                found = child;
                    }
                return found != nullptr;
            },
            ms);
        return found;
    }
    void press(const QString& name) {
        QPushButton* button = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (button = saleWindow<QPushButton>(name, 0)) != nullptr; }, 5000))
            << name.toStdString();
        // Checked once and not waited for: a test must first wait, with `until` for example, for
        // whatever enables the button.
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The tile bears the catalogue's id, not a variant's: id 3 is posTile_3.
    void tapTile(const Catalogue& c) { press(QStringLiteral("posTile_") + QString::number(c.id)); }
    void chooseVariant(qint64 variant) {
        press(QStringLiteral("tillVariant_") + QString::number(variant));
    }
    // Types a quantity in the quantity dialog and confirms it.
    void enterQuantity(const char* quantity) {
        QLineEdit* field = saleWindow<QLineEdit>(QStringLiteral("quantity_field"));
        ASSERT_TRUE(field);
        // The typed text then replaces what the field holds; without this, "2" typed after a "1"
        // would read "12".
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(quantity));
        press(QStringLiteral("quantity_ok"));
    }
    // Waits until every line is priced.
    bool priced() {
        return QTest::qWaitFor(
            [&] {
                // An empty cart passes at once, so add the line before calling this.
                for (const TillCartLine& line : holder->state().cart)
                    if (!line.total) return false;
                return true;
            },
            5000);
    }
    bool until(const std::function<bool()>& done, int ms = 5000) {
        return QTest::qWaitFor(done, ms);
    }
    template <typename T = QWidget>
    T* in(const QString& name) {
        // Takes hidden widgets too, unlike saleWindow, and gives null when the view has none of
        // that name and type.
        return view->findChild<T*>(name);
    }
    QString text(const QString& name) {
        if (auto* label = in<QLabel>(name)) return label->text();
        if (auto* button = in<QPushButton>(name)) return button->text();
        // A missing widget reads the same as one with an empty text.
        return {};
    }
    int count(const char* table) {
        // A table name cannot be bound as a parameter, so it is joined into the statement and must
        // be a valid SQL name, quoted where needed.
        return await(db().select(QStringLiteral("SELECT COUNT(*) AS n FROM ") +
                                 QString::fromLatin1(table)))
            .value(0)
            .value(QStringLiteral("n"))
            .toInt();
    }
    QList<CashMovement> sales() {
        QList<CashMovement> found;
        // Read from the database, so a sale still being booked is absent; the session's movements
        // of other kinds are left out.
        for (const CashMovement& m : await(cash().registers().sessionMovements(session.uuid)))
            if (m.kind == MovementKind::cashSale) found << m;
        return found;
    }
    static QString snack() { return UIHelper::currentSnackBar(); }
    // Formats an amount in minor units with the till's currency, to compare with the text on
    // screen.
    QString money(qint64 minor) { return Money::format(minor, false, services->cash.currency()); }

    EditorSeed seed;
    ManualUiTimer timer;
    PinHasher hasher;
    CashUser admin;
    CashUser karim;
    CashUser nadia;
    CashRegister front;
    CashSession session;
    Catalogue baguette;
    Catalogue olives;
    Catalogue polo;
    SaleLocation location;
    std::unique_ptr<TillSaleHolder> holder;
    // Belongs to its window, so it is no longer valid once TearDown has deleted `owned`.
    PosView* view = nullptr;

  private:
    std::unique_ptr<QWidget> _host;
};

}  // namespace kordavel::test
