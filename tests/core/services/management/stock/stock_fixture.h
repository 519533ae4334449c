/*
 * Lets tests of the stock services set up rows directly and read the stored texts back, without
 * going through the code under test. StockFixture builds the services over one database service
 * and hands RowDeliveries and RowInvoices to OrderStock, so what it asks of them ends up in the
 * same tables as its own writes. Both can be told to throw, which lets a test break an operation
 * partway and look at what was kept. ChosenUser and ChosenPermissions answer from plain members
 * that a test sets before the call. The helpers need SetUp to have run, since they use the
 * database at once.
 */
#pragma once

// A real database file with catalogues, variants, orders and deliveries written as the other
// services write them, the stock services over it, and small stand-ins of the delivery and
// invoice services that write the real rows.
#include "core/services/auth/auth_service.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/localization/localization.h"
#include "core/services/localization/localization_service.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/invoice/invoice_service_impl.h"
#include "core/services/management/product/product_stock_impl.h"
#include "core/services/management/product/stock_sql_values.h"
#include "core/services/management/stock_move/order_stock.h"
#include "core/services/permissions/permission_service.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/model_values.h"

#include <stdexcept>

namespace kordavel::test {

// The stored texts of a variant's three quantities (none: NULL).
struct StoredFigures {
    // Every argument may be left out from the right: {"5"} means 5 available with NULL for the
    // other two, and {} means three NULLs.
    StoredFigures(std::optional<QString> a = std::nullopt, std::optional<QString> r = std::nullopt,
                  std::optional<QString> p = std::nullopt)
        : available(std::move(a)), reserved(std::move(r)), incoming(std::move(p)) {}
    std::optional<QString> available;
    std::optional<QString> reserved;
    std::optional<QString> incoming;
    // Compares texts, not numbers: "5" and "5.0" differ, and so do NULL and "0". A test can thus
    // check the exact form that was written.
    bool operator==(const StoredFigures&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of StoredFigures. Figures of 3 and 2 with nothing incoming print as (3, 2, NULL).
inline void PrintTo(const StoredFigures& f, std::ostream* out) {
    const auto show = [](const std::optional<QString>& v) {
        return v ? v->toStdString() : std::string("NULL");
    };
    *out << "(" << show(f.available) << ", " << show(f.reserved) << ", " << show(f.incoming) << ")";
}

// Writes the delivery rows as the delivery service does; `failing` names an operation that
// throws instead.
class RowDeliveries : public DeliveryService {
  public:
    explicit RowDeliveries(DatabaseService& database) : _database(database) {}

    // The overloads without a runner pass the main database to the one that does the work, so
    // behaviour is changed in one place only.
    QCoro::Task<qint64> addDelivery(DeliveryModel delivery) override {
        return addDelivery(std::move(delivery), _database.database());
    }
    // The model is taken by value, so it lives in the coroutine's frame and the reference captured
    // by the lambda stays valid until the transaction has ended.
    QCoro::Task<qint64> addDelivery(DeliveryModel delivery, SqlRunner& in) override {
        // Thrown before the transaction starts, so nothing of the delivery is written; what the
        // caller wrote earlier is the caller's to undo.
        if (failing == "add") throw AppException("Failed to add delivery: refused");
        const DeliveryModel& d = delivery;
        co_return co_await in.transaction([&d](Transaction& tx) { return insert(d, tx); });
    }
    QCoro::Task<void> sentDelivery(qint64 id) override {
        return sentDelivery(id, _database.database());
    }
    // Marks the delivery and its lines as sent and counts each line as delivered in full: a line
    // with 3 to deliver gets 3 delivered. The earlier state is not looked at. Both updates run on
    // the runner passed in, so they belong to whatever transaction the caller has open there.
    QCoro::Task<void> sentDelivery(qint64 id, SqlRunner& in) override {
        if (failing == "sent") throw AppException("Failed to sent delivery: refused");
        const qint64 changed =
            co_await in.update("UPDATE \"Delivery\" SET \"state\" = 'sent' WHERE \"ID\" = ?", id);
        // No row changed means that the id does not exist, as the update has no other condition.
        if (changed == 0) throw AppException("Failed to sent delivery: not found");
        (co_await in.update("UPDATE \"Delivery_line\" SET \"state\" = 'sent', "
                            "\"Delivred_Quantity\" = \"Quantity_To_Deliver\" WHERE "
                            "\"delivery_id\" = ?",
                            id))
            .ignored();
    }
    QCoro::Task<void> markDelivered(qint64 id) override {
        return markDelivered(id, _database.database());
    }
    // Works only after sentDelivery. The state is tested in the update itself, so a second call
    // changes no row and throws.
    QCoro::Task<void> markDelivered(qint64 id, SqlRunner& in) override {
        const qint64 changed = co_await in.update(
            "UPDATE \"Delivery\" SET \"state\" = 'done' WHERE \"ID\" = ? AND \"state\" = 'sent'",
            id);
        // An unknown id and a delivery in another state both end here, with the same message.
        if (changed == 0)
            throw AppException(QStringLiteral("Delivery %1 is not in the sent state.").arg(id));
        (co_await in.update("UPDATE \"Delivery_line\" SET \"state\" = 'done' WHERE "
                            "\"delivery_id\" = ? AND \"state\" = 'sent'",
                            id))
            .ignored();
    }
    QCoro::Task<QHash<qint64, Decimal>> packagedQuantitiesByOrderLine(qint64 orderId,
                                                                      DeliveryType type,
                                                                      SqlRunner& in) override {
        // The last placeholder is true only when outgoing is asked for, so deliveries with a NULL
        // type count as outgoing and are left out for other types. A delivery whose state is NULL
        // is left out as well, because in SQL a comparison with NULL is not true.
        const SqlRows rows = co_await in.select(
            "SELECT dl.\"Order_Line_ID\" AS line, dl.\"Quantity_To_Deliver\" AS q FROM "
            "\"Delivery_line\" dl INNER JOIN \"Delivery\" d ON d.\"ID\" = dl.\"delivery_id\" "
            "WHERE d.\"Order_ID\" = ? AND d.\"state\" <> 'canceled' AND dl.\"Order_Line_ID\" IS "
            "NOT NULL AND (d.\"DeliveryType\" = ? OR (? AND d.\"DeliveryType\" IS NULL))",
            orderId, enumName(type), type == DeliveryType::outgoing);
        QHash<qint64, Decimal> packaged;
        for (const SqlRow& row : rows)
            packaged[row.value("line").toLongLong()] += storedDecimal(row.value("q"));
        co_return packaged;
    }

    QCoro::Task<QHash<qint64, Decimal>> packagedQuantitiesByOrderLine(qint64 orderId,
                                                                      DeliveryType type) override {
        return packagedQuantitiesByOrderLine(orderId, type, _database.database());
    }

    // Not reached by the stock services.
    QCoro::Task<Pagination<DeliveryModel>> fetchDelivery(std::optional<QDateTime>,
                                                         std::optional<QString>,
                                                         std::optional<QString>, int, int,
                                                         QList<SortingProperty>,
                                                         DeliveryType) override {
        unused();
    }
    QCoro::Task<std::optional<DeliveryModel>> getDelivery(qint64) override { unused(); }
    QCoro::Task<std::optional<DeliveryModel>> getDelivery(qint64, SqlRunner&) override { unused(); }
    QCoro::Task<std::optional<DeliveryModel>> getDeliveryByOrderId(qint64) override { unused(); }
    QCoro::Task<std::optional<DeliveryModel>> getDeliveryByOrderId(qint64, SqlRunner&) override {
        unused();
    }
    QCoro::Task<QList<DeliveryModel>> getDeliveriesAndReturnsByOrderId(qint64) override {
        unused();
    }
    QCoro::Task<QList<DeliveryModel>> getDeliveriesAndReturnsByOrderId(qint64,
                                                                       SqlRunner&) override {
        unused();
    }
    QCoro::Task<void> updateDelivery(DeliveryModel) override { unused(); }
    QCoro::Task<void> updateDelivery(DeliveryModel, SqlRunner&) override { unused(); }
    QCoro::Task<void> insertNewDeliveryLines(qint64, QList<DeliveryLineModel>,
                                             SqlRunner&) override {
        unused();
    }
    QCoro::Task<void> cancelDelivery(qint64) override { unused(); }
    QCoro::Task<void> cancelDelivery(qint64, SqlRunner&) override { unused(); }
    QCoro::Task<void> setParcelWeight(qint64, std::optional<Decimal>) override { unused(); }
    QCoro::Task<void> forgetCarrierShipment(qint64) override { unused(); }
    QCoro::Task<bool> deliveryHasReturnedLine(qint64) override { unused(); }

    // "add" makes addDelivery throw and "sent" makes sentDelivery throw; markDelivered does not
    // look at it. It holds until the test changes it.
    QString failing;

  private:
    // Being noreturn, it can be the whole body of a function that should return a task. Those
    // functions are no coroutines, so the exception leaves at the call itself, not when a task is
    // awaited. A logic_error is not caught by handlers for AppException, so it cannot pass for an
    // expected refusal.
    [[noreturn]] static void unused() { throw std::logic_error("not reached by stock services"); }

    // The delivery goes in first because its lines need the new id. All inserts use the same
    // transaction, so a line that fails takes the delivery with it. The model is held by
    // reference, and the caller has to keep it alive until the task ends.
    static QCoro::Task<qint64> insert(const DeliveryModel& d, Transaction& tx) {
        const qint64 id = co_await tx.insert(
            "INSERT INTO \"Delivery\" (\"Delivery_ref\", \"DeliveryType\", \"Delivery_date\", "
            "\"Delivery_address_ID\", \"Order_ID\", \"state\") VALUES (?, ?, ?, ?, ?, ?)",
            d.deliveryRef(), enumName(d.type()), d.deliveryDate(), d.deliveryAddressID(),
            d.orderId(), enumName(d.state()));
        for (const DeliveryLineModel& line : d.deliveryLines())
            co_await tx.insert(
                "INSERT INTO \"Delivery_line\" (\"delivery_id\", "
                "\"Order_Line_ID\", \"Quantity_To_Deliver\", \"state\") VALUES "
                "(?, ?, ?, ?)",
                id, line.orderLineID(), line.quantityToDeliver().toString(),
                enumName(line.state()));
        co_return id;
    }

    DatabaseService& _database;
};

// The order and invoice service itself, whose blocking of an order can be made to fail.
class RowInvoices : public InvoiceServiceImpl {
  public:
    // The base takes the delivery service as a function that returns it. The lambda captures the
    // reference, so `deliveries` has to outlive this object.
    RowInvoices(DatabaseService& database, ProductStock& stock, DeliveryService& deliveries)
        : InvoiceServiceImpl(_bus, database, stock,
                             [&deliveries]() -> DeliveryService& { return deliveries; }) {}
    using InvoiceServiceImpl::blockOrder;
    // Overriding one overload would hide the others of that name in this class, which is why the
    // using line above is needed. Unless told to fail, it runs the real blocking on the caller's
    // runner.
    QCoro::Task<void> blockOrder(qint64 id, SqlRunner& in) override {
        if (failing) throw AppException("Failed to block order: refused");
        return InvoiceServiceImpl::blockOrder(id, in);
    }
    bool failing = false;

  private:
    BusServiceImpl _bus;
};

// The signed-in user that the tests choose; nothing else of the account is reached.
class ChosenUser : public AuthService {
  public:
    std::optional<QString> currentUserId() const override { return user; }
    bool isLoggedIn() const override { return user.has_value(); }
    // There is no token even when a user is set, so code that needs one behaves as if none could
    // be had.
    QCoro::Task<std::optional<QString>> freshAccessToken(bool) override { co_return std::nullopt; }
    QCoro::Task<void> init() override { co_return; }
    QCoro::Task<void> signIn(std::optional<QString>) override { unused(); }
    QCoro::Task<void> logout() override { co_return; }
    std::optional<QString> currentUserName() const override { return std::nullopt; }
    std::optional<QString> accessToken() const override { return std::nullopt; }
    QCoro::Task<CompanyModel> registerAccount(CompanyModel, Registration) override { unused(); }
    QCoro::Task<QList<CompanyModel>> fetchMyCompanies() override { unused(); }
    QCoro::Task<CompanyModel> createCompany(CompanyModel) override { unused(); }
    QCoro::Task<CompanyModel> updateCompanyActivity(qint64, QString) override { unused(); }
    QCoro::Task<CompanyModel> setCompanyTaxRegime(qint64, TaxRegime,
                                                  std::optional<IfuActivity>) override {
        unused();
    }
    QCoro::Task<QList<RoleModel>> fetchRoles(qint64) override { unused(); }
    QCoro::Task<RoleModel> createRole(RoleModel) override { unused(); }
    QCoro::Task<RoleModel> updateRole(RoleModel) override { unused(); }
    QCoro::Task<void> deleteRole(qint64, qint64) override { unused(); }
    QCoro::Task<QList<MembershipModel>> fetchMemberships(qint64) override { unused(); }
    QCoro::Task<void> removeMember(qint64, qint64) override { unused(); }
    QCoro::Task<void> assignMembershipRole(qint64, qint64, std::optional<qint64>) override {
        unused();
    }
    QCoro::Task<void> inviteDelegate(qint64, Invitation) override { unused(); }
    QCoro::Task<void> resetCompany(qint64) override { unused(); }
    QCoro::Task<TamsiraDeliverySettings> fetchTamsiraDelivery(qint64) override { unused(); }
    QCoro::Task<TamsiraDeliverySettings> updateTamsiraDelivery(qint64,
                                                               TamsiraDeliverySettings) override {
        unused();
    }

    // No value means signed out. It is read at each call, so a test can change the user between
    // two calls on a service that is already built.
    std::optional<QString> user;

  private:
    [[noreturn]] static void unused() { throw std::logic_error("not reached by stock services"); }
};

// Gives the same answer for whatever key is asked and records the key, so a test can check both
// the effect of a refusal and which permission was asked for.
class ChosenPermissions : public PermissionService {
  public:
    QCoro::Task<void> refresh() override { co_return; }
    bool hasPermission(const QString& key) const override {
        asked.append(key);
        return granted;
    }
    bool granted = true;
    // Mutable because hasPermission is const. Keys are added in the order asked and never cleared
    // here; GoogleTest builds a new fixture for each test, so a member of one starts empty.
    mutable QStringList asked;
};

class StockFixture : public DatabaseFixture {
  protected:
    // The base comes first, as the rest builds on it. The language is set to English because tests
    // compare the wording of messages.
    void SetUp() override {
        DatabaseFixture::SetUp();
        Localization::instance().setLanguage(QStringLiteral("en"));
        await(LocalizationService::init());
    }

    // A catalogue of that type (none: NULL).
    qint64 catalogue(std::optional<QString> type = QStringLiteral("storable")) {
        return await(db().insert(
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\") VALUES ('C', ?)", type));
    }
    // Quantities are bound as the texts given, so "2.50" is not turned into "2.5" on the way in.
    // Without a catalogue id the variant belongs to no catalogue.
    qint64 variant(std::optional<qint64> catalogueId, StoredFigures figures = {},
                   std::optional<QString> description = QStringLiteral("Variant")) {
        return await(db().insert(
            "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", "
            "\"SellPrice\", \"Quantity\", \"reservedQuantity\", "
            "\"previewQuantity\", \"ProductCatalog_ID\") VALUES "
            "(?, '1', '2', ?, ?, ?, ?)",
            description, figures.available, figures.reserved, figures.incoming, catalogueId));
    }
    // A variant of a new stock catalogue with that much available.
    qint64 stocked(const char* available, const char* description = "Variant") {
        // Reserved and incoming stay NULL: stocked("5") stores (5, NULL, NULL). Each call makes a
        // catalogue of its own, so two stocked variants never share one.
        return variant(catalogue(), {QString::fromLatin1(available)},
                       QString::fromUtf8(description));
    }
    StoredFigures figures(qint64 productId) {
        const SqlRows rows = await(db().select(
            "SELECT \"Quantity\" AS q, \"reservedQuantity\" AS r, \"previewQuantity\" AS p FROM "
            "\"Product\" WHERE \"ID\" = ?",
            productId));
        // Keeps NULL apart from a stored "0", which a conversion to a number would merge.
        const auto text = [](const QVariant& v) -> std::optional<QString> {
            return v.isNull() ? std::nullopt : std::optional(v.toString());
        };
        return {text(rows.value(0).value("q")), text(rows.value(0).value("r")),
                text(rows.value(0).value("p"))};
    }
    // The text goes into the statement as it stands, so the caller supplies the quotes around the
    // name, unlike breakWrites, which adds them itself. An aggregate without grouping gives one
    // row even for an empty table, so there is a first row to read.
    qint64 count(const QString& table) {
        return await(db().select("SELECT count(*) AS n FROM " + table))
            .value(0)
            .value("n")
            .toLongLong();
    }

    struct Line {
        qint64 product;
        const char* quantity;
        // A null pointer stores NULL and leaves the model's value unset, which is not the same as
        // a cancelled "0".
        const char* cancelled = nullptr;
        const char* description = "";
    };
    // A stored order with its lines, read back as the order service gives it.
    OrderModel order(OrderType type, const QList<Line>& lines,
                     OrderStatus state = OrderStatus::confirmed) {
        // Every order gets the same reference, so tests tell orders apart by id.
        const qint64 id = await(db().insert(
            "INSERT INTO \"Order\" (\"Order_ref\", \"Order_state\", \"OrderType\") VALUES "
            "('CMD/1/2026', ?, ?)",
            enumName(state), enumName(type)));
        QList<OrderLineModel> models;
        for (const Line& line : lines) {
            const std::optional<QString> cancelled =
                line.cancelled ? std::optional(QString::fromLatin1(line.cancelled)) : std::nullopt;
            const qint64 lineId = await(db().insert(
                "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
                "\"Quantity\", \"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\", "
                "\"Cancelled_quantity\") VALUES (?, ?, ?, ?, '0', '0', '0', '0', ?)",
                id, line.product, QString::fromUtf8(line.description),
                QString::fromLatin1(line.quantity), cancelled));
            // Built from the values just inserted, not from a query, so a column added to the
            // insert has to be set here too. For a line {p, "5", "2"} the table holds the texts 5
            // and 2 and the model the same two as decimals. Later changes to the rows do not reach
            // this model.
            models.append(OrderLineModel(
                {.id = lineId,
                 .orderId = id,
                 .productId = line.product,
                 .description = QString::fromUtf8(line.description),
                 .quantity = d(line.quantity),
                 .cancelledQuantity =
                     line.cancelled ? std::optional(d(line.cancelled)) : std::nullopt}));
        }
        return OrderModel({.id = id, .orderState = state, .orderType = type, .orderLines = models});
    }
    // A delivery of the order carrying `quantity` of its line.
    qint64 delivery(qint64 orderId, qint64 lineId, const char* quantity, DeliveryStatus state,
                    std::optional<DeliveryType> type = DeliveryType::outgoing) {
        // The one state is written to both the delivery and its line, and the delivered quantity
        // is not set, whereas sentDelivery fills it in. Passing no type stores NULL, which
        // packagedQuantitiesByOrderLine counts as outgoing.
        const qint64 id = await(db().insert(
            "INSERT INTO \"Delivery\" (\"Order_ID\", \"DeliveryType\", \"state\") VALUES (?, ?, ?)",
            orderId, type ? std::optional(enumName(*type)) : std::nullopt, enumName(state)));
        await(
            db().insert("INSERT INTO \"Delivery_line\" (\"delivery_id\", \"Order_Line_ID\", "
                        "\"Quantity_To_Deliver\", \"state\") VALUES (?, ?, ?, ?)",
                        id, lineId, QString::fromLatin1(quantity), enumName(state)));
        return id;
    }
    // Makes every write of the table fail, as a full disk would.
    void breakWrites(const QString& table, const char* when = "UPDATE") {
        // ABORT undoes the failing statement but leaves an open transaction open, so rolling back
        // earlier writes is up to the service. The trigger fires per row: an UPDATE that matches
        // no row does not fail. Being temporary, it exists only on the connection that made it.
        // Its name holds just the table, so a second call for the same table fails, even with
        // another operation.
        await(db().execute(QStringLiteral("CREATE TEMP TRIGGER break_%1 BEFORE %2 ON \"%1\" "
                                          "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                               .arg(table, QString::fromLatin1(when))));
    }

    // The order of these four matters: each is built from those above it, and they are destroyed
    // in reverse.
    ProductStockImpl stock{service};
    RowDeliveries deliveries{service};
    RowInvoices invoices{service, stock, deliveries};
    // Holds the same objects the test sees, so setting deliveries.failing or invoices.failing
    // makes an operation of this one break partway.
    OrderStock orders{service, stock, deliveries, invoices};
};

}  // namespace kordavel::test
