#include "core/services/sync_service/tables/product_sync.h"

#include "core/models/tamsira/tamsira_attribute_values.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/type_converters/type_converters.h"
#include "core/services/sync_service/tables/stock_sync_wire.h"
#include "core/services/sync_service/tables/sync_fk_helpers.h"
#include "core/services/sync_service/tables/sync_wire.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kordavel {

namespace {

const QString kProductCatalogSyncKey = QStringLiteral("product_catalog");
const QString kProductSyncKey = QStringLiteral("product");

OrderedJson catalogueOptionsForPush(const std::optional<QList<ProductOptionPtr>>& options) {
    if (!options) return OrderedJson();
    OrderedJson array = OrderedJson::array();
    for (const ProductOptionPtr& option : *options) array.append(option->toJson());
    return array;
}

std::optional<QList<ProductOptionPtr>> pulledCatalogueOptions(const PulledRecord& record) {
    const QString key = QStringLiteral("options");
    const QJsonValue value = record.json().value(key);
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    if (!value.isArray()) record.fail(key, QStringLiteral("is not a list of options"));
    const QString text =
        QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    try {
        return ProductOptionConverter().fromSql(text);
    } catch (const std::exception& error) {
        record.fail(key, QStringLiteral("holds an unreadable option: ") + messageOf(error));
    }
}

template <typename Element>
OrderedJson productObjectsForPush(const std::optional<QList<Element>>& elements) {
    if (!elements) return OrderedJson();
    OrderedJson array = OrderedJson::array();
    for (const Element& element : *elements) array.append(element.toJson());
    return array;
}

template <typename Element>
std::optional<QList<Element>> pulledProductObjects(const PulledRecord& record, const QString& key) {
    const QJsonValue value = record.json().value(key);
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    if (!value.isArray()) record.fail(key, QStringLiteral("is not a list of objects"));
    QList<Element> elements;
    for (const QJsonValue element : value.toArray()) {
        if (!element.isObject())
            record.fail(key, QStringLiteral("holds an element that is no object"));
        try {
            elements.append(Element::fromJson(element.toObject()));
        } catch (const std::exception& error) {
            record.fail(key, QStringLiteral("holds an unreadable element: ") + messageOf(error));
        }
    }
    return elements;
}

}  // namespace

StockFigures StockDeltas::ofServerRow(const PulledRecord& record) {
    return {record.decimalOrZero(QStringLiteral("quantity")),
            record.decimalOrZero(QStringLiteral("reserved_quantity")),
            record.decimalOrZero(QStringLiteral("preview_quantity"))};
}

StockFigures StockDeltas::pending(SqlSession& s, qint64 productId) {
    SqlStatement st = s.prepare(QStringLiteral(
        "SELECT \"Quantity_delta\", \"Reserved_delta\", \"Preview_delta\" FROM \"StockDelta\" "
        "WHERE \"Product_ID\" = ? AND \"Remote_ID\" IS NULL"));
    st.bind(productId);
    StockFigures sums;
    while (st.step()) {
        sums = sums + StockFigures{Decimal::parse(st.text(0)), Decimal::parse(st.text(1)),
                                   Decimal::parse(st.text(2))};
    }
    return sums;
}

StockFigures StockDeltas::local(SqlSession& s, std::optional<qint64> productId,
                                const PulledRecord& record) {
    const StockFigures server = ofServerRow(record);
    return productId ? server + pending(s, *productId) : server;
}

namespace product_sync {

OrderedJson tamsiraAttributesForPush(const std::optional<QString>& stored) {
    const QJsonObject values = TamsiraAttributeValues::decode(stored);
    if (values.isEmpty()) return OrderedJson();
    return OrderedJson::fromJsonValue(values);
}

std::optional<QString> tamsiraAttributesToStore(const QJsonValue& received) {
    if (!received.isObject() || received.toObject().isEmpty()) return std::nullopt;
    return QString::fromUtf8(QJsonDocument(received.toObject()).toJson(QJsonDocument::Compact));
}

}  // namespace product_sync

namespace {

OrderedJson catalogueToWire(SqlSession& s, const ProductCatalogData& row) {
    // Left out when the default variant has no server id yet: the pull of the variant fills
    // the default on the other side.
    const std::optional<QString> defaultRemote =
        SyncFkHelpers::remoteIdForLocalProductId(s, row.defaultProductID);
    OrderedJson record = OrderedJson::object();
    sync_wire::putId(record, row.remoteID);
    record.insert(QStringLiteral("name"), sync_wire::text(row.name));
    record.insert(QStringLiteral("tags"), stock_wire::textList(row.tags));
    record.insert(QStringLiteral("without_options"), stock_wire::flag(row.withoutOptions));
    record.insert(QStringLiteral("description"), sync_wire::text(row.description));
    record.insert(QStringLiteral("product_type"), sync_wire::enumeration(row.productType));
    record.insert(QStringLiteral("unit_of_mesure"), sync_wire::enumeration(row.unitOfMesure));
    record.insert(QStringLiteral("options"), catalogueOptionsForPush(row.options));
    record.insert(QStringLiteral("tax_ids"),
                  sync_wire::idList(SyncFkHelpers::remoteIdsForLocalTaxIds(
                      s, row.taxIds.value_or(QList<qint64>()))));
    record.insert(QStringLiteral("image_id"), sync_wire::text(row.imageId));
    record.insert(QStringLiteral("gallery"), stock_wire::textList(row.gallery));
    if (defaultRemote)
        record.insert(QStringLiteral("default_product_id"), sync_wire::serverId(defaultRemote));
    record.insert(QStringLiteral("active"), stock_wire::flag(row.active));
    record.insert(QStringLiteral("archived"), stock_wire::flag(row.archived));
    record.insert(QStringLiteral("published_on_tamsira"), stock_wire::flag(row.publishedOnTamsira));
    record.insert(QStringLiteral("featured_in_till"), row.featuredInTill.value_or(false));
    record.insert(QStringLiteral("perishable"), row.perishable);
    record.insert(QStringLiteral("weight"), sync_wire::decimal(row.weight));
    record.insert(QStringLiteral("tamsira_attributes"),
                  product_sync::tamsiraAttributesForPush(row.tamsiraAttributes));
    record.insert(QStringLiteral("tamsira_category_id"),
                  row.tamsiraCategoryID ? OrderedJson(*row.tamsiraCategoryID) : OrderedJson());
    return record;
}

void applyPulledCatalogue(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record(kProductCatalogSyncKey, json);
    ProductCatalogCompanion row;
    row.remoteID = std::optional<QString>(record.remoteId());
    row.name = record.text(QStringLiteral("name"));
    row.tags = stock_wire::pulledTextList(record, QStringLiteral("tags"));
    row.withoutOptions = record.flag(QStringLiteral("without_options"));
    row.description = record.text(QStringLiteral("description"));
    const std::optional<QString> type = record.text(QStringLiteral("product_type"));
    row.productType = type ? std::optional<ProductType>(parseProductType(*type)) : std::nullopt;
    row.unitOfMesure = record.enumeration<UnitOfMesure>(QStringLiteral("unit_of_mesure"));
    row.options = pulledCatalogueOptions(record);
    row.taxIds = std::optional<QList<qint64>>(
        SyncFkHelpers::localIdsForRemoteTaxIds(s, record.serverIds(QStringLiteral("tax_ids"))));
    row.imageId = record.text(QStringLiteral("image_id"));
    row.gallery = stock_wire::pulledTextList(record, QStringLiteral("gallery"));
    // A sender that does not know the default's server id leaves the key out: that keeps the
    // default this device has, as does a server id not held here yet.
    if (record.has(QStringLiteral("default_product_id")))
        row.defaultProductID = SyncFkHelpers::pulledReference(
            s, record, QStringLiteral("default_product_id"), QStringLiteral("Product"));
    row.active = record.flag(QStringLiteral("active"));
    row.archived = record.flag(QStringLiteral("archived"));
    row.publishedOnTamsira = record.flag(QStringLiteral("published_on_tamsira"));
    row.tamsiraCategoryID = record.integer(QStringLiteral("tamsira_category_id"));
    row.tamsiraCategoryLocked =
        std::optional<bool>(record.flag(QStringLiteral("tamsira_category_locked")).value_or(false));
    row.featuredInTill =
        std::optional<bool>(record.flag(QStringLiteral("featured_in_till")).value_or(false));
    row.perishable = json.value(QStringLiteral("perishable")) == QJsonValue(true);
    row.weight = record.decimal(QStringLiteral("weight"));
    row.tamsiraAttributes =
        product_sync::tamsiraAttributesToStore(json.value(QStringLiteral("tamsira_attributes")));
    upsertPulled(s, syncSchemaOf<ProductCatalog>(), row, record.remoteId());
}

void setCatalogueRemoteId(SqlSession& s, const ProductCatalogData& row, const QString& remoteId) {
    const std::optional<QString> before =
        SyncFkHelpers::remoteIdForLocalProductCatalogId(s, row.id);
    sync_rows::setRemoteId(s, ProductCatalog::sqlName(), row.id, remoteId);
    // Variants are pushed before their catalogue: those already synchronised went out without
    // its server id and go again with it. A catalogue that keeps its id re-queues nothing.
    if (before == remoteId) return;
    s.execute(QStringLiteral(
                  "INSERT INTO \"SyncOutbox\" (\"SyncKey\", \"RowID\", \"Operation\") SELECT "
                  "'product', \"ID\", 'upsert' FROM \"Product\" WHERE \"ProductCatalog_ID\" = ? "
                  "AND \"Remote_ID\" IS NOT NULL"),
              row.id);
}

OrderedJson productToWire(SqlSession& s, const ProductData& row) {
    OrderedJson record = OrderedJson::object();
    sync_wire::putId(record, row.remoteID);
    record.insert(QStringLiteral("description"), sync_wire::text(row.description));
    record.insert(QStringLiteral("image_id"), sync_wire::text(row.imageId));
    record.insert(QStringLiteral("buy_price"), sync_wire::decimal(row.buyPrice));
    record.insert(QStringLiteral("sell_price"), sync_wire::decimal(row.sellPrice));
    record.insert(QStringLiteral("sku"), sync_wire::text(row.sku));
    record.insert(QStringLiteral("options_values"), productObjectsForPush(row.optionsValues));
    record.insert(QStringLiteral("extensions"), productObjectsForPush(row.extensions));
    record.insert(QStringLiteral("gallery"), stock_wire::textList(row.gallery));
    record.insert(QStringLiteral("tamsira_attributes"),
                  product_sync::tamsiraAttributesForPush(row.tamsiraAttributes));
    const std::optional<qint64> catalogue =
        SyncFkHelpers::serverIdForLocalId(s, ProductCatalog::sqlName(), row.productCatalogID);
    record.insert(QStringLiteral("product_catalog_id"),
                  catalogue ? OrderedJson(*catalogue) : OrderedJson());
    return record;
}

Decimal requiredProductPrice(const PulledRecord& record, const QString& key) {
    const std::optional<Decimal> price = record.decimal(key);
    if (!price) record.fail(key, QStringLiteral("is missing"));
    return *price;
}

void applyPulledProduct(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record(kProductSyncKey, json);
    const QString remoteId = record.remoteId();
    const Value<std::optional<qint64>> catalogue = SyncFkHelpers::pulledReference(
        s, record, QStringLiteral("product_catalog_id"), ProductCatalog::sqlName());
    const std::optional<qint64> localId = localIdForRemoteId(s, syncSchemaOf<Product>(), remoteId);
    const StockFigures figures = StockDeltas::local(s, localId, record);

    ProductCompanion row;
    row.remoteID = std::optional<QString>(remoteId);
    row.description = record.text(QStringLiteral("description"));
    row.imageId = record.text(QStringLiteral("image_id"));
    row.buyPrice = requiredProductPrice(record, QStringLiteral("buy_price"));
    row.sellPrice = requiredProductPrice(record, QStringLiteral("sell_price"));
    row.sku = record.text(QStringLiteral("sku"));
    row.optionsValues =
        pulledProductObjects<ProductOptionValue>(record, QStringLiteral("options_values"));
    row.extensions = pulledProductObjects<ProductExtension>(record, QStringLiteral("extensions"));
    row.gallery = stock_wire::pulledTextList(record, QStringLiteral("gallery"));
    row.tamsiraAttributes =
        product_sync::tamsiraAttributesToStore(json.value(QStringLiteral("tamsira_attributes")));
    row.productCatalogID = catalogue;
    row.quantity = std::optional<Decimal>(figures.quantity);
    row.reservedQuantity = std::optional<Decimal>(figures.reserved);
    row.previewQuantity = std::optional<Decimal>(figures.preview);
    const qint64 id = upsertPulled(s, syncSchemaOf<Product>(), row, remoteId);

    // The first variant a pull writes for a catalogue without a default becomes its default.
    if (catalogue.present() && catalogue.value())
        s.execute(QStringLiteral("UPDATE \"ProductCatalog\" SET \"Default_Product_ID\" = ? WHERE "
                                 "\"ID\" = ? AND \"Default_Product_ID\" IS NULL"),
                  id, *catalogue.value());
}

// A variant changed here and not pushed yet keeps its own fields; only the stock figures, which
// belong to the back end, are taken, with this device's pending deltas on top.
void mergePendingProduct(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record(kProductSyncKey, json);
    const std::optional<qint64> localId =
        localIdForRemoteId(s, syncSchemaOf<Product>(), record.remoteId());
    const StockFigures figures = StockDeltas::ofServerRow(record);
    if (!localId) return;
    const StockFigures merged = figures + StockDeltas::pending(s, *localId);
    s.execute(QStringLiteral("UPDATE \"Product\" SET \"Quantity\" = ?, \"reservedQuantity\" = ?, "
                             "\"previewQuantity\" = ? WHERE \"ID\" = ?"),
              merged.quantity.toString(), merged.reserved.toString(), merged.preview.toString(),
              *localId);
}

}  // namespace

const SyncTableConfigOf<ProductCatalogData>& productCatalogSyncConfig() {
    static const SyncTableConfigOf<ProductCatalogData> config = [] {
        auto c = standardSyncSlots<ProductCatalog>(
            kProductCatalogSyncKey,
            [](AppDatabase& db) -> const TableInfo& { return db.productCatalog(); });
        c.setRemoteId = setCatalogueRemoteId;
        c.applyPulled = applyPulledCatalogue;
        c.toWire = [](SqlSession& s, const ProductCatalogData& row) -> std::optional<OrderedJson> {
            return catalogueToWire(s, row);
        };
        return c;
    }();
    return config;
}

const SyncTableConfigOf<ProductData>& productSyncConfig() {
    static const SyncTableConfigOf<ProductData> config = [] {
        auto c = standardSyncSlots<Product>(
            kProductSyncKey, [](AppDatabase& db) -> const TableInfo& { return db.product(); });
        c.applyPulled = applyPulledProduct;
        c.toWire = [](SqlSession& s, const ProductData& row) -> std::optional<OrderedJson> {
            return productToWire(s, row);
        };
        c.mergePending = mergePendingProduct;
        return c;
    }();
    return config;
}

}  // namespace kordavel
