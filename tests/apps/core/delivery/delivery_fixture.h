/*
 * Sets up a seeded company in a test database and gives tests short helpers to insert orders,
 * store deliveries, read or set stock levels and wait for detached work. Orders and stock levels
 * are written with plain SQL while deliveries go through the delivery service, so a test fixes its
 * starting point and then drives the provider. The helpers rely on the seed and services made in
 * SetUp(), and the provider is built from those services on first use. The peers are static and
 * outlive a single test, so startPeers() has to run before SetUp() for configure() to pick up
 * their addresses.
 */
#pragma once

// The ground of the delivery screens' tests: the screen fixture's services on a real database,
// the editor's seed (a company, products with stock, a customer and a supplier), orders with
// their deliveries, and the local carrier and tile peers for the carriers' and the map's tests.
#include "apps/core/delivery/application/delivery_provider.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/models/business/delivery_model.h"
#include "core/services/config/config.h"
#include "core/services/config/dot_env.h"
#include "core/services/database/secret/column_cipher.h"
#include "core/services/database/secret/in_memory_column_key_store.h"
#include "core/services/management/delivery/delivery_service.h"
#include "tests/core/components/component_support.h"
#include "tests/support/editor_seed.h"
#include "tests/support/local_peer.h"
#include "tests/support/screen_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace kordavel::test {

// The quantity stays text and is bound as written into the order line. The pointer is not owned,
// so it must outlive the call, as a literal does.
struct SeededLine {
    qint64 product;
    const char* quantity;
};

class DeliveryFixture : public ScreenFixture {
  protected:
    // The peers start once for a suite that asks for them.
    static void startPeers() {
        // A peer that already runs is kept, so calling this again starts nothing twice.
        if (!_carriers) {
            _carriers = std::make_unique<LocalPeer>(QStringLiteral("carriers"));
            if (!_carriers->start()) {
                // The text is copied out first because reset() destroys the peer that holds it.
                // The pointer ends up null, so a later call tries again. FAIL() returns from this
                // function only, and the tiles' peer is then not started.
                const QString error = _carriers->errorText();
                _carriers.reset();
                FAIL() << error.toStdString();
            }
        }
        if (!_tiles) {
            _tiles = std::make_unique<LocalPeer>(QStringLiteral("tiles"));
            if (!_tiles->start()) {
                const QString error = _tiles->errorText();
                _tiles.reset();
                FAIL() << error.toStdString();
            }
        }
    }
    // The pointers are shared by the suites built on this fixture. Emptying them makes the next
    // suite start without peers unless it asks for its own.
    static void TearDownTestSuite() {
        _carriers.reset();
        _tiles.reset();
    }

    void SetUp() override {
        // A fresh key store is in place before the base set-up and the seed run.
        ColumnCipher::install(std::make_shared<InMemoryColumnKeyStore>());
        ScreenFixture::SetUp();
        initializeCompany();
        seed = EditorSeed::plant(db());
        // UIHelper gets the bare address of a member, which is why TearDown() takes it back before
        // the fixture is destroyed.
        UIHelper::setTimer(&timer);
        _host = std::make_unique<QWidget>();
        _host->resize(1200, 800);
        UIHelper::setFeedbackHost(_host.get());
        // The fixed time falls on the delivery date that delivery() stores, one day after the
        // order date that order() writes.
        seams.clock.set(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC));
        configure();
    }
    void TearDown() override {
        // The pages first, then the holder they show, then the services under both.
        for (QWidget* window : owned) delete window;
        // The pointers dangle after the deletes, so the list is emptied before later steps can use
        // them.
        owned.clear();
        // Detached work may still reach the provider, so it has to finish before the reset below.
        // EXPECT instead of ASSERT lets the rest of the teardown run after a failure.
        EXPECT_TRUE(settleDetached());
        _provider.reset();
        // The host's address is withdrawn before the widget behind it is destroyed.
        UIHelper::setFeedbackHost(nullptr);
        _host.reset();
        ScreenFixture::TearDown();
        UIHelper::setTimer(nullptr);
        ColumnCipher::install(nullptr);
        DotEnv::loadFromText(QString());
        Config::forget();
    }

    // The carriers, the platform, the routes and the tiles at the peers (or nowhere).
    void configure() {
        const QString carriers =
            _carriers ? _carriers->baseUrl() : QStringLiteral("http://127.0.0.1:9");
        const QString tiles = _tiles ? _tiles->baseUrl() : QStringLiteral("http://127.0.0.1:9");
        // The first value fills three places: both carrier APIs, one with a version path behind
        // it, and the routing server. The carriers' peer therefore answers route requests too.
        DotEnv::loadFromText(
            QStringLiteral("velkarApi=%1\nvelkarWeb=https://track.example\n"
                           "yalidineApi=%1/v1\nyalidineWeb=https://yal.example/suivi\n"
                           "mapTiles=%2\nroutingServer=%1\n")
                .arg(carriers, tiles));
        Config::forget();
        // Only the carriers' peer is wiped here; the tiles' peer keeps what it holds from one test
        // to the next.
        if (_carriers) {
            _carriers->clearAnswers();
            _carriers->clearRequests();
        }
    }
    // Needs a successful startPeers(); without it the pointer is null. The same holds for tiles()
    // and answer().
    LocalPeer& carriers() { return *_carriers; }
    LocalPeer& tiles() { return *_tiles; }
    void answer(const char* json) { _carriers->answer(json); }

    // An order of that type with one line a product; its lines' ids in order.
    struct SeededOrder {
        qint64 id = 0;
        QList<qint64> lines;
    };
    // A sale goes to the seeded customer and home address, a purchase to the supplier with no
    // address, unless a partner is given. The amounts are fixed and not worked out from the lines.
    SeededOrder order(OrderType type, const QList<SeededLine>& lines,
                      std::optional<qint64> partner = std::nullopt) {
        SeededOrder o;
        const qint64 who =
            partner.value_or(type == OrderType::sell ? seed.customer : seed.supplier);
        o.id = await(db().insert(
            "INSERT INTO \"Order\" (\"Order_ref\", \"Partner_ID\", \"Order_date\", "
            "\"Delivery_address_ID\", \"Total_amount\", \"Order_state\", \"OrderType\", "
            "\"No_stamp_duty\") VALUES (?, ?, '2026-03-09T10:00:00.000', ?, '1500', 'confirmed', "
            "?, 0)",
            QStringLiteral("CMD/%1/2026").arg(++_orders), who,
            type == OrderType::sell ? std::optional<qint64>(seed.homeAddress) : std::nullopt,
            enumName(type)));
        // Each insert is awaited before the next, so lines[i] is the row of the i-th argument.
        // delivery() pairs its quantities by that index.
        for (const SeededLine& line : lines)
            o.lines.append(await(db().insert(
                "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
                "\"Quantity\", \"Unit_price\", \"Discount\", \"Total_amount\", \"Total_tax\", "
                "\"Total_HT\") VALUES (?, ?, '', ?, '100', '0', '0', '0', '0')",
                o.id, line.product, QString::fromLatin1(line.quantity))));
        return o;
    }

    // A delivery of the order in that state, its lines to deliver the order's quantities (and,
    // past pending, delivered).
    qint64 delivery(const SeededOrder& o, DeliveryStatus state, DeliveryType type,
                    const QList<const char*>& quantities, QString ref = {},
                    std::optional<QString> tracking = std::nullopt) {
        QList<DeliveryLineModel> lines;
        // Fewer quantities than order lines leave the later lines out of the delivery; more would
        // read past the end of o.lines.
        for (int i = 0; i < quantities.size(); ++i) {
            const Decimal q = Decimal::parse(QString::fromLatin1(quantities.at(i)));
            // Every state but pending and draft counts as shipped, so a canceled delivery of "1"
            // also stores 1 as delivered.
            const bool shipped = state != DeliveryStatus::pending && state != DeliveryStatus::draft;
            lines.append(DeliveryLineModel(
                {.orderLineID = o.lines.at(i),
                 .state = state,
                 .delivredQuantity = shipped ? std::optional<Decimal>(q) : std::nullopt,
                 .quantityToDeliver = q}));
        }
        if (ref.isEmpty()) ref = QStringLiteral("DEL/%1/2026").arg(++_deliveries);
        // Stored directly in the given state, without the provider's shipping or delivering steps.
        // A tracking reference also sets external transport as the method; without one the method
        // stays empty.
        return await(services->deliveries.addDelivery(DeliveryModel(
            {.deliveryRef = ref,
             .deliveryDate = QDateTime(QDate(2026, 3, 10), QTime(0, 0)),
             .orderId = o.id,
             .deliveryAddressID = seed.homeAddress,
             .state = state,
             .type = type,
             .deliveryLines = lines,
             .deliveryMethod =
                 tracking ? std::optional<DeliveryMethod>(DeliveryMethod::externalTransport)
                          : std::nullopt,
             .trackingRef = tracking})));
    }
    // Reads the delivery anew on each call, so a test sees what was saved and not an earlier copy.
    // The id must exist, as the result is dereferenced unchecked.
    DeliveryModel stored(qint64 id) { return *await(services->deliveries.getDelivery(id)); }

    // A product's running quantities, as text.
    struct Levels {
        QString available, reserved, incoming;
    };
    Levels levels(qint64 product) {
        const SqlRow row =
            await(db().select("SELECT \"Quantity\" AS q, \"reservedQuantity\" AS r, "
                              "\"previewQuantity\" AS p FROM \"Product\" WHERE \"ID\" = ?",
                              product))
                .value(0);
        // NULL reads as "0", and other values take Decimal's own text form, so tests can compare
        // plain strings.
        auto text = [](const QVariant& v) {
            return v.isNull() ? QStringLiteral("0") : Decimal::parse(v.toString()).toString();
        };
        return {text(row.value("q")), text(row.value("r")), text(row.value("p"))};
    }
    // Overwrites the three columns directly and adds no stock move, so stock move counts are
    // unaffected.
    void setLevels(qint64 product, const char* available, const char* reserved,
                   const char* incoming) {
        await(db().update("UPDATE \"Product\" SET \"Quantity\" = ?, \"reservedQuantity\" = ?, "
                          "\"previewQuantity\" = ? WHERE \"ID\" = ?",
                          QString::fromLatin1(available), QString::fromLatin1(reserved),
                          QString::fromLatin1(incoming), product))
            .ignored();
    }
    int count(const char* sql) { return await(db().select(sql)).value(0).at(0).toInt(); }

    // Later calls return the same object, so its type, list and selection last through a test
    // until dropProvider().
    DeliveryProvider& provider() {
        if (!_provider)
            _provider = std::make_unique<DeliveryProvider>(*services, nullptr,
                                                           std::chrono::milliseconds(20));
        return *_provider;
    }
    void dropProvider() { _provider.reset(); }

    // Lets detached work and answers from the peers arrive until `done` (at most 10 s).
    static bool settleUntil(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Asked once more after the loop, so a condition met by the last events still counts;
        // false means that the time ran out.
        return done();
    }
    // The same while the clock moves on: a data change reloads after its quiet time on it.
    bool settleQuietUntil(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // The manual timer gains 10 ms a turn however long the turn really took, while the
            // deadline above runs on real time.
            timer.advance(10);
        }
        return done();
    }

    EditorSeed seed;
    ManualUiTimer timer;

  private:
    std::unique_ptr<QWidget> _host;
    std::unique_ptr<DeliveryProvider> _provider;
    int _orders = 0;
    int _deliveries = 0;
    static inline std::unique_ptr<LocalPeer> _carriers;
    static inline std::unique_ptr<LocalPeer> _tiles;
};

}  // namespace kordavel::test
