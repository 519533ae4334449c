#pragma once

#include "core/components/list/list_controller.h"
#include "core/components/list/list_page.h"
#include "core/services/database/db_definition/app_database.h"
#include "tests/support/catalogue_list_page.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QAbstractItemModelTester>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace kordavel::test {

// The catalogue list page over the real catalogue service and a database holding `catalogues`
// rows, in a window of the size asked.
class ListPageFixture : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        seed();
    }
    void TearDown() override {
        tester.reset();
        if (window) delete window.data();
        holder.reset();
        ScreenFixture::TearDown();
    }

    // 25 catalogues "Article 01" ... plus the three whose names hold "%" and "_".
    virtual QStringList names() const {
        QStringList names;
        for (int i = 1; i <= 22; ++i)
            names << QStringLiteral("Article %1").arg(i, 2, 10, QChar('0'));
        names << "Savon 100%"
              << "Savon_noir"
              << "Savonnette";
        return names;
    }
    void seed() {
        const QStringList all = names();
        for (int i = 0; i < all.size(); ++i)
            await(db().execute(
                "INSERT INTO \"ProductCatalog\" (\"Name\", \"Description\", \"Product_type\", "
                "\"UnitOfMesure\") VALUES (?, ?, 'storable', 'unit')",
                all[i], QStringLiteral("Description %1").arg(char('z' - i % 26))));
    }

    void open(int width, int height = 800, ListOptions options = {.multiselect = true}) {
        holder = std::make_unique<CatalogueListHolder>(services->products, std::move(options));
        tester = std::make_unique<QAbstractItemModelTester>(
            &holder->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        window = new QWidget;
        window->setObjectName("test_window");
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new CatalogueListPage(*holder, *services);
        layout->addWidget(page);
        window->resize(width, height);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        loaded();
    }
    void resize(int width, int height = 800) {
        window->resize(width, height);
        settleWidgets();
    }
    // Waits for the last load to be shown.
    void loaded() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !holder->loadState().loading; }, 5000));
        settleWidgets();
    }

    ListController& list() { return holder->list(); }
    QStringList shownNames() const {
        QStringList out;
        for (const auto& c : holder->model().items()) out << c.name().value_or(QString());
        return out;
    }
    template <typename T>
    T* find(const QString& name) {
        return shown<T>(window, name);
    }
    // Types into the search field and picks the search target of `field` with the mouse.
    void searchIn(const QString& text, const QString& field);

    std::unique_ptr<CatalogueListHolder> holder;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QPointer<QWidget> window;
    CatalogueListPage* page = nullptr;
};

}  // namespace kordavel::test
