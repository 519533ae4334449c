/*
 * Sets up a seeded database behind the real services and offers helpers that work the list on show
 * as a user would. SetUp() prepares the company, the permissions, the clock and the seed; a test
 * then stores its orders and invoices, calls start(), goes to a route and waits with settled()
 * before it reads rows. Widgets are looked up again at each call, because a route change or a
 * resize can replace them. clickAction() and confirmDialog() return right after the click, so
 * their callers wait for the outcome themselves.
 */
#pragma once

#include "apps/core/my_documents/application/invoice_list_provider.h"
#include "apps/core/my_documents/application/order_list_holder.h"
#include "apps/core/my_documents/application/ticket_list_provider.h"
#include "core/components/list/list_controller.h"
#include "core/components/list/list_table_view.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/models/business/line_totals.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cancellation/cancellation_service.h"
#include "core/services/management/checkout/invoice_checkout.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/product/product_service.h"
#include "tests/apps/core/router/router_fixture.h"
#include "tests/support/editor_seed.h"
#include "tests/support/row_actions.h"
#include "tests/support/sales_rows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <ostream>

// Texts as texts in the failures of this suite.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace kordavel::test {

// Amounts are parsed from text, so a value such as "252.5" never passes through a binary
// floating-point number.
inline Decimal num(const char* text) {
    return Decimal::parse(QString::fromLatin1(text));
}

// The documents area reached through its routes over the real services and database file: the
// editor's seed (a company, taxes, articles in stock, a customer and a supplier), every route
// allowed, English texts, the clock on 15 June 2026.
class DocumentsFixture : public RouterFixture {
  protected:
    void SetUp() override {
        RouterFixture::SetUp();
        Localization::instance().setLanguage(QStringLiteral("en"));
        initializeCompany();
        // The list can stay empty because the flag allows everything. A test for a restricted
        // member calls storePermissions() again before start().
        storePermissions({}, true);
        // With a fixed clock, the dates that tests derive from now() are the same on every run.
        seams.clock.set(QDateTime(QDate(2026, 6, 15), QTime(10, 30)));
        seed = EditorSeed::plant(db());
        rows.emplace(db());
    }
    void TearDown() override {
        // The feedback host is static state that outlives a single test, so it is cleared before
        // the base class takes down what the window belongs to.
        UIHelper::setFeedbackHost(nullptr);
        RouterFixture::TearDown();
    }
    // The router in its window, which shows the snack bars.
    void start() {
        RouterFixture::start();
        UIHelper::setFeedbackHost(window);
    }

    // An order line of `quantity` of a variant at `price`, with its taxes.
    OrderLineModel line(qint64 product, const char* quantity, const char* price,
                        QList<qint64> taxIds = {}) {
        // Without tax ids the service is not asked and the line is computed untaxed. The three
        // totals come from one LineTotals, so they agree with each other.
        const QList<TaxModel> taxes =
            taxIds.isEmpty() ? QList<TaxModel>() : await(services->products.getTaxsByIds(taxIds));
        const LineTotals t = LineTotals::compute(num(quantity), num(price), Decimal(), taxes);
        return OrderLineModel({.productId = product,
                               .description = QStringLiteral("Coffee"),
                               .quantity = num(quantity),
                               .unitOfMesure = UnitOfMesure::unit,
                               .unitPrice = num(price),
                               .taxIds = taxIds,
                               .totalAmount = t.totalAmount(),
                               .totalHT = t.totalHT(),
                               .totalTax = t.totalTax()});
    }
    // An order stored by the order service in that state (confirmed and blocked through it).
    qint64 order(const QString& ref, OrderStatus state, OrderType type = OrderType::sell,
                 std::optional<qint64> partner = std::nullopt, const char* quantity = "1",
                 PaymentMode mode = PaymentMode::cash) {
        // The order has a single line of the seed's coffee at 250. Its total is summed before the
        // lines are moved into the model, as `lines` must not be read after that.
        QList<OrderLineModel> lines{line(seed.coffee, quantity, "250")};
        Decimal total;
        for (const OrderLineModel& l : lines) total += l.totalAmount();
        // Whatever `state` asks for, the order is first stored as a draft, and the steps below
        // move it on. A state that none of them names leaves it a draft.
        const qint64 id =
            await(services->invoices.addOrder(OrderModel({.orderRef = ref,
                                                          .partnerID = partner,
                                                          .orderDate = seams.clock.now(),
                                                          .currencySymbol = QStringLiteral("DA"),
                                                          .totalAmount = total,
                                                          .paymentMode = mode,
                                                          .orderState = OrderStatus::draft,
                                                          .orderType = type,
                                                          .orderLines = std::move(lines)})));
        // A blocked order passes through both calls, confirmOrder() and then blockOrder(), so it
        // carries the effects of a confirmation too.
        if (state == OrderStatus::confirmed || state == OrderStatus::blocked)
            await(services->invoices.confirmOrder(id));
        if (state == OrderStatus::blocked) await(services->invoices.blockOrder(id));
        // Cancelling is written straight into the row, so none of the service's own work for a
        // cancellation takes place.
        if (state == OrderStatus::canceled)
            await(db().execute("UPDATE \"Order\" SET \"Order_state\" = 'canceled' WHERE \"ID\" = ?",
                               id));
        return id;
    }
    // The confirmed invoice of a confirmed order, paid for `paid` when given.
    InvoiceModel invoiceOf(qint64 orderId, const QString& ref, const char* paid = nullptr) {
        InvoiceModel invoice = await(services->invoiceCheckout.create(orderId));
        invoice = await(services->invoiceCheckout.confirm(invoice));
        // The test's own reference is written after confirm(), so a reference stored by that step
        // cannot replace it. From here on `invoice` in memory is behind the row.
        await(db().execute("UPDATE \"Invoice\" SET \"Invoice_ref\" = ? WHERE \"ID\" = ?", ref,
                           *invoice.id()));
        if (paid)
            await(services->invoiceCheckout.pay(invoice, num(paid), seams.clock.now(),
                                                invoice.paymentMode()));
        // Read again from the database, so the caller gets the new reference and the state after a
        // payment, not the older copy.
        return *await(services->invoices.getInvoice(*invoice.id()));
    }

    // The window resized to `width`, the router's page laid out again.
    void resize(int width) {
        window->resize(width, 800);
        settleWidgets();
    }
    // The application's holder of the documents area, made by its route.
    template <typename T>
    T& holder() {
        // Looks only among the router's direct children, so the route that makes the holder has to
        // be visited first. The check is an EXPECT because ASSERT macros need a function that
        // returns void.
        T* found = router->findChild<T*>(QString(), Qt::FindDirectChildrenOnly);
        EXPECT_NE(found, nullptr);
        return *found;
    }
    template <typename T>
    T* find(const QString& name) {
        return shown<T>(window, name);
    }
    QTableView* table() { return find<QTableView>(QStringLiteral("list_table_view")); }
    // The texts of a column of the table on show.
    QStringList column(int c) {
        QStringList texts;
        QTableView* t = table();
        // No table on show gives an empty list and not a failure, so a wait that polls column()
        // can go on while the page is being rebuilt.
        if (!t) return texts;
        for (int r = 0; r < t->model()->rowCount(); ++r)
            texts << t->model()->index(r, c).data().toString();
        return texts;
    }
    // Waits for the list's load to end.
    bool settled(ListHolderBase& holder) {
        return QTest::qWaitFor(
            [&] {
                // Settling first lets a load that was only just asked for begin, so the flag is
                // not read too early. A true result means that the load ended, not that it
                // succeeded; after 15 seconds the answer is false.
                settleWidgets();
                return !holder.loadState().loading;
            },
            15000);
    }
    // Types the text in the search field and picks the column it filters.
    void search(const QString& text, const QString& field) {
        auto* edit = find<QLineEdit>(QStringLiteral("list_search_field"));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        bool ascii = true;
        // One letter outside ASCII sends the whole text the other way: "Espèces" is inserted in
        // one go because of its "è", while "cash" is typed key by key.
        for (QChar c : text) ascii = ascii && c.unicode() < 128;
        // The test's key table knows only ASCII: other letters arrive as typed input.
        if (ascii)
            QTest::keyClicks(edit, text);
        else
            edit->insert(text);
        settleWidgets();
        auto* target = find<QPushButton>(QStringLiteral("list_search_target_") + field);
        ASSERT_NE(target, nullptr) << field.toStdString();
        // Picking the target starts the filtering but the load is not waited for, so callers
        // follow up with settled().
        QTest::mouseClick(target, Qt::LeftButton);
        settleWidgets();
    }
    // A click on a column's header.
    void sortBy(int column) {
        QHeaderView* header = table()->horizontalHeader();
        // The middle of the section keeps the click away from the edges, where a header takes it
        // for resizing. A section at 200 that is 100 wide is clicked at x = 250. The position is
        // relative to the viewport and so follows horizontal scrolling.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        settleWidgets();
    }
    // An empty result means that the row does not offer the action at all; an action that is
    // offered but greyed out is found and answers false to isEnabled().
    std::optional<ShownRowAction> action(const QString& id, int row) {
        return shownRowAction(window, id, row);
    }
    void clickAction(const QString& id, int row) {
        const std::optional<ShownRowAction> found = action(id, row);
        ASSERT_TRUE(found) << id.toStdString() << ' ' << row;
        found->click();
    }
    void tick(int row) {
        QTableView* t = table();
        // The tick is the check state of column 0 and is set through the model. The value is
        // toggled, so a second call for the same row clears it again.
        const QModelIndex index = t->model()->index(row, 0);
        t->model()->setData(
            index,
            index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked,
            Qt::CheckStateRole);
        settleWidgets();
    }
    // The dialog open now, if any.
    QDialog* dialog(const QString& name = QStringLiteral("action_dialog")) {
        // Dialogs are windows of their own, so they are searched among the top-level widgets and
        // not below `window`. One that is closed but not yet deleted is hidden and does not count.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name)
                return d;
        return nullptr;
    }
    bool dialogGone(const QString& name = QStringLiteral("action_dialog")) {
        return QTest::qWaitFor(
            [&] {
                settleWidgets();
                return dialog(name) == nullptr;
            },
            5000);
    }
    void confirmDialog() {
        QDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        auto* confirm = d->findChild<QPushButton*>(QStringLiteral("action_dialog_confirm"));
        ASSERT_NE(confirm, nullptr);

        QTest::mouseClick(confirm, Qt::LeftButton);
    }
    QString dialogText(const QString& label) {
        QDialog* d = dialog();
        if (!d) return QString();
        // A missing label and a closed dialog both read as an empty text.
        auto* text = d->findChild<QLabel*>(label);
        return text ? text->text() : QString();
    }
    QString dialogError() {
        QDialog* d = dialog();
        if (!d) return QString();
        auto* error = d->findChild<QWidget*>(QStringLiteral("action_dialog_error"));
        // The text is read as a property, so the error widget need not be a QLabel. A hidden error
        // widget counts as no error, which lets tests wait for the text to appear.
        return error && error->isVisible() ? error->property("text").toString() : QString();
    }

    EditorSeed seed;
    // Optional because it is built on the database, which is at hand only once the base SetUp()
    // has run.
    std::optional<SalesRows> rows;
};

}  // namespace kordavel::test
