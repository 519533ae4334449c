/*
 * Defines how product catalogues and their variants are pushed and pulled, and adds the steps that
 * a field list cannot express. Pulled stock figures go through StockDeltas, which adds the deltas
 * still without a server id, both in a normal pull and when a variant with unpushed changes is
 * merged. After a variant is written it can become its catalogue's default. When a catalogue
 * receives a new server id, its already synchronised variants are queued again. The two
 * configuration functions attach these steps to the tables, once each.
 */
#include "core/services/sync_service/tables/product_sync.h"

#include "core/models/tamsira/tamsira_attribute_values.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/type_converters/type_converters.h"
#include "core/services/sync_service/tables/stock_sync_wire.h"
#include "core/services/sync_service/tables/sync_fk_helpers.h"
#include "core/services/sync_service/tables/sync_wire.h"
#include "core/services/sync_service/tables/wire_table.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kordavel {

namespace {

const QString kProductSyncKey = QStringLiteral("product");

// Options, option values and extensions travel as JSON arrays of objects, stored as the
// converter's text.
template <typename Converter>
WireField objectList(const QString& key, const QString& column,
                     std::function<typename Converter::Model(const PulledRecord&)> read) {
    // Starts from a plain text field for its key and column, then replaces the kind and both
    // conversions.
    WireField field = wire_field::text(key, column);
    field.kind = WireKind::Custom;
    field.toWire = [column](SqlSession&, const SqlRow& row, bool&) -> std::optional<OrderedJson> {
        const SqlValue stored = row.value(column);
        // A null column gives a default OrderedJson, whereas a stored empty list gives an empty
        // array, so the two cases are told apart.
        if (stored.isNull() || !stored.isValid()) return OrderedJson();
        OrderedJson array = OrderedJson::array();
        for (const auto& element : Converter().fromSql(sql::readText(stored, column))) {
            // Some converters yield pointers, as with ProductOptionPtr, and others yield plain
            // objects; the choice is made at compile time for each converter.
            if constexpr (requires { element->toJson(); })
                array.append(element->toJson());
            else
                array.append(element.toJson());
        }
        return array;
    };
    field.fromWire = [key, read](SqlSession&,
                                 const PulledRecord& record) -> std::optional<SqlValue> {
        const QJsonValue value = record.json().value(key);
        // A missing key and an explicit null both give a null value, so read() is called only when
        // something was received.
        if (value.isNull() || value.isUndefined()) return SqlValue();
        // The parsed model is written back through the converter, so the column holds the
        // converter's own form and not the received text.
        return SqlValue(Converter().toSql(read(record)));
    };
    return field;
}

QList<ProductOptionPtr> pulledCatalogueOptions(const PulledRecord& record) {
    const QString key = QStringLiteral("options");
    const QJsonValue value = record.json().value(key);
    // An object or a text under this key is refused. Without the check, toArray() would turn it
    // into an empty list and the options would be lost silently.
    if (!value.isArray()) record.fail(key, QStringLiteral("is not a list of options"));
    // The converter reads text, so the array is serialised again before it is parsed.
    const QString text =
        QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    try {
        return ProductOptionConverter().fromSql(text);
    } catch (const std::exception& error) {
        // The parser's exception becomes a failure of the record that names the key. Nothing is
        // returned after it, so fail() must not return.
        record.fail(key, QStringLiteral("holds an unreadable option: ") + messageOf(error));
    }
}

template <typename Element>
QList<Element> pulledProductObjects(const PulledRecord& record, const QString& key) {
    const QJsonValue value = record.json().value(key);
    if (!value.isArray()) record.fail(key, QStringLiteral("is not a list of objects"));
    QList<Element> elements;
    for (const QJsonValue element : value.toArray()) {
        // toObject() gives an empty object for a number or a text, which would then be parsed as
        // an element without content.
        if (!element.isObject())
            record.fail(key, QStringLiteral("holds an element that is no object"));
        try {
            // The first element that cannot be read fails the record; the elements before it are
            // not kept on their own.
            elements.append(Element::fromJson(element.toObject()));
        } catch (const std::exception& error) {
            record.fail(key, QStringLiteral("holds an unreadable element: ") + messageOf(error));
        }
    }
    return elements;
}

WireField tamsiraAttributes() {
    WireField field = wire_field::text("tamsira_attributes", "TamsiraAttributes");
    field.kind = WireKind::Custom;
    field.toWire = [](SqlSession&, const SqlRow& row, bool&) -> std::optional<OrderedJson> {
        const SqlValue stored = row.value(QStringLiteral("TamsiraAttributes"));
        // A null or absent column is passed on as nullopt, so the case of no attributes is decided
        // in one place for push.
        return product_sync::tamsiraAttributesForPush(
            stored.isNull() || !stored.isValid() ? std::nullopt
                                                 : std::optional<QString>(stored.toString()));
    };
    field.fromWire = [](SqlSession&, const PulledRecord& record) -> std::optional<SqlValue> {
        const std::optional<QString> stored = product_sync::tamsiraAttributesToStore(
            record.json().value(QStringLiteral("tamsira_attributes")));
        // Nothing to store becomes a null value, not nullopt.
        return stored ? SqlValue(*stored) : SqlValue();
    };
    return field;
}

}  // namespace

StockFigures StockDeltas::ofServerRow(const PulledRecord& record) {
    return {record.decimalOrZero(QStringLiteral("quantity")),
            record.decimalOrZero(QStringLiteral("reserved_quantity")),
            record.decimalOrZero(QStringLiteral("preview_quantity"))};
}

StockFigures StockDeltas::pending(SqlSession& s, qint64 productId) {
    // A delta with a Remote_ID is already known to the back end and is left out; adding it again
    // would count it twice.
    SqlStatement st = s.prepare(QStringLiteral(
        "SELECT \"Quantity_delta\", \"Reserved_delta\", \"Preview_delta\" FROM \"StockDelta\" "
        "WHERE \"Product_ID\" = ? AND \"Remote_ID\" IS NULL"));
    st.bind(productId);
    // With no pending row, this default value is the result, so it has to mean zero for all three
    // figures.
    StockFigures sums;
    while (st.step()) {
        // The deltas are stored as text and added as Decimal, which avoids the rounding of a
        // floating-point sum in SQL.
        sums = sums + StockFigures{Decimal::parse(st.text(0)), Decimal::parse(st.text(1)),
                                   Decimal::parse(st.text(2))};
    }
    return sums;
}

StockFigures StockDeltas::local(SqlSession& s, std::optional<qint64> productId,
                                const PulledRecord& record) {
    const StockFigures server = ofServerRow(record);
    // A variant that is not held here yet has no local id that a delta could refer to. Otherwise,
    // with 10 from the server and pending deltas of -2 and -1, the result is 7.
    return productId ? server + pending(s, *productId) : server;
}

namespace product_sync {

OrderedJson tamsiraAttributesForPush(const std::optional<QString>& stored) {
    const QJsonObject values = TamsiraAttributeValues::decode(stored);
    // No attributes are sent as a default OrderedJson, not as an empty object;
    // tamsiraAttributesToStore() likewise stores nothing for an empty object.
    if (values.isEmpty()) return OrderedJson();
    return OrderedJson::fromJsonValue(values);
}

std::optional<QString> tamsiraAttributesToStore(const QJsonValue& received) {
    // A list, a text or a missing value counts as no attributes and does not fail the record,
    // unlike a malformed options list.
    if (!received.isObject() || received.toObject().isEmpty()) return std::nullopt;
    return QString::fromUtf8(QJsonDocument(received.toObject()).toJson(QJsonDocument::Compact));
}

}  // namespace product_sync

namespace {

using namespace wire_field;

const WireTable& catalogueTable() {
    // The default variant and the variants' own catalogue reference point at each other, so
    // neither side may wait for the other: this one is pushed WhenKnown. The category lock is only
    // pulled, while the category id itself travels both ways.
    static const WireTable table{
        .syncKey = "product_catalog",
        .sqlTable = "ProductCatalog",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.productCatalog(); },
        .fields = {
            text("name", "Name"),
            stock_wire::textList("tags", "Tags"),
            flag("without_options", "WithoutOptions"),
            text("description", "Description"),
            {.key = "product_type",
             .column = "Product_type",
             .kind = WireKind::Enum,
             .enumName = [](const QString& name) -> std::optional<QString> {
                 // This always returns a name and never nullopt, so an unknown product type is not
                 // refused here; parseProductType() decides what becomes of it.
                 return enumName(parseProductType(name));
             }},
            enumeration<UnitOfMesure>("unit_of_mesure", "UnitOfMesure"),
            objectList<ProductOptionConverter>("options", "Options", pulledCatalogueOptions),
            references("tax_ids", "Tax_ids", QStringLiteral("Tax")),
            text("image_id", "Image_id"),
            stock_wire::textList("gallery", "Gallery"),
            // Left out when the default variant has no server id yet: the pull of the variant
            // fills the default on the other side. A sender that does not know it leaves the
            // key out: that keeps the default this device has, as does a server id not held
            // here yet.
            reference("default_product_id", "Default_Product_ID", QStringLiteral("Product"),
                      WirePush::WhenKnown, WireRead::AbsentKeeps),
            flag("active", "Active"),
            flag("archived", "Archived"),
            flag("published_on_tamsira", "PublishedOnTamsira"),
            [] {
                // A lambda called on the spot allows pushFallback to be set on the field in the
                // middle of the initialiser list.
                WireField featured =
                    flag("featured_in_till", "FeaturedInTill", WireRead::Strict, 0);
                featured.pushFallback = true;
                return featured;
            }(),
            // Only the literal true.
            flag("perishable", "Perishable", WireRead::Lenient, 0),
            decimal("weight", "Weight"),
            tamsiraAttributes(),
            {.key = "tamsira_category_id",
             .column = "TamsiraCategory_ID",
             .kind = WireKind::Integer},
            pulledOnly(
                flag("tamsira_category_locked", "TamsiraCategoryLocked", WireRead::Strict, 0)),
        }};
    return table;
}

void setCatalogueRemoteId(SqlSession& s, const SqlRow& row, const QString& remoteId) {
    const qint64 id = row.value(QStringLiteral("ID")).toLongLong();
    // Has to be read before the new id is written; afterwards the two would always be equal and no
    // variant would be queued again.
    const std::optional<QString> before = SyncFkHelpers::remoteIdForLocalProductCatalogId(s, id);
    sync_rows::setRemoteId(s, ProductCatalog::sqlName(), id, remoteId);
    // Variants are pushed before their catalogue: those already synchronised went out without
    // its server id and go again with it. A catalogue that keeps its id re-queues nothing.
    if (before == remoteId) return;
    // For catalogue 4 with variant 11 already synchronised and variant 12 without a server id,
    // only 11 is queued.
    s.execute(QStringLiteral(
                  "INSERT INTO \"SyncOutbox\" (\"SyncKey\", \"RowID\", \"Operation\") SELECT "
                  "'product', \"ID\", 'upsert' FROM \"Product\" WHERE \"ProductCatalog_ID\" = ? "
                  "AND \"Remote_ID\" IS NOT NULL"),
              id);
}

// The back end's stock figures with this device's pending deltas on top.
bool addPendingDeltas(SqlSession& s, const PulledRecord& record, PulledColumns& columns) {
    // Looked up by server id because the row has not been written yet; a variant new to this
    // device gives nullopt and takes the server's figures alone.
    const std::optional<qint64> localId =
        sync_rows::localIdForRemoteId(s, Product::sqlName(), record.remoteId());
    const StockFigures figures = StockDeltas::local(s, localId, record);
    // The product table has no fields for the quantities, so these three columns are set for a
    // pull only here.
    columns.set(QStringLiteral("Quantity"), figures.quantity.toString());
    columns.set(QStringLiteral("reservedQuantity"), figures.reserved.toString());
    columns.set(QStringLiteral("previewQuantity"), figures.preview.toString());
    return true;
}

// The first variant a pull writes for a catalogue without a default becomes its default.
void becomeDefaultVariant(SqlSession& s, const PulledRecord&, const PulledColumns& columns,
                          qint64 id) {
    const SqlValue catalogue = columns.value(QStringLiteral("ProductCatalog_ID"));
    // A variant whose catalogue is not known here has no default to fill.
    if (catalogue.isNull() || !catalogue.isValid()) return;
    // The IS NULL condition keeps an existing default: if variants 11 and 12 of one catalogue
    // arrive in that order, 11 stays the default. The variant's id is needed, so this runs after
    // the write.
    s.execute(QStringLiteral("UPDATE \"ProductCatalog\" SET \"Default_Product_ID\" = ? WHERE "
                             "\"ID\" = ? AND \"Default_Product_ID\" IS NULL"),
              id, catalogue.toLongLong());
}

// Its quantities are the back end's: never sent, and pulled with the deltas still on their way.
const WireTable& productTable() {
    // Leaving the stock quantities out of the fields is what keeps them from being pushed. Adding
    // one here would send a figure that already contains pending deltas, which would then be
    // counted again. Both prices are marked Required.
    static const WireTable table{
        .syncKey = "product",
        .sqlTable = "Product",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.product(); },
        .fields =
            {
                text("description", "Description"),
                text("image_id", "Image_id"),
                decimal("buy_price", "BuyPrice", WireRead::Required),
                decimal("sell_price", "SellPrice", WireRead::Required),
                text("sku", "sku"),
                objectList<ProductOptionValuesConverter>(
                    "options_values", "OptionsValues",
                    [](const PulledRecord& record) {
                        return pulledProductObjects<ProductOptionValue>(record, "options_values");
                    }),
                objectList<ProductExtensionConverter>(
                    "extensions", "Extensions",
                    [](const PulledRecord& record) {
                        return pulledProductObjects<ProductExtension>(record, "extensions");
                    }),
                stock_wire::textList("gallery", "Gallery"),
                tamsiraAttributes(),
                reference("product_catalog_id", "ProductCatalog_ID", ProductCatalog::sqlName()),
            },
        .beforeWrite = addPendingDeltas,
        .afterWrite = becomeDefaultVariant};
    return table;
}

// A variant changed here and not pushed yet keeps its own fields; only the stock figures, which
// belong to the back end, are taken, with this device's pending deltas on top.
void mergePendingProduct(SqlSession& s, const QJsonObject& json) {
    // The merge receives raw JSON, so it is wrapped as a record to read the figures in the same
    // way as a normal pull.
    const PulledRecord record(kProductSyncKey, json);
    const std::optional<qint64> localId =
        localIdForRemoteId(s, syncSchemaOf<Product>(), record.remoteId());
    const StockFigures figures = StockDeltas::ofServerRow(record);
    // Without a local row there is nothing to merge into, and none is created.
    if (!localId) return;
    // Starts from the server's figures, not from the stored ones, so repeating the merge adds
    // nothing twice: 20 from the server with a pending -4 gives 16 each time.
    const StockFigures merged = figures + StockDeltas::pending(s, *localId);
    s.execute(QStringLiteral("UPDATE \"Product\" SET \"Quantity\" = ?, \"reservedQuantity\" = ?, "
                             "\"previewQuantity\" = ? WHERE \"ID\" = ?"),
              merged.quantity.toString(), merged.reserved.toString(), merged.preview.toString(),
              *localId);
}

}  // namespace

const SyncTableConfigOf<SqlRow>& productCatalogSyncConfig() {
    static const SyncTableConfigOf<SqlRow> config = [] {
        SyncTableConfigOf<SqlRow> c = wireSyncSlots(catalogueTable());
        // Replaces the slot that wireSyncSlots() filled, so setCatalogueRemoteId() has to store
        // the server id itself before it queues variants.
        c.setRemoteId = setCatalogueRemoteId;
        return c;
    }();
    return config;
}

const SyncTableConfigOf<SqlRow>& productSyncConfig() {
    static const SyncTableConfigOf<SqlRow> config = [] {
        SyncTableConfigOf<SqlRow> c = wireSyncSlots(productTable());
        // Only variants get this merge, because their stock figures must still be taken while
        // local changes wait to be pushed.
        c.mergePending = mergePendingProduct;
        return c;
    }();
    return config;
}

QList<const WireTable*> productWireTables() {
    // The list is new on each call, but its pointers lead to the same static tables.
    return {&catalogueTable(), &productTable()};
}

}  // namespace kordavel
