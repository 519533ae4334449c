#include "tests/apps/core/sales_editor/editor_fixture.h"

#include "apps/core/sales_editor/editor_page.h"
#include "apps/core/sales_editor/invoice_provider.h"
#include "apps/core/sales_editor/partner_block.h"
#include "core/services/management/partner/partner_service.h"
#include "tests/support/widget_lookup.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// The customer screens' picker stands behind this: it answers the partner the test names.
class ChosenPartner : public PartnerPicker {
  public:
    explicit ChosenPartner(PartnerService& partners) : _partners(partners) {}
    std::optional<qint64> chosen;
    QCoro::Task<std::optional<PartnerModel>> pick(QWidget*, QString, PartnerType) override {
        if (!chosen) co_return std::nullopt;
        co_return co_await _partners.getPartner(*chosen);
    }
    QCoro::Task<std::optional<PartnerModel>> create(QWidget*, PartnerType) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<PartnerModel>> edit(QWidget*, PartnerModel) override {
        co_return std::nullopt;
    }

  private:
    PartnerService& _partners;
};

class EditorPageTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        taxes = std::make_unique<TaxProvider>(services->companies, services->taxes);
        invoices = std::make_unique<InvoiceProvider>(services->invoices, services->invoiceCheckout,
                                                     *provider);
        picker = std::make_unique<ChosenPartner>(services->partners);
    }
    void TearDown() override {
        for (QWidget* window : owned) delete window;
        owned.clear();
        picker.reset();
        invoices.reset();
        taxes.reset();
        EditorFixture::TearDown();
    }

    EditOrderPageView* open(std::optional<qint64> id, std::optional<OrderType> type, bool quote,
                            int width = 1280) {
        auto* window = own(new QWidget());
        window->resize(width, 900);
        auto* page = new EditOrderPageView(
            EditorPageContext{
                *services, *provider, *taxes, *invoices, *picker,
                [this](const QString& name, const QMap<QString, QString>&) { moves << name; }},
            id, type, quote, window, std::chrono::milliseconds(20));
        page->resize(width, 900);
        window->show();
        idle();
        return page;
    }
    // Lets the page's reads answer.
    void idle() {
        for (int i = 0; i < 3; ++i) {
            settleDetached(2000);
            settleWidgets();
        }
    }
    template <typename T>
    T* find(QWidget* root, const QString& name) {
        T* widget = shown<T>(root->window(), name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    void choose(QWidget* root, const QString& combo, const QString& text) {
        auto* box = find<QComboBox>(root, combo);
        ASSERT_NE(box, nullptr);
        const int at = box->findText(text, Qt::MatchStartsWith);
        ASSERT_GE(at, 0) << text.toStdString();
        box->setCurrentIndex(at);
        emit box->activated(at);
        idle();
    }
    void type(QWidget* root, const QString& field, const QString& text) {
        auto* edit = find<QLineEdit>(root, field);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        idle();
    }
    void click(QWidget* root, const QString& name) {
        auto* button = find<QPushButton>(root, name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        idle();
    }
    QString text(QWidget* root, const QString& name) {
        auto* label = find<QLabel>(root, name);
        return label ? label->text() : QString();
    }

    std::unique_ptr<TaxProvider> taxes;
    std::unique_ptr<InvoiceProvider> invoices;
    std::unique_ptr<ChosenPartner> picker;
    QStringList moves;
};

}  // namespace

TEST_F(EditorPageTest, ANewSaleOrderIsPricedConfirmedInvoicedAndPaidFromTheEditor) {
    EditOrderPageView* page = open(std::nullopt, OrderType::sell, false);
    ASSERT_NE(shown<QWidget>(page->window(), "editor-layout-desktop"), nullptr);
    EXPECT_EQ(text(page, "details-title"), "Commande n° CMD/7/2026");
    EXPECT_FALSE(find<QPushButton>(page, "action-confirm")->isEnabled());

    picker->chosen = seed.customer;
    click(page, "partner-choose");
    EXPECT_EQ(text(page, "partner-name"), "Sarl Tassili");
    EXPECT_EQ(provider->state().deliveryAddressID(), seed.homeAddress);
    EXPECT_EQ(provider->state().invoiceAddressID(), seed.homeAddress);

    click(page, "add-row");
    choose(page, "product-0", "Café moulu");
    EXPECT_EQ(find<QLineEdit>(page, "price-0")->text(), "250");
    ASSERT_NE(shown<QPushButton>(page->window(), QStringLiteral("tax-0-%1").arg(seed.tva19)),
              nullptr);
    type(page, "qty-0", "3,5");
    type(page, "discount-0", "10");
    // 3.5 kg at 250, 10 % off: 787.50 before tax, 149.63 of TVA.
    EXPECT_EQ(text(page, "amount-0"), "937.13");
    EXPECT_EQ(text(page, "summary-total"), "937.13 DA");
    EXPECT_EQ(text(page, "summary-row-0"), "787.50 DA");
    EXPECT_EQ(text(page, "summary-row-1"), "149.63 DA");

    type(page, "summary-discount", "12,5");
    EXPECT_EQ(text(page, "summary-total"), "924.63 DA");
    type(page, "summary-discount", "abc");
    EXPECT_TRUE(find<QLabel>(page, "summary-discount-error")->isVisible());
    EXPECT_EQ(provider->state().discount(), dec("12.5"));
    // Typed key by key: 500 is taken, 5000 is more than the lines and is refused.
    type(page, "summary-discount", "5000");
    EXPECT_EQ(find<QLabel>(page, "summary-discount-error")->text(),
              translate("doc.discount_exceeds"));
    EXPECT_EQ(provider->state().discount(), dec("500"));
    EXPECT_EQ(text(page, "summary-total"), "437.13 DA");

    click(page, "action-confirm");
    ASSERT_TRUE(provider->state().id().has_value());
    const qint64 order = *provider->state().id();
    EXPECT_EQ(await(services->invoices.getOrder(order))->orderState(), OrderStatus::confirmed);
    EXPECT_EQ(find<QPushButton>(page, "action-invoice")->text(), translate("doc.add_invoice"));

    click(page, "action-invoice");
    EXPECT_EQ(find<QPushButton>(page, "action-invoice")->text(), translate("doc.confirm_invoice"));
    click(page, "action-invoice");
    EXPECT_EQ(provider->state().orderState(), OrderStatus::blocked);
    EXPECT_FALSE(find<QLineEdit>(page, "qty-0")->isEnabled());
    EXPECT_EQ(find<QPushButton>(page, "action-invoice")->text(), translate("doc.record_payment"));
}

TEST_F(EditorPageTest, APurchaseTakesTheBuyPriceAndItsForeignCurrency) {
    EditOrderPageView* page = open(std::nullopt, OrderType::buy, false);
    ASSERT_NE(shown<QWidget>(page->window(), "purchase-currency"), nullptr);
    click(page, "add-row");
    choose(page, "product-0", "Café moulu");
    EXPECT_EQ(find<QLineEdit>(page, "price-0")->text(), "180");
    EXPECT_EQ(shown<QPushButton>(page->window(), "fx-line-0"), nullptr);
    choose(page, "fx-currency", "EUR");
    type(page, "fx-rate", "145,50");
    EXPECT_EQ(provider->state().exchangeRate(), dec("145.5"));
    EXPECT_NE(shown<QPushButton>(page->window(), "fx-line-0"), nullptr);
    EXPECT_EQ(find<QLabel>(page, "fx-note")->text(), translate("fx.info_only"));
}

TEST_F(EditorPageTest, AChoiceAmongVariantsNamesTheLineAfterIt) {
    EditOrderPageView* page = open(std::nullopt, OrderType::sell, false);
    click(page, "add-row");
    choose(page, "product-0", "T-shirt");
    choose(page, QStringLiteral("variant-0-%1").arg(seed.shirtCatalog), "Red · XL");
    EXPECT_EQ(provider->state().orderLines()[0]->description(), "T-shirt — Red · XL");
    EXPECT_EQ(provider->state().orderLines()[0]->productId(), seed.shirtRedXl);
    EXPECT_EQ(text(page, "amount-0"), "1428.00");
}

TEST_F(EditorPageTest, ThePageFollowsTheWindowWidth) {
    const qint64 order = storedOrder({line(seed.coffee, "2", "250", {seed.tva19})});
    struct Case {
        int width;
        const char* layout;
    };
    for (const Case& c : {Case{1280, "editor-layout-desktop"}, Case{1000, "editor-layout-tablet"},
                          Case{400, "editor-layout-mobile"}}) {
        EditOrderPageView* page = open(order, std::nullopt, false, c.width);
        EXPECT_NE(shown<QWidget>(page->window(), c.layout), nullptr) << c.layout;
        EXPECT_EQ(text(page, "summary-total"), "595.00 DA");
        delete page->window();
    }
}

TEST_F(EditorPageTest, AChangeElsewhereShowsTheBannerOverUnsavedEditsAndAGoneDocumentSaysSo) {
    const qint64 order = storedOrder({line(seed.coffee, "2", "250", {seed.tva19})});
    EditOrderPageView* page = open(order, std::nullopt, false);
    type(page, "qty-0", "3");
    EXPECT_TRUE(provider->hasUnsavedChanges());

    auto other = makeProvider();
    await(other->loadData(order));
    other->updatequantityLine(0, dec("9"));
    priceLine(*other, 0, "250");
    await(other->addOrEditNewOrder());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return provider->elsewhere() == ElsewhereChange::changed; }, 3000));
    idle();
    ASSERT_NE(shown<QWidget>(page->window(), "stale-banner"), nullptr);
    EXPECT_EQ(find<QLineEdit>(page, "qty-0")->text(), "3");

    page->reload();
    idle();
    EXPECT_EQ(shown<QWidget>(page->window(), "stale-banner"), nullptr);
    EXPECT_EQ(find<QLineEdit>(page, "qty-0")->text(), "9");

    await(services->invoices.deleteOrder(order));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return provider->elsewhere() == ElsewhereChange::deleted; }, 3000));
}

TEST_F(EditorPageTest, AMissingDocumentShowsAWayBack) {
    EditOrderPageView* page = open(4242, std::nullopt, false);
    EXPECT_EQ(text(page, "editor-failure-text"), translate("doc.not_found"));
    click(page, "editor-back");
    EXPECT_EQ(moves, QStringList{"orders"});
}
