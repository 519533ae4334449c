/*
 * Drives the sales editor and the shell with real clicks and keystrokes, then checks what reached
 * the order state and the partner store. The first test follows one order through picking,
 * editing, removing and creating a customer; the second starts the customer form from a quick
 * action. The page works on objects that the fixture owns, so these are built before it and
 * released after its window is gone. Pages and dialogs finish their work in the event loop, so the
 * tests poll for an outcome instead of reading it at once.
 */
#include "apps/core/partners/customer/customer_screens.h"
#include "apps/core/root/navigation.h"
#include "apps/core/root/quick_actions.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "apps/core/sales_editor/delivery_form.h"
#include "apps/core/sales_editor/editor_page.h"
#include "apps/core/sales_editor/invoice_provider.h"
#include "tests/apps/core/sales_editor/editor_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// The editor's partner block over the customer screens: choose in the picker, create and edit
// in the customer form.
class EditorPartnerTest : public EditorFixture {
  protected:
    // The base goes first: the objects below are built from its services, provider and clock.
    void SetUp() override {
        EditorFixture::SetUp();
        taxes = std::make_unique<TaxProvider>(services->companies, services->taxes);
        invoices = std::make_unique<InvoiceProvider>(services->invoices, services->invoiceCheckout,
                                                     *provider);
        picker = std::make_unique<CustomerPartnerPicker>(*services);
        delivery = std::make_unique<OrderDeliveryDraft>(
            DeliveryDraftServices{*provider, services->deliveries, services->productStock,
                                  services->context, services->database, seams.clock});
    }
    // The order matters. Dialogs are rejected first and the event loop is run, so that tasks
    // waiting on them can end while the services still exist. The windows go next, because their
    // pages use the objects released after them, and the base goes last.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w)) d->done(QDialog::Rejected);
        settleWidgets();
        // The forms are held in one shared instance that outlives the test, so an entry made from
        // this test's services must not stay behind.
        QuickActionForms::instance() = {};
        for (QWidget* window : owned) delete window;
        owned.clear();
        delivery.reset();
        picker.reset();
        invoices.reset();
        taxes.reset();
        EditorFixture::TearDown();
    }
    // Opens the editor on a new sales order, with no stored one given. The page is returned after
    // its detached loading has had up to two seconds to settle. The callback in its context is
    // empty, so what the page sends through it goes nowhere.
    EditOrderPageView* open() {
        auto* window = own(new QWidget());
        window->resize(1280, 900);
        auto* page = new EditOrderPageView(
            EditorPageContext{*services, *provider, *taxes, *invoices, *picker,
                              [](const QString&, const QMap<QString, QString>&) {}, *delivery},
            std::nullopt, OrderType::sell, false, window, std::chrono::milliseconds(20));
        page->resize(1280, 900);
        window->show();
        settleDetached(2000);
        settleWidgets();
        return page;
    }
    // Runs the event loop until the condition holds or the time is up, and answers false on a
    // timeout instead of failing, so callers assert on it. The condition is evaluated many times
    // and must bear repeating.
    template <typename F>
    static bool until(F done, int ms = 3000) {
        return QTest::qWaitFor(
            [&] {
                settleWidgets();
                return done();
            },
            ms);
    }
    static QDialog* waitDialog(const QString& name) {
        QDialog* found = nullptr;
        // Hidden dialogs are passed over, because a closed form may still be among the top-level
        // widgets under the same name as the one just opened. After the default three seconds the
        // answer is null.
        until([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == name && w->isVisible()) found = qobject_cast<QDialog*>(w);
            return found != nullptr;
        });
        return found;
    }
    // Looks for a visible button in the whole window first, then for one of that name below root,
    // visible or not. The assertion leaves just this helper and not the test, so a missing button
    // is recorded and the test goes on.
    static void click(QWidget* root, const QString& name) {
        QPushButton* button = shown<QPushButton>(root->window(), name);
        if (!button) button = root->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settleWidgets();
    }
    // Answers an empty text while no partner name is visible, so it can be polled before a partner
    // is chosen.
    QString nameShown(QWidget* page) {
        auto* label = shown<QLabel>(page->window(), QStringLiteral("partner-name"));
        return label ? label->text() : QString();
    }

    std::unique_ptr<TaxProvider> taxes;
    std::unique_ptr<InvoiceProvider> invoices;
    std::unique_ptr<CustomerPartnerPicker> picker;
    std::unique_ptr<OrderDeliveryDraft> delivery;
};

// The steps build on each other: the customer picked first is the one edited, and the block must
// be emptied before it offers a new one.
TEST_F(EditorPartnerTest, ChoosesCreatesAndEditsTheCustomerFromTheEditor) {
    EditOrderPageView* page = open();
    click(page, QStringLiteral("partner-choose"));
    QDialog* chooser = waitDialog(QStringLiteral("customer_picker_dialog"));
    ASSERT_NE(chooser, nullptr);
    auto* list = chooser->findChild<QListWidget*>(QStringLiteral("customer_picker_list"));
    // The rows arrive after the dialog is shown, so wait for them before searching the list.
    ASSERT_TRUE(until([&] { return list->isVisible() && list->count() > 0; }));
    int row = -1;
    // Compares just the start of the text, so a row may show more after the name. The row stays at
    // -1 if nothing matches, which the assertion below catches.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(QStringLiteral("Sarl Tassili"))) row = i;
    ASSERT_GE(row, 0);
    // Item rectangles are in the viewport's coordinates, so the click goes to the viewport and not
    // to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
    ASSERT_TRUE(until([&] { return nameShown(page) == QStringLiteral("Sarl Tassili"); }));
    // Choosing a customer must also bring its home address into the order as the delivery address.
    EXPECT_EQ(provider->state().partnerID(), seed.customer);
    EXPECT_EQ(provider->state().deliveryAddressID(), seed.homeAddress);

    click(page, QStringLiteral("partner-edit"));
    QDialog* form = waitDialog(QStringLiteral("customer_form_dialog"));
    ASSERT_NE(form, nullptr);
    auto* phone = form->findChild<QLineEdit*>(QStringLiteral("customer_phone"));
    phone->setFocus();
    // Selects the old number so that typing replaces it instead of adding to it.
    phone->selectAll();
    QTest::keyClicks(phone, QStringLiteral("0770 11 22 33"));
    // A successful save closes the form and may delete the label. The guarded pointer then turns
    // null, and the failure message prints "closed" instead of reading a dead widget.
    QPointer<QLabel> error = form->findChild<QLabel*>(QStringLiteral("customer_error"));
    click(form, QStringLiteral("customer_save"));
    ASSERT_TRUE(until([&] {
        // Each poll reads the partner from the store, so the test passes on what was saved and not
        // on what the form shows.
        return await(services->partners.getPartner(seed.customer))->phoneNumber() ==
               QStringLiteral("0770 11 22 33");
    })) << (error ? error->text().toStdString() : std::string("closed"));

    // Wait until the button for a new partner is visible: the click helper would otherwise fall
    // back to a hidden one.
    click(page, QStringLiteral("partner-remove"));
    ASSERT_TRUE(
        until([&] { return shown<QPushButton>(page->window(), QStringLiteral("partner-new")); }));
    click(page, QStringLiteral("partner-new"));
    form = waitDialog(QStringLiteral("customer_form_dialog"));
    ASSERT_NE(form, nullptr);
    auto* first = form->findChild<QLineEdit*>(QStringLiteral("customer_first_name"));
    first->setFocus();
    QTest::keyClicks(first, QStringLiteral("Lina"));
    click(form, QStringLiteral("customer_save"));
    ASSERT_TRUE(until([&] { return nameShown(page) == QStringLiteral("Lina"); }));
    // The id comes from the order's state, which shows that the created partner was also put on
    // the order.
    const std::optional<PartnerModel> created =
        await(services->partners.getPartner(*provider->state().partnerID()));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->partnerType(), QList<PartnerType>{PartnerType::customer});
}

// The shell's quick "new customer" opens the customer form in place, without leaving the page,
// and stores a customer.
TEST_F(EditorPartnerTest, TheShellsQuickNewCustomerOpensTheForm) {
    // Registers the form in the shared instance before the action runs; the teardown empties it
    // again.
    QuickActionForms::instance().newCustomer = quickCustomerForm(*services);
    std::unique_ptr<AppRouter> router(makeAppRouter(*services, nullptr));
    auto* host = own(new QWidget());
    host->show();
    // The action names both a route and a handler. The handler must win, which the check on the
    // router's path below confirms.
    QuickAction action;
    action.routeName = QStringLiteral("clients");
    action.handler = QuickAction::Handler::customerForm;
    // Shared with the task, so the flag stays valid if an assertion ends the test early and the
    // task finishes during teardown.
    auto done = std::make_shared<bool>(false);
    AppRouter* at = router.get();
    startDetached(
        [host, at, action, done]() -> QCoro::Task<void> {
            co_await runQuickAction(host, *at, action);
            *done = true;
        },
        QStringLiteral("test quick customer"));
    QDialog* form = waitDialog(QStringLiteral("customer_form_dialog"));
    ASSERT_NE(form, nullptr);
    auto* first = form->findChild<QLineEdit*>(QStringLiteral("customer_first_name"));
    first->setFocus();
    QTest::keyClicks(first, QStringLiteral("Nadia"));
    click(form, QStringLiteral("customer_save"));
    // The flag is set after the action has run to its end, so the list below is read when the save
    // is over.
    ASSERT_TRUE(until([&] { return *done; }));
    EXPECT_NE(router->location().path(), QStringLiteral("/clients"));
    // Looks the customer up by the typed name; exactly one match shows that it was stored once.
    PartnerListQuery query;
    query.firstlastName = QStringLiteral("Nadia");
    const QList<PartnerModel> found = await(services->partners.listPartners(10, query)).items();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().partnerType(), QList<PartnerType>{PartnerType::customer});
}

}  // namespace
