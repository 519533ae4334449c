/*
 * Drives the whole sales editor page with mouse and keyboard: pricing, confirming, invoicing,
 * paying, delivering, and its layout in several widths and languages. The fixture builds the
 * holders the page is given, opens the page in a window and finds widgets by object name. Actions
 * on the page end by settling the page's reads, while actions that wait on a dialog poll for it
 * instead. Results are checked on screen, in the shared provider and in the database. Since pages
 * work on that one provider, a test that opens several deletes each window before the next.
 */
#include "tests/apps/core/sales_editor/editor_fixture.h"

#include "apps/core/sales_editor/delivery_form.h"
#include "apps/core/sales_editor/editor_page.h"
#include "apps/core/sales_editor/invoice_provider.h"
#include "apps/core/sales_editor/partner_block.h"
#include "apps/core/sales_editor/search_select.h"
#include "core/components/theme/tone.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/enum_labels.h"
#include "core/models/format/display_format.h"
#include "core/services/management/checkout/invoice_checkout.h"
#include "core/services/management/current_context/current_context_service_impl.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/treasury/working_capital_service.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/core/components/component_support.h"
#include "tests/support/app_look.h"
#include "tests/support/unlabelled_inputs.h"
#include "tests/support/widget_lookup.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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
        // With no partner named the answer is empty, as from a picker closed without a choice.
        // Otherwise the partner is read from the service at each call, so it shows what is stored
        // then.
        if (!chosen) co_return std::nullopt;
        co_return co_await _partners.getPartner(*chosen);
    }
    // Creating and editing a partner always answer nothing: these tests only choose one that is
    // stored.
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
    // The provider made by the base set-up must exist first, because the invoice holder and the
    // delivery draft are built on it.
    void SetUp() override {
        EditorFixture::SetUp();
        taxes = std::make_unique<TaxProvider>(services->companies, services->taxes);
        invoices = std::make_unique<InvoiceProvider>(services->invoices, services->invoiceCheckout,
                                                     *provider);
        picker = std::make_unique<ChosenPartner>(services->partners);
        delivery = std::make_unique<OrderDeliveryDraft>(
            DeliveryDraftServices{*provider, services->deliveries, services->productStock,
                                  services->context, services->database, seams.clock});
        // Timed waits of the interface run on this clock, which moves only when a test advances
        // it.
        UIHelper::setTimer(&timer);
    }
    // Pages hold references to the holders, so their windows are deleted before them. The feedback
    // host is cleared before its window goes, and the holders go before the base drops the
    // provider they work on.
    void TearDown() override {
        UIHelper::setFeedbackHost(nullptr);
        for (QWidget* window : owned) delete window;
        owned.clear();
        UIHelper::setTimer(nullptr);
        delivery.reset();
        picker.reset();
        invoices.reset();
        taxes.reset();
        EditorFixture::TearDown();
    }

    // A stored document is opened by its id with no type, a new one by its type with no id. The
    // window owns the page, so deleting the window ends both.
    EditOrderPageView* open(std::optional<qint64> id, std::optional<OrderType> type, bool quote,
                            int width = 1280) {
        auto* window = own(new QWidget());
        window->resize(width, 900);
        // The page gets references to the fixture's holders, not copies, so a test can read in the
        // provider what the page did. Navigation does not happen: the route's name is only added
        // to moves.
        auto* page = new EditOrderPageView(
            EditorPageContext{
                *services, *provider, *taxes, *invoices, *picker,
                [this](const QString& name, const QMap<QString, QString>&) { moves << name; },
                *delivery, CreditNoteOpener(),
                ownerInjection(services->workingCapital, seams.clock)},
            id, type, quote, window, std::chrono::milliseconds(20));
        page->resize(width, 900);
        window->show();
        UIHelper::setFeedbackHost(window);
        idle();
        return page;
    }
    // The editor as the shell shows it: beside a side bar of 240 in a window of that size.
    EditOrderPageView* openFramed(std::optional<qint64> id, QSize size) {
        auto* window = own(new QWidget());
        window->resize(size);
        auto* row = new QHBoxLayout(window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* side = new QWidget(window);
        side->setFixedWidth(240);
        row->addWidget(side);
        auto* page = new EditOrderPageView(
            EditorPageContext{
                *services, *provider, *taxes, *invoices, *picker,
                [this](const QString& name, const QMap<QString, QString>&) { moves << name; },
                *delivery, CreditNoteOpener(),
                ownerInjection(services->workingCapital, seams.clock)},
            id, std::nullopt, false, window, std::chrono::milliseconds(20));
        row->addWidget(page, 1);
        window->show();
        UIHelper::setFeedbackHost(window);
        idle();
        return page;
    }
    // Where a widget stands in its window.
    static QRect inWindow(const QWidget* w) {
        return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    }
    // The controls a user works with on the page, as shown now.
    static QList<QWidget*> controls(QWidget* page) {
        QList<QWidget*> found;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            // Skips controls hidden themselves or through a parent, since their geometry says
            // nothing about what the user sees.
            if (!w->isVisibleTo(page->window()) || !w->isVisible()) continue;
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                qobject_cast<QComboBox*>(w) || qobject_cast<QLabel*>(w))
                found << w;
        }
        return found;
    }

    // Lets the page's reads answer.
    void idle() {
        // An answer can change widgets, which can start another read. Repeating the two steps lets
        // such a chain settle; one round would wait for the first read alone.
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
        // Matches the start of the entry, so a currency can be named by its code whatever follows
        // it.
        const int at = box->findText(text, Qt::MatchStartsWith);
        ASSERT_GE(at, 0) << text.toStdString();
        box->setCurrentIndex(at);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted
        // here for code that listens to it.
        emit box->activated(at);
        idle();
    }
    // Opens the product field, types into its search and takes the item that starts so.
    void pick(QWidget* root, const QString& field, const QString& typed, const QString& item,
              int expected = -1) {
        auto* select = find<SearchSelect>(root, field);
        ASSERT_NE(select, nullptr);
        QTest::mouseClick(select, Qt::LeftButton);
        idle();
        ASSERT_TRUE(select->popup()->isVisible());
        QTest::keyClicks(select->searchBox(), typed);
        // The search waits for a pause in the typing: until then the first answer stays.
        if (!typed.isEmpty()) {
            // Still the 3 entries of the unfiltered list: the typed text has not been searched
            // yet.
            EXPECT_EQ(select->choices()->count(), 3);
        }
        // Moves the clock past the pause the search waits for; without it the filtered list would
        // never come.
        timer.advance(300);
        idle();
        // A negative count, the default, means that the caller does not check how many entries are
        // left.
        if (expected >= 0) {
            EXPECT_EQ(select->choices()->count(), expected);
        }
        const QList<QListWidgetItem*> hits =
            select->choices()->findItems(item, Qt::MatchStartsWith);
        ASSERT_FALSE(hits.isEmpty()) << item.toStdString();
        // The wanted entry is made current first, because Return is then sent to the search box
        // and takes the current entry.
        select->choices()->setCurrentItem(hits[0]);
        QTest::keyClick(select->searchBox(), Qt::Key_Return);
        idle();
    }
    // Clicks a button whose work waits on a dialog: the dialog named must come up.
    template <typename T = QWidget>
    T* clickTo(QWidget* root, const QString& button, const QString& opened) {
        auto* b = find<QPushButton>(root, button);
        if (!b) return nullptr;
        QTest::mouseClick(b, Qt::LeftButton);
        T* shownNow = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                shownNow = shown<T>(root->window(), opened);
                return shownNow != nullptr;
            },
            3000);
        EXPECT_NE(shownNow, nullptr) << opened.toStdString();
        return shownNow;
    }
    // Lets the event loop run and the clock move on (a change made elsewhere reloads after its
    // quiet time on the clock) until `check`.
    bool eventually(const std::function<bool()>& check) {
        return QTest::qWaitFor(
            [&] {
                timer.advance(10);
                return check();
            },
            3000);
    }
    // The old text is selected so that the first key replaces it. Keys arrive one at a time, so
    // the field's checks also see each beginning of the text: "5000" passes through 5, 50 and 500.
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
        // A mouse click on a disabled button does nothing, so without this check a test would fail
        // later and far from the cause.
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        idle();
    }
    QString text(QWidget* root, const QString& name) {
        auto* label = find<QLabel>(root, name);
        // A missing label gives an empty string; find has already recorded the failure.
        return label ? label->text() : QString();
    }

    // Held by pointers so that they can be made after the base set-up and dropped in a chosen
    // order at the end.
    std::unique_ptr<TaxProvider> taxes;
    std::unique_ptr<InvoiceProvider> invoices;
    std::unique_ptr<ChosenPartner> picker;
    std::unique_ptr<OrderDeliveryDraft> delivery;
    ManualUiTimer timer;
    QStringList moves;
};

}  // namespace

TEST_F(EditorPageTest, ANewSaleOrderIsPricedConfirmedInvoicedAndPaidFromTheEditor) {
    EditOrderPageView* page = open(std::nullopt, OrderType::sell, false);
    ASSERT_NE(shown<QWidget>(page->window(), "editor-layout-desktop"), nullptr);
    // The number comes from the order counter the fixture puts into the company context.
    EXPECT_EQ(text(page, "details-title"), "Commande n° CMD/7/2026");
    // The new order has neither a partner nor a line yet.
    EXPECT_FALSE(find<QPushButton>(page, "action-confirm")->isEnabled());

    picker->chosen = seed.customer;
    click(page, "partner-choose");
    EXPECT_EQ(text(page, "partner-name"), "Sarl Tassili");
    // Choosing the partner also fills both addresses of the order, here with the same one.
    EXPECT_EQ(provider->state().deliveryAddressID(), seed.homeAddress);
    EXPECT_EQ(provider->state().invoiceAddressID(), seed.homeAddress);

    click(page, "add-row");
    pick(page, "product-0", "caf", "Café moulu", 1);
    // The product brings its sale price with it; a purchase of the same product proposes 180
    // instead.
    EXPECT_EQ(find<QLineEdit>(page, "price-0")->text(), "250");
    ASSERT_NE(shown<QPushButton>(page->window(), QStringLiteral("tax-0-%1").arg(seed.tva19)),
              nullptr);
    type(page, "qty-0", "3,5");
    // The comma typed in the quantity is the decimal sign: 3.5 x 250 = 875, less 10 % is 787.50.
    // The 19 % tax is 149.625, rounded to 149.63, and together they make 937.13.
    type(page, "discount-0", "10");
    // 3.5 kg at 250, 10 % off: 787.50 before tax, 149.63 of TVA.
    EXPECT_EQ(text(page, "amount-0"), "937,13\u00A0DZD");
    EXPECT_EQ(text(page, "summary-total"), "937,13\u00A0DZD");
    EXPECT_EQ(text(page, "summary-row-0"), "787,50\u00A0DZD");
    EXPECT_EQ(text(page, "summary-row-1"), "149,63\u00A0DZD");

    type(page, "summary-discount", "12,5");
    // The order's discount is an amount taken off the total with tax: 937.13 - 12.50 = 924.63.
    EXPECT_EQ(text(page, "summary-total"), "924,63\u00A0DZD");
    type(page, "summary-discount", "abc");
    EXPECT_TRUE(find<QLabel>(page, "summary-discount-error")->isVisible());
    // Text that is not a number shows the error but leaves the last accepted discount in the
    // provider.
    EXPECT_EQ(provider->state().discount(), dec("12.5"));
    // Typed key by key: 500 is taken, 5000 is more than the lines and is refused.
    type(page, "summary-discount", "5000");
    EXPECT_EQ(find<QLabel>(page, "summary-discount-error")->text(),
              translate("doc.discount_exceeds"));
    EXPECT_EQ(provider->state().discount(), dec("500"));
    // Worked out from the 500 that was kept: 937.13 - 500 = 437.13.
    EXPECT_EQ(text(page, "summary-total"), "437,13\u00A0DZD");

    click(page, "action-confirm");
    // The new order gets its id when confirming stores it, so the id is read only from here on.
    ASSERT_TRUE(provider->state().id().has_value());
    const qint64 order = *provider->state().id();
    EXPECT_EQ(await(services->invoices.getOrder(order))->orderState(), OrderStatus::confirmed);
    EXPECT_EQ(find<QPushButton>(page, "action-invoice")->text(), translate("doc.add_invoice"));

    // One button carries the document forward: it adds the invoice, then confirms it, then records
    // a payment. Its text names the next step, so the same click does something different each
    // time.
    click(page, "action-invoice");
    EXPECT_EQ(find<QPushButton>(page, "action-invoice")->text(), translate("doc.confirm_invoice"));
    click(page, "action-invoice");
    EXPECT_EQ(provider->state().orderState(), OrderStatus::blocked);
    // Confirming the invoice blocks the order, and a blocked order's line fields can no longer be
    // edited.
    EXPECT_FALSE(find<QLineEdit>(page, "qty-0")->isEnabled());
    EXPECT_EQ(find<QPushButton>(page, "action-invoice")->text(), translate("doc.record_payment"));
}

// A thousand digits pasted into a line's price, quantity or discount leave the line as it was
// and say why in the user's language; the editor goes on and its totals stay.
TEST_F(EditorPageTest, NumbersOverTheStoredBoundsAreRefusedWhereTheyAreTyped) {
    EditOrderPageView* page = open(std::nullopt, OrderType::sell, false);
    click(page, "add-row");
    pick(page, "product-0", "caf", "Café moulu", 1);
    type(page, "qty-0", "2");
    const QString total = text(page, "summary-total");
    // digits is the bound named in the message for a number that is too large. 0 marks the last
    // case, which is refused for its decimals instead.
    struct Case {
        const char* field;
        QString pasted;
        const char* kept;
        int digits;
    };
    const Case cases[] = {
        {"price-0", QString(1000, QLatin1Char('9')), "250", 15},
        {"qty-0", QString(1000, QLatin1Char('9')), "2", 12},
        {"discount-0", QString(1000, QLatin1Char('9')), "0", 3},
        {"price-0", QStringLiteral("1,") + QString(1000, QLatin1Char('1')), "250", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        auto* edit = find<QLineEdit>(page, c.field);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        // Pasting brings the whole text in one change. Typed keys would be judged one by one, and
        // a short beginning would be accepted.
        QGuiApplication::clipboard()->setText(c.pasted);
        QTest::keySequence(edit, QKeySequence::Paste);
        idle();
        // The refused paste puts back the value from before it, not an empty field or a cut
        // number.
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.kept));
        // "1," followed by a thousand ones has a single digit before the comma, so it passes the
        // size bound and is refused for having more than 6 decimals.
        EXPECT_EQ(UIHelper::currentSnackBar(),
                  c.digits
                      ? translate("error.number_too_large", {{"digits", QString::number(c.digits)}})
                      : translate("error.number_too_precise", {{"places", "6"}}));
        EXPECT_EQ(text(page, "summary-total"), total);
    }
    // Fifteen digits are a price like any other.
    type(page, "qty-0", "1");
    // 15 is the largest count of digits a price accepts, so this checks that the bound itself is
    // allowed.
    type(page, "price-0", "999999999999999");
    EXPECT_EQ(find<QLineEdit>(page, "price-0")->text(), "999999999999999");
    EXPECT_TRUE(find<QPushButton>(page, "action-confirm")->isEnabled());
}

// A partner named in markup (from another device or the marketplace) shows its name as it is:
// no bold text, no picture read from disk.
TEST_F(EditorPageTest, APartnerNamedInMarkupShowsItsNameAsItIs) {
    const QString name = QStringLiteral("<b>RELPROBE</b> <img src=\"/etc/passwd\">");
    // Inserted straight into the table, so the name reaches the page exactly as written here.
    const qint64 partner = await(services->database.database().insert(
        "INSERT INTO \"Partner\" (\"PartnerType\", \"CompanyName\") VALUES ('customer', ?)", name));
    EditOrderPageView* page = open(std::nullopt, OrderType::sell, false);
    picker->chosen = partner;
    click(page, "partner-choose");
    // This local variable hides the helper function shown for the rest of the test; widgets are
    // looked up with find here.
    auto* shown = find<QLabel>(page, "partner-name");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), name);
    // Plain text is set on the label itself. With Qt's automatic format a text that looks like
    // markup would be drawn as rich text.
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    // The name may be shown in other labels of the page too, so each label that contains it is
    // checked.
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("RELPROBE"))) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
}

// Where a label's text is drawn: the first and last columns that differ from its background.
std::pair<int, int> inkColumns(QLabel* label) {
    // Draws the label into an image and compares each pixel with its bottom right one, taken as
    // the background. The text must therefore leave that corner free.
    const QImage image = label->grab().toImage();
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    int first = image.width();
    // A label with nothing drawn returns its width and -1, so callers first check that first is
    // less than last.
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// The company's and the partner's Latin names start where the page reads from, like the Arabic
// captions around them.
TEST_F(EditorPageTest, TheCompanyAndPartnerNamesStartOnThePagesReadingSide) {
    const qint64 partner = await(services->database.database().insert(
        "INSERT INTO \"Partner\" (\"PartnerType\", \"CompanyName\") VALUES ('customer', ?)",
        QStringLiteral("Sarl Tassili")));
    EditOrderPageView* page = open(std::nullopt, OrderType::sell, false);
    picker->chosen = partner;
    click(page, "partner-choose");
    // Turned both ways on the page shown: the language is switched in place.
    for (Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        page->window()->setLayoutDirection(direction);
        idle();
        for (const char* name : {"header-company", "partner-name"}) {
            SCOPED_TRACE(name);
            auto* label = find<QLabel>(page, name);
            ASSERT_NE(label, nullptr);
            ASSERT_TRUE(label->isVisible());
            const auto [first, last] = inkColumns(label);
            ASSERT_LT(first, last);
            // Its text is narrower than its line: it lies on one side, the reading one.
            ASSERT_LT(last - first, label->width() / 2);
            if (direction == Qt::RightToLeft)
                EXPECT_GT(first, label->width() / 2);
            else
                EXPECT_LT(last, label->width() / 2);
        }
    }
}

// The payment dialog's amount takes what an amount holds: a longer paste is refused under it.
TEST_F(EditorPageTest, ThePaymentAmountRefusesMoreDigitsThanAnAmountHolds) {
    const qint64 order = storedOrder({line(seed.coffee, "10", "180")}, OrderType::sell);
    await(services->invoices.confirmOrder(order));
    EditOrderPageView* page = open(order, std::nullopt, false);
    // The first click adds the invoice and the second confirms it, so the third, through clickTo,
    // opens the payment dialog.
    click(page, "action-invoice");
    click(page, "action-invoice");
    QWidget* dialog = clickTo(page, "action-invoice", "payment-dialog");
    ASSERT_NE(dialog, nullptr);
    auto* amount = find<QLineEdit>(dialog, "pay-amount");
    ASSERT_NE(amount, nullptr);
    const QString before = amount->text();
    amount->setFocus();
    amount->selectAll();
    QGuiApplication::clipboard()->setText(QString(1000, QLatin1Char('9')));
    QTest::keySequence(amount, QKeySequence::Paste);
    // The amount the dialog proposed stays when the paste is refused.
    EXPECT_EQ(amount->text(), before);
    auto* error = find<QLabel>(dialog, "pay-amount-error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), translate("error.number_too_large", {{"digits", "15"}}));
    amount->selectAll();
    // A refusal does not lock the field: an ordinary amount typed next is taken.
    QTest::keyClicks(amount, "100");
    EXPECT_EQ(amount->text(), "100");
    // Closed as a user leaves it, before the page goes.
    QTest::mouseClick(find<QPushButton>(dialog, "pay-cancel"), Qt::LeftButton);
    // The page's action is still waiting on the dialog, so the test lets it finish before the
    // window is deleted.
    ASSERT_TRUE(
        eventually([&] { return shown<QWidget>(page->window(), "payment-dialog") == nullptr; }));
}

TEST_F(EditorPageTest, AnInjectionAskedFromAPaymentThatGoesAwayRecordsNothing) {
    // Puts 1000 in cash, the figure checked again at the end.
    await(services->workingCapital.record({.amount = dec("1000"),
                                           .date = seams.clock.now(),
                                           .description = QStringLiteral("Savings"),
                                           .kind = CapitalMovementKind::injection,
                                           .mode = PaymentMode::cash}));
    const qint64 order = storedOrder({line(seed.coffee, "10", "180")}, OrderType::buy);
    await(services->invoices.confirmOrder(order));
    EditOrderPageView* page = open(order, std::nullopt, false);
    click(page, "action-invoice");
    click(page, "action-invoice");
    // A QPointer turns null when its widget is deleted, which lets the test ask afterwards whether
    // a dialog is gone.
    QPointer<QWidget> dialog = clickTo(page, "action-invoice", "payment-dialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(eventually([&] { return shown<QWidget>(dialog, "pay-availability") != nullptr; }));
    // 1500 is more than the 1000 in cash, so the payment lacks 500 and offers the injection.
    QTest::keyClicks(find<QLineEdit>(dialog, "pay-amount"), "1500");
    QPointer<QWidget> injection = clickTo(dialog, "pay-inject", "injection-dialog");
    ASSERT_NE(injection, nullptr);
    QTest::keyClicks(find<QLineEdit>(injection, "injection-description"), "Family loan");
    // The payment goes with both dialogs while the injection is still asked.
    delete dialog.data();
    settleWidgets();
    EXPECT_EQ(injection, nullptr);
    // The description was already filled in, but recording was never pressed, so the cash is
    // unchanged.
    EXPECT_EQ(await(services->workingCapital.available(PaymentMode::cash)), dec("1000"));
    // The page is still there to ask again.
    QWidget* again = clickTo(page, "action-invoice", "payment-dialog");
    ASSERT_NE(again, nullptr);
    QTest::mouseClick(find<QPushButton>(again, "pay-cancel"), Qt::LeftButton);
    ASSERT_TRUE(
        eventually([&] { return shown<QWidget>(page->window(), "payment-dialog") == nullptr; }));
}

TEST_F(EditorPageTest, APurchaseTakesTheBuyPriceAndItsForeignCurrency) {
    EditOrderPageView* page = open(std::nullopt, OrderType::buy, false);
    ASSERT_NE(shown<QWidget>(page->window(), "purchase-currency"), nullptr);
    click(page, "add-row");
    // Nothing is typed here, so the list keeps its 3 entries and the check made before the pause
    // is skipped.
    pick(page, "product-0", "", "Café moulu", 3);
    EXPECT_EQ(find<QLineEdit>(page, "price-0")->text(), "180");
    // The line's foreign currency button is absent until a currency is chosen, and present once it
    // is.
    EXPECT_EQ(shown<QPushButton>(page->window(), "fx-line-0"), nullptr);
    choose(page, "fx-currency", "EUR");
    type(page, "fx-rate", "145,50");
    // The comma is read as the decimal sign, and 145.50 and 145.5 are equal as decimals.
    EXPECT_EQ(provider->state().exchangeRate(), dec("145.5"));
    EXPECT_NE(shown<QPushButton>(page->window(), "fx-line-0"), nullptr);
    EXPECT_EQ(find<QLabel>(page, "fx-note")->text(), translate("fx.info_only"));
}

TEST_F(EditorPageTest, AChoiceAmongVariantsNamesTheLineAfterIt) {
    EditOrderPageView* page = open(std::nullopt, OrderType::sell, false);
    click(page, "add-row");
    // The product counts as one entry in the search although it has several variants; the variant
    // is chosen on the line afterwards.
    pick(page, "product-0", "t-sh", "T-shirt", 1);
    // The drop-down's name holds the line's index and the catalogue product's id, so it is built
    // from the seed.
    choose(page, QStringLiteral("variant-0-%1").arg(seed.shirtCatalog), "Red · XL");
    EXPECT_EQ(provider->state().orderLines()[0]->description(), "T-shirt — Red · XL");
    // The line must hold the id of the chosen variant, not that of the catalogue product.
    EXPECT_EQ(provider->state().orderLines()[0]->productId(), seed.shirtRedXl);
    // The thousands are parted by a narrow no-break space and the currency by a no-break space;
    // ordinary spaces would not compare equal.
    EXPECT_EQ(text(page, "amount-0"), "1\u202F428,00\u00A0DZD");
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
        // 2 x 250 = 500 and 19 % of it is 95, so each layout must show 595.
        EXPECT_EQ(text(page, "summary-total"), "595,00\u00A0DZD");
        // The next page works on the same provider, so this one goes first.
        delete page->window();
    }
}

// On a phone a line is a card without the table's header: each of its fields keeps its name
// above it once filled, the variant's drop-down too.
TEST_F(EditorPageTest, OnAPhoneEveryFieldOfALineKeepsItsName) {
    const qint64 order = storedOrder({line(seed.coffee, "2", "250", {seed.tva19})});
    // A width of 400 gives the phone layout, where lines are cards.
    EditOrderPageView* page = open(order, std::nullopt, false, 400);
    click(page, "add-row");
    // The second line has a variant drop-down and the first has none, so both kinds of card are
    // checked.
    pick(page, "product-1", "t-sh", "T-shirt", 1);
    idle();
    for (const char* card : {"line-card-0", "line-card-1"}) {
        auto* shownCard = shown<QWidget>(page->window(), card);
        ASSERT_NE(shownCard, nullptr) << card;
        // Holds the names of inputs without a label, so a failure can print which ones they are.
        const QStringList unnamed = unlabelledInputs(shownCard);
        EXPECT_TRUE(unnamed.isEmpty()) << card << ": " << unnamed.join(u',').toStdString();
    }
    auto* caption = shown<QLabel>(page->window(), "qty-0-caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), translate("table.qty"));
    // The buddy ties the caption to its own field, not merely to a place near it.
    EXPECT_EQ(caption->buddy(), find<QLineEdit>(page, "qty-0"));
    delete page->window();
}

// At the default window the sheet narrows beside the summary: no control lies beyond the window's
// edge and nothing scrolls sideways, before and after the order is invoiced.
TEST_F(EditorPageTest, AtTheDefaultWindowTheWholeEditorIsInsideItWithoutSidewaysScroll) {
    // Lines with and without a tax are mixed, so rows with chips are measured beside rows without.
    const qint64 order =
        storedOrder({line(seed.coffee, "2", "250", {seed.tva19}), line(seed.coffee, "1", "250"),
                     line(seed.coffee, "3", "250", {seed.tva19})});
    EditOrderPageView* page = openFramed(order, QSize(1280, 720));
    QWidget* window = page->window();
    // Run once for each state of the order. A failed ASSERT inside leaves only this lambda, so the
    // test goes on to its later steps.
    const auto checkInside = [&](const char* when) {
        SCOPED_TRACE(when);
        const QList<QWidget*> all = controls(page);
        // Guards the loop below: with few or no controls found it would pass without checking
        // anything.
        ASSERT_GT(all.size(), 20);
        for (QWidget* w : all) {
            const QRect r = inWindow(w);
            // 240 is the side bar's width, so anything further left would lie under it.
            EXPECT_GE(r.left(), 240) << w->objectName().toStdString();
            // QRect's right edge is left + width - 1, so in a window 1280 wide the last column is
            // 1279.
            EXPECT_LE(r.right(), window->width() - 1) << w->objectName().toStdString();
        }
        for (QScrollBar* bar : page->findChildren<QScrollBar*>())
            if (bar->orientation() == Qt::Horizontal) {
                // A scroll bar may be visible with a maximum of 0, which leaves nothing to scroll.
                EXPECT_FALSE(bar->isVisible() && bar->maximum() > 0);
            }
        // The summary and its buttons stand whole in the window.
        for (const char* name : {"summary-total", "action-invoice"}) {
            QWidget* w = shown<QWidget>(window, name);
            ASSERT_NE(w, nullptr) << name;
            EXPECT_TRUE(window->rect().contains(inWindow(w))) << name;
        }
    };
    click(page, "action-confirm");
    checkInside("confirmed");
    // Both places are noted before the invoice is added and compared after it, so neither the
    // sheet nor the summary may shift sideways.
    const QRect sheet = inWindow(find<QWidget>(page, "document-sheet"));
    const QRect summary = inWindow(find<QWidget>(page, "summary-card"));
    click(page, "action-invoice");
    EXPECT_EQ(find<QPushButton>(page, "action-invoice")->text(), translate("doc.confirm_invoice"));
    checkInside("invoiced");
    EXPECT_EQ(inWindow(find<QWidget>(page, "document-sheet")).left(), sheet.left());
    EXPECT_EQ(inWindow(find<QWidget>(page, "summary-card")).left(), summary.left());
}

// The lines grow the sheet and the page scrolls as one: at 1400x900 most of a long order shows,
// its columns aligned from the header down whatever each line holds.
TEST_F(EditorPageTest, ALongOrderShowsMostOfItsLinesWithTheirColumnsAligned) {
    QList<OrderLineModel> lines;
    // Even lines hold long figures with a tax and a discount, odd ones short figures with neither.
    // Columns sized by their content would then differ from row to row.
    for (int i = 0; i < 12; ++i)
        lines << (i % 2 ? line(seed.coffee, "1", "250")
                        : line(seed.coffee, "12", "1250.50", {seed.tva19}, "5"));
    const qint64 order = storedOrder(lines);
    EditOrderPageView* page = openFramed(order, QSize(1400, 900));
    QWidget* window = page->window();
    auto* scroll = find<QScrollArea>(page, "editor-document-scroll");
    ASSERT_NE(scroll, nullptr);
    // The visible part of the scroll area, in the window's coordinates like the rows it is
    // compared with.
    const QRect viewport(scroll->viewport()->mapTo(window, QPoint(0, 0)),
                         scroll->viewport()->size());
    int whole = 0;
    for (int i = 0; i < 12; ++i) {
        QWidget* row = shown<QWidget>(window, QStringLiteral("line-card-%1").arg(i));
        ASSERT_NE(row, nullptr) << i;
        const QRect r = inWindow(row);
        // A row cut by an edge does not count: it must lie wholly in the visible part and in the
        // window.
        if (viewport.contains(r) && window->rect().contains(r)) ++whole;
    }
    EXPECT_GE(whole, 8);
    // The side bar leaves 1160 of the 1400, and the sheet takes exactly 850 of that.
    EXPECT_EQ(inWindow(find<QWidget>(page, "document-sheet")).width(), 850);

    struct Column {
        const char* header;
        const char* cell;
    };
    for (const Column& c : {Column{"line-header-1", "qty-%1"}, Column{"line-header-3", "price-%1"},
                            Column{"line-header-6", "amount-%1"}}) {
        SCOPED_TRACE(c.cell);
        const QRect head = inWindow(find<QWidget>(page, c.header));
        for (int i = 0; i < 12; ++i) {
            QWidget* cell = shown<QWidget>(window, QString::fromLatin1(c.cell).arg(i));
            ASSERT_NE(cell, nullptr) << i;
            // Both edges are compared with the header's, so a cell of another width fails even if
            // it starts in the right place.
            EXPECT_EQ(inWindow(cell).left(), head.left()) << i;
            EXPECT_EQ(inWindow(cell).right(), head.right()) << i;
        }
    }
    // The add button follows the last line in the same page.
    EXPECT_GT(inWindow(find<QWidget>(page, "add-row")).top(),
              inWindow(find<QWidget>(page, "line-card-11")).bottom());
}

// In French and in Arabic, where the tax's name is long, the line's tax chips show their whole
// text in their cell (the family's abbreviation with its rate, the whole name as the tip), and
// the summary's rows stay inside the column's margins with their texts whole.
TEST_F(EditorPageTest, TaxChipsAndSummaryRowsShowTheirWholeTextsInEveryLanguage) {
    const ScopedApplicationLook look;
    const qint64 order = storedOrder({line(seed.coffee, "2", "250", {seed.tva19}),
                                      line(seed.coffee, "1", "250", {seed.tva19, seed.progressive}),
                                      line(seed.coffee, "3", "250")});
    EditOrderPageView* page = openFramed(order, QSize(1280, 720));
    QWidget* window = page->window();
    // French comes again at the end, so widths left over from the Arabic page would show.
    for (const char* language : {"fr", "ar", "fr"}) {
        SCOPED_TRACE(language);
        switchLanguage(QString::fromLatin1(language));
        idle();
        const QList<TaxModel> taxes =
            await(services->products.getTaxsByIds({seed.tva19, seed.progressive}));
        // The first line has one tax and the second has two, so 3 chips are expected. The count
        // also fails if chips vanish and the loop skips them.
        int chips = 0;
        for (int row = 0; row < 2; ++row)
            for (const TaxModel& tax : taxes) {
                auto* chip =
                    shown<QPushButton>(window, QStringLiteral("tax-%1-%2").arg(row).arg(tax.id()));
                // The first line has no progressive tax, so one of the four pairs of line and tax
                // finds no chip.
                if (!chip) continue;
                ++chips;
                SCOPED_TRACE(chip->objectName().toStdString());
                EXPECT_EQ(chip->text(), shortLabel(tax) + QStringLiteral(" ×"));
                EXPECT_EQ(chip->toolTip(), label(tax));
                // A chip narrower than its size hint would cut its text.
                EXPECT_GE(chip->width(), chip->sizeHint().width());
                // Within its line's tax column.
                const QRect cell = inWindow(find<QWidget>(page, QStringLiteral("line-header-5")));
                const QRect r = inWindow(chip);
                // One pixel of difference from the header cell is allowed on each side.
                EXPECT_GE(r.left(), cell.left() - 1);
                EXPECT_LE(r.right(), cell.right() + 1);
            }
        EXPECT_EQ(chips, 3);
        auto* summary = find<QWidget>(page, "summary-card");
        ASSERT_NE(summary, nullptr);
        // The layout's rectangle without its margins, in the card's own coordinates; the labels
        // below are mapped to the card to match.
        const QRect inside = summary->layout()->contentsRect();
        int rows = 0;
        // Rows are numbered from 0 without gaps, so the first missing label ends the loop.
        for (int i = 0;; ++i) {
            auto* amount = shown<QLabel>(summary, QStringLiteral("summary-row-%1").arg(i));
            auto* name = shown<QLabel>(summary, QStringLiteral("summary-row-name-%1").arg(i));
            if (!amount || !name) break;
            ++rows;
            SCOPED_TRACE(name->text().toStdString());
            for (QLabel* l : {amount, name}) {
                const QRect r(l->mapTo(summary, QPoint(0, 0)), l->size());
                EXPECT_TRUE(inside.contains(r)) << l->objectName().toStdString();
            }
            EXPECT_GE(amount->width(), amount->sizeHint().width());
            // A long name may wrap, so its height is compared with what its text needs at the
            // width it was given.
            EXPECT_GE(name->height(), name->heightForWidth(name->width()));
            EXPECT_FALSE(name->geometry().intersects(amount->geometry()));
            // The name starts on the reading side, a Latin one ("TS") on an Arabic page too.
            const auto [first, last] = inkColumns(name);
            ASSERT_LT(first, last);
            if (QString::fromLatin1(language) == u"ar")
                EXPECT_GT(last, name->width() / 2);
            else
                EXPECT_LT(first, name->width() / 2);
        }
        // Before tax, the VAT, the service tax, the stamp duty.
        EXPECT_GE(rows, 3);
    }
}

TEST_F(EditorPageTest, AChangeElsewhereShowsTheBannerOverUnsavedEditsAndAGoneDocumentSaysSo) {
    const qint64 order = storedOrder({line(seed.coffee, "2", "250", {seed.tva19})});
    EditOrderPageView* page = open(order, std::nullopt, false);
    type(page, "qty-0", "3");
    EXPECT_TRUE(provider->hasUnsavedChanges());

    // A second provider over the same services stands for another editor that has the same order
    // open.
    auto other = makeProvider();
    await(other->loadData(order));
    other->updatequantityLine(0, dec("9"));
    // Prices the line for the new quantity, so that the stored totals match it: 9 x 250 = 2250
    // before tax.
    priceLine(*other, 0, "250");
    await(other->addOrEditNewOrder());
    // The first provider hears of the change by itself; the helper moves the clock until its quiet
    // time is over.
    ASSERT_TRUE(eventually([&] { return provider->elsewhere() == ElsewhereChange::changed; }));
    idle();
    ASSERT_NE(shown<QWidget>(page->window(), "stale-banner"), nullptr);
    // The edit not yet saved stays on screen under the banner. Reading the stored 9 without being
    // asked would lose it.
    EXPECT_EQ(find<QLineEdit>(page, "qty-0")->text(), "3");

    page->reload();
    idle();
    EXPECT_EQ(shown<QWidget>(page->window(), "stale-banner"), nullptr);
    // An explicit reload drops the typed 3 and takes the stored 9.
    EXPECT_EQ(find<QLineEdit>(page, "qty-0")->text(), "9");

    await(services->invoices.deleteOrder(order));
    ASSERT_TRUE(eventually([&] { return provider->elsewhere() == ElsewhereChange::deleted; }));
}

TEST_F(EditorPageTest, AMissingDocumentShowsAWayBack) {
    // No order is stored under this id.
    EditOrderPageView* page = open(4242, std::nullopt, false);
    EXPECT_EQ(text(page, "editor-failure-text"), translate("doc.not_found"));
    click(page, "editor-back");
    // The way back was asked for once and by the name of the orders route.
    EXPECT_EQ(moves, QStringList{"orders"});
}

// A device whose company was never set up has no context to number or price a document: the
// editor says so and offers the way back instead of failing.
TEST_F(EditorPageTest, WithoutACompanyContextTheEditorShowsAWayBack) {
    MemorySecureStorage nothingStored;
    CurrentContextServiceImpl bare(nothingStored, seams.clock);
    // Nothing is stored for this service, so its context is a null pointer, the state the editor
    // must bear.
    ASSERT_EQ(bare.context(), nullptr);
    EditorServices without = editorServices();
    // Takes over each service of the fixture except the context, which is the empty one.
    OrderProvider editor(EditorServices{without.invoices, without.quotes, without.deliveries, bare,
                                        without.products, without.database, without.clock,
                                        without.stock});
    auto* window = own(new QWidget());
    window->resize(1280, 900);
    // Built by hand because open would give the page the fixture's provider, which has a company
    // context.
    auto* page = new EditOrderPageView(
        EditorPageContext{
            *services, editor, *taxes, *invoices, *picker,
            [this](const QString& name, const QMap<QString, QString>&) { moves << name; },
            *delivery, CreditNoteOpener(), ownerInjection(services->workingCapital, seams.clock)},
        std::nullopt, OrderType::sell, false, window, std::chrono::milliseconds(20));
    page->resize(1280, 900);
    window->show();
    idle();
    EXPECT_EQ(text(page, "editor-failure-text"), translate("doc.no_company_context"));
    click(page, "editor-back");
    EXPECT_EQ(moves, QStringList{"orders"});
    // The page goes before the holder it was given.
    owned.removeOne(window);
    delete window;
}

// Print goes through the print seam under the sanitised reference: no "/" reaches a file name.
TEST_F(EditorPageTest, PrintNamesTheFileAfterTheSanitisedReference) {
    const qint64 order = storedOrder({line(seed.coffee, "2", "250", {seed.tva19})});
    // Written straight into the table, since the helper that stores orders sets its own reference.
    await(db().execute("UPDATE \"Order\" SET \"Order_ref\" = ? WHERE \"ID\" = ?",
                       QStringLiteral("CMD/../1/2026"), order));
    EditOrderPageView* page = open(order, std::nullopt, false);
    click(page, "action-print");
    ASSERT_TRUE(eventually([&] {
        // Settles the page on each try, as printing has more than one step to finish before the
        // seam is asked.
        idle();
        return !seams.print.asked.isEmpty();
    }));
    // Each "/" becomes "-" and the dots stay: "CMD/../1/2026" gives "CMD-..-1-2026" after the
    // document's prefix.
    EXPECT_EQ(seams.print.asked.first(), "bon_commande_CMD-..-1-2026.pdf");
}

// An action the database refuses says why, gives the buttons back and leaves what was typed.
TEST_F(EditorPageTest, AFailedConfirmSaysWhyAndKeepsTheInputs) {
    // The trigger refuses only an update that turns the state to confirmed. Storing the draft
    // still works, so the failure comes in the confirming itself.
    await(db().execute(QStringLiteral(
        "CREATE TRIGGER test_refuse BEFORE UPDATE OF \"Order_state\" ON \"Order\" WHEN "
        "NEW.\"Order_state\" = 'confirmed' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")));
    EditOrderPageView* page = open(std::nullopt, OrderType::sell, false);
    picker->chosen = seed.customer;
    click(page, "partner-choose");
    click(page, "add-row");
    pick(page, "product-0", "caf", "Café moulu", 1);
    type(page, "qty-0", "2");

    click(page, "action-confirm");
    ASSERT_TRUE(eventually([&] {
        idle();
        // The database's own words must reach the user in the message.
        return UIHelper::currentSnackBar().contains(QStringLiteral("disk I/O error"));
    })) << UIHelper::currentSnackBar().toStdString();
    // In the tone of an error, saying it is one.
    ASSERT_NE(UIHelper::currentSnackBarWidget(), nullptr);
    EXPECT_EQ(toneOf(UIHelper::currentSnackBarWidget()), Tone::danger);
    auto* heading = UIHelper::currentSnackBarWidget()->findChild<QLabel*>("snack_bar_heading");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), translate("feedback.error"));
    EXPECT_TRUE(find<QPushButton>(page, "action-confirm")->isEnabled());
    EXPECT_EQ(find<QLineEdit>(page, "qty-0")->text(), "2");
    EXPECT_NE(provider->state().orderState(), OrderStatus::confirmed);
    // The draft may have been stored before the refusal. If it was, its state must still be draft
    // and not half confirmed.
    if (provider->state().id()) {
        EXPECT_EQ(await(services->invoices.getOrder(*provider->state().id()))->orderState(),
                  OrderStatus::draft);
    }
}

TEST_F(EditorPageTest, TheDeliveryFormSendsTheOrderWhereTheUserSaysAndMakesItThePartnersDefault) {
    const qint64 order = storedOrder({line(seed.coffee, "2", "250", {seed.tva19})});
    await(services->invoices.confirmOrder(order));
    EditOrderPageView* page = open(order, std::nullopt, false);
    ASSERT_NE(shown<QPushButton>(page->window(), "detail-add-shipping"), nullptr);

    QWidget* form = clickTo(page, "action-delivery-note", "delivery-form");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(find<QLineEdit>(form, "delivery-partner")->text(), "Sarl Tassili");
    EXPECT_EQ(find<QLineEdit>(form, "delivery-phone")->text(), "0555123456");
    auto* address = find<QComboBox>(form, "delivery-address");
    // The form starts from the address the order already has.
    EXPECT_EQ(address->currentData().toLongLong(), seed.homeAddress);
    // Only the last ten characters of the button's text are compared, which are the date.
    EXPECT_EQ(find<QPushButton>(form, "delivery-date")->text().right(10), "2026-06-15");

    // A new address needs its first line; saved, it becomes the default and the choice.
    QTest::mouseClick(find<QWidget>(form, "delivery-new-address-toggle"), Qt::LeftButton);
    // Saving with the first line empty must show the error under it and add nothing.
    QTest::mouseClick(find<QPushButton>(form, "delivery-save-address"), Qt::LeftButton);
    EXPECT_TRUE(find<QLabel>(form, "new-address1-error")->isVisible());
    QTest::keyClicks(find<QLineEdit>(form, "new-address1"), "5 rue Larbi Ben M'hidi");
    QTest::keyClicks(find<QLineEdit>(form, "new-city"), "Oran");
    auto* country = find<QComboBox>(form, "new-country");
    country->setCurrentIndex(country->findData(QStringLiteral("DZ")));
    QTest::mouseClick(find<QPushButton>(form, "delivery-save-address"), Qt::LeftButton);
    // Saving goes to the database, so the test waits until the new address is the fourth entry of
    // the list.
    ASSERT_TRUE(eventually([&] { return address->count() == 4; }));
    const std::optional<PartnerModel> withNew = await(services->partners.getPartner(seed.customer));
    ASSERT_TRUE(withNew->defaultAddressID().has_value());
    const qint64 added = *withNew->defaultAddressID();
    // The partner's default has moved from the home address to the one just added.
    EXPECT_NE(added, seed.homeAddress);
    EXPECT_EQ(withNew->defaultAddress()->countryId(), "DZ");
    EXPECT_EQ(address->currentData().toLongLong(), added);
    EXPECT_EQ(shown<QWidget>(form, "delivery-new-address"), nullptr);
    // The block is hidden by now and the lookup of shown widgets would miss it, so the field is
    // found as a child. It must be empty for the next address.
    EXPECT_TRUE(form->findChild<QLineEdit*>("new-address1")->text().isEmpty());

    // The shop is chosen instead, the phone changed: both become the partner's defaults.
    address->setCurrentIndex(address->findData(seed.shopAddress));
    // Emitted by hand because setting the index alone does not count as the user's choice.
    emit address->activated(address->currentIndex());
    auto* phone = find<QLineEdit>(form, "delivery-phone");
    phone->selectAll();
    QTest::keyClicks(phone, "0661000000");
    // The confirm button belongs to the dialog around the form, so it is looked up from the form's
    // window.
    QTest::mouseClick(find<QPushButton>(form->window(), "action_dialog_confirm"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !shown<QWidget>(page->window(), "delivery-form"); }));
    QList<DeliveryModel> made = await(services->deliveries.getDeliveriesAndReturnsByOrderId(order));
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].deliveryAddressID(), seed.shopAddress);
    const std::optional<PartnerModel> partner = await(services->partners.getPartner(seed.customer));
    EXPECT_EQ(partner->defaultAddressID(), seed.shopAddress);
    EXPECT_EQ(partner->phoneNumber(), "0661000000");
    // The new delivery's link, named by its id, appears on the page once the deliveries are read
    // again.
    ASSERT_TRUE(eventually([&] {
        return shown<QPushButton>(page->window(),
                                  QStringLiteral("delivery-link-%1").arg(*made[0].deliveryId()));
    }));

    // Confirmed again: the same delivery is rewritten, none added.
    form = clickTo(page, "action-delivery-note", "delivery-form");
    ASSERT_NE(form, nullptr);
    // The reopened form starts from the stored delivery's address, the shop, not from the home
    // address.
    EXPECT_EQ(find<QComboBox>(form, "delivery-address")->currentData().toLongLong(),
              seed.shopAddress);
    QTest::mouseClick(find<QPushButton>(form->window(), "action_dialog_confirm"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !shown<QWidget>(page->window(), "delivery-form"); }));
    EXPECT_EQ(await(services->deliveries.getDeliveriesAndReturnsByOrderId(order)).size(), 1);

    // With unsaved edits nothing opens: the delivery is made of the stored order.
    type(page, "qty-0", "3");
    ASSERT_TRUE(provider->hasUnsavedChanges());
    // Clicked directly, because the helper that waits for a dialog would record a failure when
    // none comes.
    QTest::mouseClick(find<QPushButton>(page, "action-delivery-note"), Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(shown<QWidget>(page->window(), "delivery-form"), nullptr);
}

TEST_F(EditorPageTest, TheDeliveriesCardHandsTheOrderOverAndOpensEachDelivery) {
    const qint64 order = storedOrder({line(seed.coffee, "2", "250", {seed.tva19})});
    EditOrderPageView* page = open(order, std::nullopt, false);
    // A draft shows no card; confirmed, it shows without leaving the page.
    EXPECT_EQ(shown<QWidget>(page->window(), "detail-card"), nullptr);
    click(page, "action-confirm");
    ASSERT_NE(shown<QWidget>(page->window(), "detail-card"), nullptr);

    click(page, "detail-hand-over");
    EXPECT_EQ(UIHelper::currentSnackBar(), translate("doc.handed_over_ok"));
    EXPECT_EQ(provider->state().orderState(), OrderStatus::blocked);
    EXPECT_FALSE(find<QLineEdit>(page, "qty-0")->isEnabled());
    // Handing over makes one delivery, already done, and the provider knows it without a reload.
    ASSERT_EQ(provider->state().deliveries().size(), 1);
    const qint64 delivery = *provider->state().deliveries()[0].deliveryId();
    EXPECT_EQ(text(page, QStringLiteral("delivery-status-%1").arg(delivery)),
              label(DeliveryStatus::done));

    // Everything went: another package has nothing left to take.
    click(page, "detail-add-package");
    EXPECT_EQ(UIHelper::currentSnackBar(), translate("doc.all_packed"));
    click(page, QStringLiteral("delivery-link-%1").arg(delivery));
    // The link leads to the delivery's own screen; only the name of the last move is compared.
    EXPECT_EQ(moves.last(), "delivery_edit");
}

TEST_F(EditorPageTest, APurchasePaymentShowsWhatTheMoneyLacksAndTheInjectionThatFundsIt) {
    await(services->workingCapital.record({.amount = dec("1000"),
                                           .date = seams.clock.now(),
                                           .description = QStringLiteral("Savings"),
                                           .kind = CapitalMovementKind::injection,
                                           .mode = PaymentMode::cash}));
    const qint64 order = storedOrder({line(seed.coffee, "10", "180")}, OrderType::buy);
    await(services->invoices.confirmOrder(order));
    EditOrderPageView* page = open(order, std::nullopt, false);
    click(page, "action-invoice");
    click(page, "action-invoice");
    QWidget* dialog = clickTo(page, "action-invoice", "payment-dialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(eventually([&] { return shown<QWidget>(dialog, "pay-availability") != nullptr; }));
    EXPECT_EQ(find<QLabel>(dialog, "pay-available")->text(),
              translate("wc.available", {{"mode", label(PaymentMode::cash)},
                                         {"amount", display::money(Decimal(1000))}}));
    // What the invoice asks is proposed, as the payment service counts it: 1800 and its stamp
    // duty in cash, against 1000 in the drawer.
    EXPECT_EQ(find<QLineEdit>(dialog, "pay-amount")->text(), "1818");
    EXPECT_EQ(find<QLabel>(dialog, "pay-shortfall")->text(),
              translate("wc.shortfall", {{"amount", display::money(Decimal(818))}}));

    // The proposal is replaced, not added to: 1500 against 1000 leaves 500 missing.
    QTest::keyClicks(find<QLineEdit>(dialog, "pay-amount"), "1500");
    EXPECT_EQ(find<QLabel>(dialog, "pay-shortfall")->text(),
              translate("wc.shortfall", {{"amount", display::money(Decimal(500))}}));
    QWidget* injection = clickTo(dialog, "pay-inject", "injection-dialog");
    ASSERT_NE(injection, nullptr);
    // The injection proposes exactly what the payment lacks.
    EXPECT_EQ(find<QLineEdit>(injection, "injection-amount")->text(), "500");
    // Pressed without a description first: the dialog must refuse and stay open for the text typed
    // next.
    QTest::mouseClick(find<QPushButton>(injection, "injection-record"), Qt::LeftButton);
    EXPECT_EQ(find<QLabel>(injection, "injection-error")->text(),
              translate("wc.description_required"));
    QTest::keyClicks(find<QLineEdit>(injection, "injection-description"), "Family loan");
    QTest::mouseClick(find<QPushButton>(injection, "injection-record"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return shown<QLabel>(dialog, "pay-shortfall") == nullptr; }));
    // 1000 + 500 = 1500, just the amount to pay, so the shortfall is gone.
    EXPECT_EQ(await(services->workingCapital.available(PaymentMode::cash)), dec("1500"));

    // The bank holds nothing: the whole amount is missing there; the payment is still taken.
    auto* mode = find<QComboBox>(dialog, "pay-method");
    mode->setCurrentIndex(mode->findData(QStringLiteral("bank")));
    emit mode->activated(mode->currentIndex());
    ASSERT_TRUE(eventually([&] { return shown<QLabel>(dialog, "pay-shortfall") != nullptr; }));
    EXPECT_EQ(find<QLabel>(dialog, "pay-shortfall")->text(),
              translate("wc.shortfall", {{"amount", display::money(Decimal(1500))}}));
    QTest::mouseClick(find<QPushButton>(dialog, "pay-record"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] {
        // 1500 does not cover the 1800 of goods, so the invoice is only partly paid.
        return provider->state().invoice()->invoiceStatus() == InvoiceStatus::partiallyPaid;
    }));
}

TEST_F(EditorPageTest,
       ThePaymentDialogProposesWhatIsStillDueInTheInvoicesModeAndOnePaymentSettlesIt) {
    // 595.00 DA of goods: in cash the invoice owes its stamp duty too.
    struct Case {
        // The order is 2 x 297.50 = 595 without a tax. In cash the duty adds 5.95, which makes
        // 600.95, or 500.95 once 100 is paid. By check there is no duty and 595 is due.
        const char* mode;
        const char* paidBefore;
        const char* proposed;
        const char* oneCentMore;
    };
    const Case cases[] = {
        {"cash", "0", "600.95", "600.96"},
        {"cash", "100", "500.95", "500.96"},
        {"check", "0", "595", "595.01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " after " + c.paidBefore);
        const qint64 order = storedOrder({line(seed.coffee, "2", "297.50")});
        // Set before the order is confirmed and invoiced, so the invoice and then the dialog carry
        // this mode.
        await(db().execute("UPDATE \"Order\" SET \"Payment_mode\" = ? WHERE \"ID\" = ?",
                           QString::fromLatin1(c.mode), order));
        await(services->invoices.confirmOrder(order));
        EditOrderPageView* page = open(order, std::nullopt, false);
        click(page, "action-invoice");
        click(page, "action-invoice");
        ASSERT_EQ(provider->state().invoice()->invoiceStatus(), InvoiceStatus::confirmed);
        // Only the second case pays something first. It goes through the checkout service, so the
        // dialog must take account of a payment the page did not make.
        if (dec(c.paidBefore).sign() > 0)
            (void)await(services->invoiceCheckout.pay(*provider->state().invoice(),
                                                      dec(c.paidBefore), seams.clock.now(),
                                                      PaymentMode::cash));
        QWidget* dialog = clickTo(page, "action-invoice", "payment-dialog");
        ASSERT_NE(dialog, nullptr);
        auto* amount = find<QLineEdit>(dialog, "pay-amount");
        EXPECT_EQ(amount->text(), c.proposed);
        EXPECT_EQ(find<QComboBox>(dialog, "pay-method")->currentData().toString(), c.mode);

        // Typing replaces the proposal; beyond what is due the dialog refuses and stays.
        QTest::keyClicks(amount, c.oneCentMore);
        QTest::mouseClick(find<QPushButton>(dialog, "pay-record"), Qt::LeftButton);
        // The message names the amount still due, not the invoice's full total: 500.95 in the
        // second case.
        EXPECT_EQ(find<QLabel>(dialog, "pay-amount-error")->text(),
                  translate("pay.amount_too_high", {{"total", c.proposed}}));
        // The refused amount is still in the field, so it is selected again to be replaced.
        amount->selectAll();
        QTest::keyClicks(amount, c.proposed);
        QTest::mouseClick(find<QPushButton>(dialog, "pay-record"), Qt::LeftButton);
        ASSERT_TRUE(eventually(
            [&] { return provider->state().invoice()->invoiceStatus() == InvoiceStatus::paid; }));
        // Said in the tone of a success.
        ASSERT_TRUE(eventually([&] { return shown<QWidget>(page->window(), "banner_success"); }));
        EXPECT_EQ(toneOf(shown<QWidget>(page->window(), "banner_success")), Tone::success);
        const InvoiceModel stored = *await(services->invoices.getInvoiceByOrderId(order));
        EXPECT_EQ(stored.invoiceStatus(), InvoiceStatus::paid);
        // Paying exactly what was proposed leaves zero due, so no cent is lost between the dialog
        // and the service.
        EXPECT_EQ(await(services->invoiceCheckout.stillDue(stored)), Decimal());
        QWidget* window = page->window();
        // The next case opens its page on the same provider, so this window goes now and is taken
        // off the list that TearDown deletes.
        owned.removeOne(window);
        delete window;
    }
}
