#pragma once

#include "apps/core/product/state/product_provider.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/management/file/files_service.h"
#include "core/services/management/product/product_service.h"
#include "core/services/management/tax_service/tax_service.h"
#include "tests/support/sales_rows.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/test_images.h"
#include "tests/support/widget_lookup.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <memory>

namespace kordavel::test {

// The product screens' ground: the real services on a fresh database file and one product state
// holder over them whose data-change reload settles in 20 ms.
class ProductFixture : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        provider =
            std::make_unique<ProductProvider>(*services, nullptr, std::chrono::milliseconds(20));
    }
    void TearDown() override {
        provider.reset();
        ScreenFixture::TearDown();
    }

    ProductService& products() { return services->products; }
    FilesService& files() { return services->files; }

    void setRegime(TaxRegime regime) {
        await(db().execute(
            "INSERT OR REPLACE INTO \"Company\" (\"ID\", \"Tax_regime\") VALUES (1, ?)",
            enumName(regime)));
    }
    qint64 taxId(const QString& name) {
        const auto page = await(services->taxes.listTaxes({.pageSize = 100}));
        for (const TaxModel& tax : page.items())
            if (tax.name() == name) return tax.id();
        return 0;
    }

    // A catalogue stored through the product service, with variants priced as given.
    qint64 storeCatalogue(const QString& name, QList<Decimal> prices = {Decimal(100)},
                          ProductCatalogModel::Fields fields = {}) {
        QList<ProductModel> variants;
        int n = 0;
        for (const Decimal& price : prices) {
            ProductModel::Fields v{.description = name};
            if (prices.size() > 1)
                v.optionsValues = QList<ProductOptionValue>{
                    ProductOptionValue(QStringLiteral("size"), QString::number(++n))};
            v.sellPrice = price;
            v.buyPrice = Decimal(1);
            variants.append(ProductModel(v));
        }
        fields.name = name;
        fields.products = variants;
        if (prices.size() > 1) fields.withoutOptions = false;
        return await(products().addProductCatalog(ProductCatalogModel(fields)));
    }

    // Runs the event loop until the condition holds (at most two seconds).
    template <typename Condition>
    bool until(Condition condition, int ms = 2000) {
        return waitUntil(condition, ms);
    }

    std::unique_ptr<ProductProvider> provider;
};

}  // namespace kordavel::test
