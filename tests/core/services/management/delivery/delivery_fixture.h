/*
 * Gives delivery tests helpers that prepare rows with plain SQL, build delivery models in memory
 * and read the outcome back from the tables. The row helpers return the new row's id, which the
 * next helper takes as its foreign key: catalogue, then variant, then order line under an order.
 * These rows bypass the delivery service, while a model reaches it through add. Failures can be
 * provoked with a trigger and caught as text, and a subscription on the service's own bus counts
 * cancellations for the whole test.
 */
#pragma once

// A real database file with orders, their lines, catalogues and variants, and the delivery
// service over it with the real bus and resources services.
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/bus_service/events/delivery_cancelled_event.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/delivery/delivery_service_impl.h"
#include "core/services/management/resources/resources_service_imp.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/model_values.h"

#include <QCoreApplication>

#include <functional>

namespace kordavel::test {

class DeliveryFixture : public DatabaseFixture {
  protected:
    qint64 storedOrder(const char* ref = "CMD/1/2026") {
        return await(db().insert(
            "INSERT INTO \"Order\" (\"Order_ref\", \"Order_state\", \"OrderType\") VALUES (?, "
            "'confirmed', 'sell')",
            QString::fromLatin1(ref)));
    }
    qint64 catalogue(std::optional<QString> type, std::optional<QString> unit,
                     std::optional<QString> weight) {
        return await(db().insert(
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\", \"UnitOfMesure\", "
            "\"Weight\") VALUES ('C', ?, ?, ?)",
            type, unit, weight));
    }
    qint64 variant(std::optional<qint64> catalogueId) {
        return await(
            db().insert("INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", "
                        "\"ProductCatalog_ID\") VALUES ('V', '1', '2', ?)",
                        catalogueId));
    }
    qint64 orderLine(qint64 orderId, qint64 productId, const char* quantity = "1") {
        return await(db().insert(
            "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
            "\"Quantity\", \"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES "
            "(?, ?, 'L', ?, '0', '0', '0', '0')",
            orderId, productId, QString::fromLatin1(quantity)));
    }
    // An order line of a plain stocked product.
    qint64 anyOrderLine(qint64 orderId) {
        // The calls run from the inside out, because each row needs the id of the one before it.
        // The empty braces leave the unit and the weight unset.
        return orderLine(orderId, variant(catalogue(QStringLiteral("storable"), {}, {})));
    }
    qint64 carrier() {
        return await(db().insert(
            "INSERT INTO \"Partner\" (\"CompanyName\", \"PartnerType\") VALUES ('Yalidine', "
            "'transportProvider')"));
    }

    static DeliveryLineModel line(std::optional<qint64> orderLine, const char* quantity,
                                  DeliveryStatus state = DeliveryStatus::pending) {
        return DeliveryLineModel(
            {.orderLineID = orderLine, .state = state, .quantityToDeliver = d(quantity)});
    }
    // Only builds the model: nothing is stored until it is passed to add. The reference is the
    // same for each model built here.
    static DeliveryModel delivery(qint64 orderId, QList<DeliveryLineModel> lines = {},
                                  DeliveryStatus state = DeliveryStatus::pending,
                                  DeliveryType type = DeliveryType::outgoing) {
        return DeliveryModel({.deliveryRef = QStringLiteral("DEL/1/2026"),
                              .orderId = orderId,
                              .state = state,
                              .type = type,
                              .deliveryLines = std::move(lines)});
    }
    qint64 add(const DeliveryModel& model) { return await(deliveries.addDelivery(model)); }

    // The stored text of one column of one row (none: NULL).
    std::optional<QString> stored(const char* table, const char* column, qint64 id) {
        // Placeholders bind values, not identifiers, so the table and column names are put into
        // the text and only the id is bound.
        const SqlRows rows =
            await(db().select(QStringLiteral("SELECT \"%1\" AS v FROM \"%2\" WHERE \"ID\" = ?")
                                  .arg(QString::fromLatin1(column), QString::fromLatin1(table)),
                              id));
        // A missing row and a NULL column give the same empty result, so a test that must tell
        // them apart needs another query.
        if (rows.isEmpty() || rows.first().value("v").isNull()) return std::nullopt;
        return rows.first().value("v").toString();
    }
    // The states of the delivery's lines, by line id.
    QStringList lineStates(qint64 deliveryId) {
        QStringList states;
        for (const SqlRow& row : await(db().select(
                 "SELECT \"state\" AS s FROM \"Delivery_line\" WHERE \"delivery_id\" = ? ORDER "
                 "BY \"ID\"",
                 deliveryId)))
            states.append(row.value("s").toString());
        return states;
    }
    // The message of the failure of `call`, or "" when it succeeds.
    static QString failureOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& error) {
            return messageOf(error);
        }
        return {};
    }
    // The events delivered so far.
    int cancelledEvents() {
        // Runs the pending Qt events first, so that a cancellation still queued is counted. The
        // count is never reset: a test expecting one more event compares with the earlier value.
        QCoreApplication::processEvents();
        return _cancelled;
    }
    // Makes every write of that kind on the table fail, as a full disk would.
    void breakWrites(const char* table, const char* when) {
        // The trigger is named after the table alone, so a second call for the same table fails
        // even with another kind of write. Being TEMP, it stays out of the database file and ends
        // with its connection. For example, Delivery_line with INSERT creates break_Delivery_line,
        // which aborts the statement at its first inserted row; an UPDATE or DELETE matching no
        // row would not fire it.
        await(db().execute(QStringLiteral("CREATE TEMP TRIGGER break_%1 BEFORE %2 ON \"%1\" "
                                          "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                               .arg(QString::fromLatin1(table), QString::fromLatin1(when))));
    }

    // The order of these members matters: the delivery service is constructed from the two before
    // it, and the subscription below needs the bus.
    BusServiceImpl bus;
    ResourcesServiceImpl resources{service};
    DeliveryServiceImpl deliveries{bus, service, resources};

  private:
    // Declared before the subscription whose handler increments it, so it is initialised first and
    // destroyed last.
    int _cancelled = 0;
    BusSubscription _subscription =
        bus.on<DeliveryCancelledEvent>([this](const DeliveryCancelledEvent&) { ++_cancelled; });
};

}  // namespace kordavel::test
