/*
 * Exercises the shell's two shortcuts to work, the quick-action sheet and the global search, by
 * clicking and typing in a real window and then reading the route, the dialogs and the snack bar.
 * Most tests call `start` first, and whatever it loads, such as partners or stored permissions, is
 * put in place before that call. The permission rules are checked without a window, against
 * `FixedPermissions`. Time moves on the fixture's manual timer, so a debounce or a snack bar's end
 * is reached by `timer.advance`, while search results come through the event loop and are waited
 * for with `waitFor`.
 */
#include "apps/core/root/global_search.h"
#include "apps/core/root/quick_actions.h"
#include "core/models/partner/partner_model.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/search/global_search_service.h"
#include "core/services/permissions/permission_service.h"
#include "tests/apps/core/root/shell_fixture.h"

#include <QCoro/QCoroTimer>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

using namespace kordavel;
using namespace kordavel::test;

namespace {

QStringList labels(const QList<QuickAction>& actions) {
    QStringList out;
    for (const QuickAction& a : actions) out << a.labelKey;
    return out;
}

// The real search, each answer held until the test releases it: runs can end out of order.
class GatedSearch : public GlobalSearchService {
  public:
    // Holds a reference only, so the real service has to outlive this object.
    explicit GatedSearch(GlobalSearchService& real) : _real(real) {}
    QCoro::Task<QList<SearchHit>> search(QString text) override {
        asked << text;
        // Runs are numbered from 1 in the order asked: "inv" is run 1, "inve" run 2. The number is
        // taken before the first suspension, so a later call cannot change the one this run waits
        // for.
        const int mine = static_cast<int>(asked.size());
        while (!released.contains(mine)) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        // The real query starts only after the release, so it reads the data as it stands then.
        co_return co_await _real.search(text);
    }
    // Scanned codes are not gated and do not appear in `asked`.
    QCoro::Task<std::optional<ScannedProduct>> productForCode(QString code) override {
        return _real.productForCode(code);
    }
    // A run may be released before it is asked; it then passes the gate without waiting.
    void open(int run) { released << run; }
    // The text of run n is at index n - 1.
    QStringList asked;
    QList<int> released;

  private:
    GlobalSearchService& _real;
};

// A member's fixed permission set, for the rules that read only the permission service.
class FixedPermissions : public PermissionService {
  public:
    explicit FixedPermissions(QStringList keys = {}, bool owner = false)
        : keys(std::move(keys)), owner(owner) {}
    QCoro::Task<void> refresh() override { co_return; }
    // An owner passes whatever the key, which is why the owner sets below are built with an empty
    // key list.
    bool hasPermission(const QString& key) const override { return owner || keys.contains(key); }
    QStringList keys;
    bool owner;
};

class ShellActionsTest : public ShellFixture {
  protected:
    void TearDown() override {
        // The forms live in one shared instance, and the lambdas a test puts there capture its
        // local variables by reference. Clearing them keeps the next test from calling into
        // variables that are gone.
        QuickActionForms::instance() = {};
        ShellFixture::TearDown();
    }
    // Returns the new partner's id once the service has stored it. Phone and email stay unset
    // unless given, which the contact sheet's buttons depend on.
    qint64 addPartner(const QString& first, PartnerType type, std::optional<QString> phone = {},
                      std::optional<QString> email = {}) {
        return await(services->partners.addPartner(
            PartnerModel(PartnerModel::Fields{.partnerType = QList<PartnerType>{type},
                                              .firstName = first,
                                              .email = email,
                                              .phoneNumber = phone})));
    }
    // Null both when the sheet is closed and when it has no such card. The lookup is repeated on
    // each call because every opening is expected to show its own sheet.
    QPushButton* card(const QString& key) {
        auto* sheet = dialog("quick_actions_sheet");
        return sheet ? sheet->findChild<QPushButton*>("quick_action_" + key) : nullptr;
    }
    // Null once the page has closed, so tests also use it to check the closing.
    GlobalSearchPage* searchPage() const { return window->findChild<GlobalSearchPage*>(); }
    // Needs the search page open. The manual timer does not move here, so the debounce is still
    // pending on return.
    void type(const QString& text) {
        QTest::keyClicks(searchPage()->field(), text);
        settleWidgets();
    }
};

TEST_F(ShellActionsTest, QuickActionsFollowTheGoodsFlagAndPermissions) {
    const QStringList all{"quick.sale",     "quick.quote",   "quick.customer", "quick.product",
                          "quick.purchase", "quick.payment", "quick.stock"};
    EXPECT_EQ(labels(quickActions(true, FixedPermissions({}, true))), all);
    // Without goods the list loses its last entry, "quick.stock", and keeps the other six in
    // order.
    EXPECT_EQ(labels(quickActions(false, FixedPermissions({}, true))), all.mid(0, 6));
    EXPECT_EQ(labels(quickActions(true, FixedPermissions({"manage_orders", "view_payments"}))),
              (QStringList{"quick.sale", "quick.quote", "quick.purchase", "quick.payment"}));
    // A member with none of their permissions gets the sheet with its notice.
    storePermissions({"view_dashboard", "view_orders"});
    // At 400 wide the shell has its phone frame. The stored permissions have to be written before
    // this call, which asks the permission service for the first time.
    start(400);
    EXPECT_TRUE(quickActions(true, services->permissions).isEmpty());
    root()->openQuickActions();
    settleWidgets();
    ASSERT_NE(dialog("quick_actions_sheet"), nullptr);
    EXPECT_NE(dialog("quick_actions_sheet")->findChild<QWidget*>("quick_none"), nullptr);
}

TEST_F(ShellActionsTest, EachQuickActionGoesToItsRoute) {
    start(400);
    // This test registers no form in `QuickActionForms`, so the customer and product cards
    // navigate like the others.
    const QList<std::pair<QString, QString>> routes{
        {"quick.sale", "/mydocuments/order_new?type=sell"},
        {"quick.quote", "/mydocuments/quote_new"},
        {"quick.customer", "/partner/addpartner"},
        {"quick.product", "/products/addproductWithoutOption"},
        {"quick.purchase", "/mydocuments/order_new?type=buy"},
        {"quick.payment", "/financials/payments"},
        {"quick.stock", "/stock_transformations/adjustments"}};
    for (const auto& [key, location] : routes) {
        // Leaving the previous target first means a card that does nothing cannot pass on the
        // location left by the card before it.
        go("/dashboard");
        QTest::mouseClick(shown<QPushButton>(window, "quick_add_button"), Qt::LeftButton);
        settleWidgets();
        ASSERT_NE(card(key), nullptr) << key.toStdString();
        QTest::mouseClick(card(key), Qt::LeftButton);
        settleWidgets();
        EXPECT_EQ(dialog("quick_actions_sheet"), nullptr);
        EXPECT_EQ(at(), location) << key.toStdString();
    }
}

TEST_F(ShellActionsTest, TheCustomerAndProductActionsOpenTheirForms) {
    int customers = 0;
    // Captured by reference, so the test changes the form's outcome between two openings: empty
    // stands for a form left without saving, a value for the id of the product created.
    std::optional<qint64> created;
    // A coroutine lambda reads its captures from the closure object, not from the coroutine frame,
    // so the closure has to stay in `QuickActionForms` while the form runs.
    QuickActionForms::instance().newCustomer = [&](QWidget*) -> QCoro::Task<bool> {
        ++customers;
        co_return true;
    };
    QuickActionForms::instance().newProduct = [&](QWidget*) -> QCoro::Task<std::optional<qint64>> {
        co_return created;
    };
    start(400);
    QTest::mouseClick(shown<QPushButton>(window, "quick_add_button"), Qt::LeftButton);
    settleWidgets();
    QTest::mouseClick(card("quick.customer"), Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(customers, 1);
    EXPECT_EQ(UIHelper::currentSnackBar(), translate("partner.added"));
    EXPECT_EQ(at(), "/dashboard");

    // Left without saving: nothing shown, the page stays.
    timer.advance(5000);
    QTest::mouseClick(shown<QPushButton>(window, "quick_add_button"), Qt::LeftButton);
    settleWidgets();
    QTest::mouseClick(card("quick.product"), Qt::LeftButton);
    settleWidgets();
    // Empty also because the 5000 ms above ended the "partner.added" message; otherwise that one
    // would still be read here.
    EXPECT_EQ(UIHelper::currentSnackBar(), QString());
    EXPECT_EQ(at(), "/dashboard");

    created = 12;
    QTest::mouseClick(shown<QPushButton>(window, "quick_add_button"), Qt::LeftButton);
    settleWidgets();
    QTest::mouseClick(card("quick.product"), Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(UIHelper::currentSnackBar(), translate("quickprod.created"));
    // The id the form returned, 12, becomes the last part of the route.
    EXPECT_EQ(at(), "/products/product_edit/12");
}

TEST_F(ShellActionsTest, CtrlKSearchesAfterTheDebounceAndOpensAHit) {
    addPartner("Karim", PartnerType::customer, QStringLiteral("0555 12 34 56"));
    addPartner("Karima", PartnerType::provider);
    start(1300);
    QTest::keyClick(root()->frame(), Qt::Key_K, Qt::ControlModifier);
    settleWidgets();
    ASSERT_NE(searchPage(), nullptr);
    EXPECT_TRUE(searchPage()->isVisible());
    EXPECT_EQ(searchPage()->field(), QApplication::focusWidget());
    EXPECT_NE(shown<QWidget>(searchPage(), "search_start"), nullptr);

    type("k");
    // The full 220 ms debounce passes for "k": it counts as a run, yet leaves the hits unset
    // rather than empty.
    timer.advance(220);
    settleWidgets();
    EXPECT_FALSE(searchPage()->hits().has_value()) << "one letter searches nothing";
    type("ar");
    timer.advance(219);
    settleWidgets();
    EXPECT_EQ(searchPage()->runs(), 1) << "the run of \"k\" only";
    // 219 + 1 = 220 ms since the last letter, so the run for "kar" starts now and its answer is
    // awaited below.
    timer.advance(1);
    ASSERT_TRUE(
        waitFor([this] { return searchPage()->hits() && !searchPage()->hits()->isEmpty(); }));
    // Both partners are found; the one with a phone is listed, the other leads to the suppliers.
    ASSERT_EQ(searchPage()->hits()->size(), 2);
    EXPECT_EQ(searchPage()->hits()->at(0).kind(), SearchHitKind::customer);

    // The customer opens its contact sheet; its phone is dialled with the digits together.
    auto* list = searchPage()->findChild<QListWidget*>("search_hits");
    // Row 1 is the row of the first hit, so indexes in the list and in `hits()` differ. The click
    // goes to the viewport because `visualItemRect` gives its rectangle in viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    settleWidgets();
    EXPECT_EQ(searchPage(), nullptr);
    auto* sheet = dialog("search_partner_sheet");
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->findChild<QPushButton*>("search_call"), Qt::LeftButton);
    ASSERT_EQ(seams.urls.opened.size(), 1);
    EXPECT_EQ(seams.urls.opened[0].toString(), "tel:0555123456");
    // Karim was added without an email, so there is nothing to write to.
    EXPECT_EQ(sheet->findChild<QPushButton*>("search_write"), nullptr);
    QTest::mouseClick(sheet->findChild<QPushButton*>("search_open_partners"), Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(at(), "/clients");
}

// The first Ctrl+K opens the search wherever the focus was left: after the search page itself
// closed, after a dialog whose field had the focus, and with the focus on nothing at all. Once
// open, the shortcut brings the user back to its field rather than opening a second page.
TEST_F(ShellActionsTest, TheFirstCtrlKAfterADialogOpensTheSearch) {
    start(1300);
    // The key goes where the window system sends it: the focused widget, else the window.
    const auto ctrlK = [this] {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
        QTest::keyClick(target, Qt::Key_K, Qt::ControlModifier);
        settleWidgets();
    };
    const auto searchShown = [this] {
        GlobalSearchPage* page = searchPage();
        return page && page->isVisible();
    };
    // An ASSERT inside a lambda returns from the lambda only: the loop below goes on after a
    // failure here.
    const auto closeSearch = [this] {
        QTest::keyClick(searchPage()->field(), Qt::Key_Escape);
        settleWidgets();
        ASSERT_EQ(searchPage(), nullptr);
    };
    // Each step leaves the focus in a different place and the search closed, ready for the next
    // shortcut.
    const std::function<void()> leaveFocus[] = {
        [&] {
            ctrlK();
            ASSERT_TRUE(searchShown());
            closeSearch();
        },
        [&] {
            auto* asked = new QDialog(window);
            auto* field = new QLineEdit(asked);
            asked->open();
            field->setFocus();
            settleWidgets();
            asked->done(QDialog::Accepted);
            // The dialog is destroyed along with the field that had the focus, so the next
            // shortcut cannot rely on that widget.
            delete asked;
            settleWidgets();
        },
        [&] {
            // With no focused widget left, `ctrlK` falls back to the window itself.
            if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
            settleWidgets();
        },
    };
    for (size_t i = 0; i < std::size(leaveFocus); ++i) {
        SCOPED_TRACE(i);
        leaveFocus[i]();
        ctrlK();
        ASSERT_TRUE(searchShown());
        EXPECT_EQ(QApplication::focusWidget(), searchPage()->field());
        ctrlK();
        EXPECT_EQ(window->findChildren<GlobalSearchPage*>().size(), 1);
        closeSearch();
    }
}

TEST_F(ShellActionsTest, OnlyTheLatestRunShowsItsHitsAndClearingStartsOver) {
    addPartner("Invest SARL", PartnerType::customer, QStringLiteral("021000000"));
    addPartner("Invar Sud", PartnerType::customer, QStringLiteral("021000001"));
    start(1300);
    GatedSearch gated(services->search);
    // Built beside the shell's own search so that it can be given the gated service; the window
    // owns it as its parent.
    auto* page = new GlobalSearchPage(gated, services->permissions, {}, window);
    page->show();
    QTest::keyClicks(page->field(), "inv");
    timer.advance(220);
    QTest::keyClicks(page->field(), "e");
    timer.advance(220);
    settleWidgets();
    ASSERT_EQ(gated.asked, (QStringList{"inv", "inve"}));
    // The newer run answers first, while run 1 is still held.
    gated.open(2);
    ASSERT_TRUE(waitFor([&] { return page->hits().has_value(); }));
    EXPECT_EQ(page->hits()->size(), 1) << "only \"Invest\" holds \"inve\"";
    gated.open(1);
    // Run 1 asked for "inv", which matches both partners, so a count of 2 would show that it had
    // replaced the newer answer.
    settleDetached();
    EXPECT_EQ(page->hits()->size(), 1) << "the older answer is dropped";

    QTest::keyClicks(page->field(), "zzz");
    // Return starts run 3, for "invezzz", without the timer being advanced.
    QTest::keyClick(page->field(), Qt::Key_Return);
    gated.open(3);
    ASSERT_TRUE(waitFor([&] { return page->hits() && page->hits()->isEmpty(); }));
    EXPECT_NE(shown<QWidget>(page, "search_none"), nullptr);
    QTest::mouseClick(shown<QToolButton>(page, "search_clear"), Qt::LeftButton);
    EXPECT_NE(shown<QWidget>(page, "search_start"), nullptr);
    EXPECT_TRUE(page->field()->text().isEmpty());
    page->dismiss();
    // Releases further runs whether or not they were asked, so that no search is still polling
    // `gated` when this local goes out of scope.
    gated.open(4);
    gated.open(5);
    settleDetached();
}

TEST_F(ShellActionsTest, HitTargetsNeedTheirRoutesPermission) {
    const SearchHit product({.kind = SearchHitKind::product, .id = 4, .catalogId = 2});
    const SearchHit linkedInvoice({.kind = SearchHitKind::invoice, .id = 9, .orderId = 3});
    const SearchHit looseInvoice({.kind = SearchHitKind::invoice, .id = 10});
    const SearchHit customer({.kind = SearchHitKind::customer, .id = 1});
    const FixedPermissions owner({}, true);
    EXPECT_EQ(searchHitTarget(product, owner)->params["productCatalogId"], "2");
    // An invoice with an order opens that order; one without falls back to the invoice list.
    EXPECT_EQ(searchHitTarget(linkedInvoice, owner)->routeName, "order_edit");
    EXPECT_EQ(searchHitTarget(looseInvoice, owner)->routeName, "invoices");
    const FixedPermissions invoices({"view_invoices"});
    EXPECT_EQ(searchHitTarget(product, invoices), std::nullopt);
    // The right to view invoices is not enough here, because the target is the order's page and
    // the permission asked is that route's.
    EXPECT_EQ(searchHitTarget(linkedInvoice, invoices), std::nullopt);
    EXPECT_EQ(searchHitTarget(looseInvoice, invoices)->routeName, "invoices");
    EXPECT_EQ(searchHitTarget(customer, invoices), std::nullopt);
    const FixedPermissions editor({"manage_orders", "manage_products", "view_partners"});
    EXPECT_EQ(searchHitTarget(linkedInvoice, editor)->params["orderId"], "3");
    EXPECT_EQ(searchHitTarget(product, editor)->routeName, "product_edit");
    EXPECT_EQ(searchHitTarget(customer, editor)->routeName, "clients");
}

}  // namespace
