/*
 * Gives the catalogue tests a working product service, helpers that prepare rows and files, and
 * lists that record the events. The row helpers write plain SQL past the product service, so they
 * fire none of its events, while storeFile goes through the files service. SetUp subscribes before
 * the test body acts; a test then has to call deliverEvents before it reads the recorded lists.
 */
#pragma once

#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/bus_service/events/product_catalog_added_event.h"
#include "core/services/bus_service/events/product_catalog_deleted_event.h"
#include "core/services/bus_service/events/product_deleted_event.h"
#include "core/services/management/file/file_service_imp.h"
#include "core/services/management/product/product_service_imp.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/model_values.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

namespace kordavel::test {

// A small PNG picture of one colour: distinct colours give distinct bytes.
inline QByteArray pngOf(QRgb colour) {
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QBuffer writes straight into bytes, but it must be open for writing before the image is
    // encoded into it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The catalogue service on a fresh database with the real files service and bus; the events it
// fires are kept in order.
class CatalogueFixture : public DatabaseFixture {
  protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        _added = bus.on<ProductCatalogAddedEvent>(
            [this](const ProductCatalogAddedEvent& e) { added.append(e.catalog()); });
        _deletedCatalogs = bus.on<ProductCatalogDeletedEvent>(
            [this](const ProductCatalogDeletedEvent& e) { deletedCatalogs.append(e.catalog()); });
        _deletedProducts = bus.on<ProductDeletedEvent>(
            [this](const ProductDeletedEvent& e) { deletedProducts.append(e.product()); });
    }

    // Lets the bus deliver what was fired.
    static void deliverEvents() {
        // Several passes give a turn to work that a delivered event queues in its turn.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    // Returns 0 for no row and for NULL alike; use value() where NULL has to be told apart from 0.
    qint64 scalar(const QString& sql, SqlArgs args = {}) {
        const SqlRows rows = await(db().selectArgs(sql, std::move(args)));
        return rows.isEmpty() ? 0 : rows.first().at(0).toLongLong();
    }
    QVariant value(const QString& sql, SqlArgs args = {}) {
        const SqlRows rows = await(db().selectArgs(sql, std::move(args)));
        return rows.isEmpty() ? QVariant() : rows.first().at(0);
    }
    qint64 insert(const QString& sql, SqlArgs args = {}) {
        return await(db().insertArgs(sql, std::move(args)));
    }

    // Arguments left out are invalid variants and end up as NULL. The gallery is one text of file
    // ids separated by commas.
    qint64 catalogueRow(const QString& name, const QVariant& description = {},
                        const QVariant& imageId = {}, const QVariant& gallery = {},
                        const QVariant& categoryId = {}) {
        return insert(QStringLiteral("INSERT INTO \"ProductCatalog\" (\"Name\", \"Description\", "
                                     "\"Image_id\", \"Gallery\", \"ProductCategory_ID\") VALUES "
                                     "(?, ?, ?, ?, ?)"),
                      {name, description, imageId, gallery, categoryId});
    }
    // The sell price is fixed at 2; quantity and buy price are passed as text, the form in which
    // the tests read them back.
    qint64 variantRow(qint64 catalogId, const QString& description, const char* quantity = "0",
                      const char* buyPrice = "1", const QVariant& imageId = {},
                      const QVariant& gallery = {}) {
        return insert(QStringLiteral("INSERT INTO \"Product\" (\"ProductCatalog_ID\", "
                                     "\"Description\", \"Quantity\", \"BuyPrice\", \"SellPrice\", "
                                     "\"Image_id\", \"Gallery\") VALUES (?, ?, ?, ?, '2', ?, ?)"),
                      {catalogId, description, QString::fromLatin1(quantity),
                       QString::fromLatin1(buyPrice), imageId, gallery});
    }
    QString storeFile(const QByteArray& bytes) {
        return await(files.addFile(bytes, QStringLiteral("image/png"), QStringLiteral("t")));
    }
    bool fileExists(const QString& fileId) {
        return scalar(QStringLiteral("SELECT count(*) FROM \"File\" WHERE \"fileId\" = ?"),
                      {fileId}) == 1;
    }

    BusServiceImpl bus;
    FilesServiceImpl files{service};
    // Built from files and bus, so it must stay declared after them. The tax lookup finds nothing
    // for any input, which keeps business taxes out of these tests.
    ProductServiceImpl products{
        service, files, bus,
        [](const QString&, const std::optional<QString>&) -> std::shared_ptr<const BusinessTax> {
            return nullptr;
        }};
    QList<ProductCatalogModel> added;
    QList<ProductCatalogModel> deletedCatalogs;
    QList<ProductModel> deletedProducts;

  private:
    // Members are destroyed in reverse order, so the subscriptions go before the bus and before
    // the lists their handlers write to.
    BusSubscription _added;
    BusSubscription _deletedCatalogs;
    BusSubscription _deletedProducts;
};

}  // namespace kordavel::test
