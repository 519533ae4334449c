/*
 * Links the database's tablesChanged signal to the bus. Each announced batch of SQL table names is
 * looked up in a fixed map; names found there become sync keys, each fired on its own, and the
 * collected keys then go out together. Nothing is heard before start(), and the connection is cut
 * when this object is destroyed.
 */
#include "core/services/sync_service/triggers/sync_change_detector_impl.h"

#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/bus_service/events/local_data_changed_event.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"

#include <QObject>
#include <QSet>

namespace kordavel {

SyncChangeDetectorImpl::SyncChangeDetectorImpl(DatabaseService& database, BusService& bus)
    : _database(database), _bus(bus) {}

SyncChangeDetectorImpl::~SyncChangeDetectorImpl() {
    // The handler is connected without a receiver object, so destroying the detector would not end
    // it by itself; left in place it could fire on a bus already gone. Before start() the
    // connection is empty and this does nothing.
    QObject::disconnect(_subscription);
}

const QHash<QString, QString>& SyncChangeDetectorImpl::watchedTables() {
    // Built once, on first use. Lookups are exact and case-sensitive, so a name must be spelled as
    // the signal gives it: "Order_line" matches, "OrderLine" does not. A table absent here fires
    // no event.
    static const QHash<QString, QString> tables{
        {QStringLiteral("File"), QStringLiteral("file")},
        {QStringLiteral("Address"), QStringLiteral("address")},
        {QStringLiteral("Tax"), QStringLiteral("tax")},
        {QStringLiteral("Partner"), QStringLiteral("partner")},
        {QStringLiteral("AccountMove"), QStringLiteral("account_move")},
        {QStringLiteral("AccountMoveLine"), QStringLiteral("account_move_line")},
        {QStringLiteral("Product"), QStringLiteral("product")},
        {QStringLiteral("ProductCatalog"), QStringLiteral("product_catalog")},
        {QStringLiteral("Order"), QStringLiteral("order")},
        {QStringLiteral("Order_line"), QStringLiteral("order_line")},
        {QStringLiteral("Quote"), QStringLiteral("quote")},
        {QStringLiteral("Quote_line"), QStringLiteral("quote_line")},
        {QStringLiteral("Coupon"), QStringLiteral("coupon")},
        {QStringLiteral("Invoice"), QStringLiteral("invoice")},
        {QStringLiteral("Invoice_line"), QStringLiteral("invoice_line")},
        {QStringLiteral("Ticket"), QStringLiteral("ticket")},
        {QStringLiteral("Ticket_line"), QStringLiteral("ticket_line")},
        {QStringLiteral("Delivery"), QStringLiteral("delivery")},
        {QStringLiteral("Delivery_line"), QStringLiteral("delivery_line")},
        {QStringLiteral("Payment"), QStringLiteral("payment")},
        {QStringLiteral("StockRecipe"), QStringLiteral("stock_recipe")},
        {QStringLiteral("StockRecipeLine"), QStringLiteral("stock_recipe_line")},
        {QStringLiteral("StockTransformation"), QStringLiteral("stock_transformation")},
        {QStringLiteral("StockTransformationLine"), QStringLiteral("stock_transformation_line")},
        {QStringLiteral("StockAdjustment"), QStringLiteral("stock_adjustment")},
        {QStringLiteral("CouponRedemption"), QStringLiteral("coupon_redemption")},
    };
    return tables;
}

void SyncChangeDetectorImpl::start() {
    // A second connection would fire every event twice.
    if (_started) return;
    _started = true;
    BusService& bus = _bus;
    // The signal is emitted on the user-interface thread, where the bus is fired from.
    _subscription = QObject::connect(&_database.database(), &Database::tablesChanged,
                                     [&bus](const TableSet& tables) {
                                         QSet<QString> keys;
                                         // Example: a batch of "Product", "Order_line" and an
                                         // unlisted table fires two LocalDataChangedEvents,
                                         // "product" and "order_line", then one DataChangedEvent
                                         // holding both keys.
                                         for (const QString& table : tables) {
                                             const auto found = watchedTables().constFind(table);
                                             if (found == watchedTables().constEnd()) continue;
                                             keys.insert(*found);
                                             bus.fireEvent(LocalDataChangedEvent(*found));
                                         }
                                         // A batch of unwatched tables alone stays silent. The set
                                         // is moved into the event, as this is its last use.
                                         if (!keys.isEmpty())
                                             bus.fireEvent(DataChangedEvent(std::move(keys)));
                                     });
}

}  // namespace kordavel
