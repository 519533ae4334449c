/*
 * Runs the order list for sales and purchases over one OrderListHolder, whose current type is the
 * shared state. The switch changes that type through loadOrders, and the switch, the title and the
 * new-order action read it back from the holder, so they agree. Row signals go through rowAction
 * to detached coroutines that use the holder's operations or the PDF builders. After a wait, the
 * coroutines check a QPointer to the page before using it for a question or a message.
 */
#include "apps/core/my_documents/presentation/order_list_page.h"

#include "apps/core/my_documents/application/document_list_support.h"
#include "apps/core/my_documents/application/order_list_holder.h"
#include "apps/core/sales_editor/order_list_operations.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/errors/error_text.h"
#include "core/components/routing/router_location.h"
#include "core/components/screen/confirmation.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/pdf/sales_document_pdf.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include <memory>

namespace kordavel {

// Builds two checkable buttons that show the holder's type and change it. The holder is kept by
// reference and must outlive the switch.
OrderTypeSwitch::OrderTypeSwitch(OrderListHolder& holder, QWidget* parent)
    : QWidget(parent), _holder(holder) {
    setObjectName(QStringLiteral("order_type_switch"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // A button group is exclusive by default, so clicking the checked button can't leave both
    // unchecked.
    auto* group = new QButtonGroup(this);
    auto segment = [this, row, group](const char* name, OrderType type) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(true);
        button->setProperty("variant", "chip");
        group->addButton(button);
        row->addWidget(button);
        // The button has already checked itself when clicked arrives. render() then sets the marks
        // again from the holder, which has the last word. A holder without a type counts as sales:
        // a click on sales loads nothing, one on purchases loads them.
        connect(button, &QPushButton::clicked, this, [this, type] {
            // The segment on show changes nothing.
            if (_holder.type().value_or(OrderType::sell) != type) _holder.loadOrders(type);
            render();
        });
        return button;
    };
    _sell = segment("order_type_sell", OrderType::sell);
    _buy = segment("order_type_buy", OrderType::buy);
    // Also follows type changes made elsewhere, such as the page's own loadOrders when it opens.
    connect(&holder, &ListHolderBase::changed, this, &OrderTypeSwitch::render);
    render();
}

void OrderTypeSwitch::render() {
    // An empty optional never equals buy, so sales is shown until a type is set.
    const bool buy = _holder.type() == OrderType::buy;
    _sell->setText(translate(QStringLiteral("cmdlist.sell")));
    _buy->setText(translate(QStringLiteral("cmdlist.buy")));
    _sell->setAccessibleName(_sell->text());
    _buy->setAccessibleName(_buy->text());
    for (QPushButton* b : {_sell, _buy}) {
        // True for the button that matches the type. With sales on show `buy` is false: _sell
        // gives false == false, so selected; _buy gives true == false, so not.
        const bool selected = (b == _buy) == buy;
        b->setChecked(selected);
        // changed can fire often, so the restyling below is left out when the mark stays the same.
        // An unset property reads as false, so at first only the selected button is restyled.
        if (b->property("selected").toBool() == selected) continue;
        b->setProperty("selected", selected);
        // A style sheet rule on a property isn't applied again when the property changes; unpolish
        // and polish make the style look at it anew.
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
}

void OrderTypeSwitch::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) render();
    QWidget::changeEvent(event);
}

namespace {

// The operations object is guarded because it may be gone by the time the user confirms. As a free
// coroutine this holds its own copies of the arguments.
QCoro::Task<void> removeOrder(QPointer<OrderListOperations> operations, qint64 id, bool deletable) {
    if (!operations) co_return;
    if (deletable)
        co_await operations->deleteOrder(id);
    else
        co_await operations->cancelOrder(id);
}

// Sales or purchase orders, as the switch below it shows.
QWidget* orderListTitle(OrderListHolder& holder) {
    auto* title = new PlainLabel;
    title->setObjectName(QStringLiteral("list_page_title"));
    AppFonts::apply(title, 20, QFont::Bold);
    auto render = [title, &holder] {
        title->setText(translate(holder.type() == OrderType::buy
                                     ? QStringLiteral("nav.purchase_orders")
                                     : QStringLiteral("nav.sales_orders")));
    };
    render();
    // With the title as context object, the connection ends when the title is destroyed, as
    // happens when the device page is rebuilt, so render never writes to a dead label.
    QObject::connect(&holder, &ListHolderBase::changed, title, render);
    followLanguage(title, render);
    return title;
}

QCoro::Task<void> removeSelectedOrders(QPointer<OrderListHolder> holder) {
    if (holder) co_await holder->deleteAndCancelSelected();
}

// Returns the function that builds the device page. It copies the two callbacks, as it is called
// after this function has returned, but refers to the holder, which must outlive it. Title and
// switch are made anew on each call because they belong to the page being built.
DocumentsRoutedPage::DevicePage orderDevicePage(OrderListHolder& holder,
                                                std::function<void()> newOrder,
                                                std::function<void()> bulk) {
    return [&holder, newOrder, bulk](DeviceSize size) -> QWidget* {
        const char* names[] = {"order_list_mobile", "order_list_tablet", "order_list_desktop"};
        DocumentListDevicePage::Header header{
            .title = orderListTitle(holder),
            .leading = new OrderTypeSwitch(holder),
            .primary = ListAction{QStringLiteral("cmdlist.add"), AppIcon::add, newOrder},
            .more = {
                ListAction{QStringLiteral("doclist.orders_bulk"), AppIcon::remove, bulk, true}}};
        return new DocumentListDevicePage(QString::fromLatin1(names[int(size)]), size, holder,
                                          holder.list(), header);
    };
}

}  // namespace

// The callbacks capture `this` before the members are set, so they read _holder and _router only
// when an action is chosen, after construction.
OrderListPage::OrderListPage(OrderListHolder& holder, ScreenServices& services,
                             RouterLocation& router, std::optional<OrderType> type, QWidget* parent)
    : DocumentsRoutedPage(
          QStringLiteral("order_list_page"),
          orderDevicePage(
              holder,
              [this] {
                  // A new order of the type on show.
                  const bool buy = _holder.type() == OrderType::buy;
                  // A holder without a type gives "sell", in line with the switch and the title.
                  _router.goNamed(QStringLiteral("order_new"), {},
                                  {{QStringLiteral("type"),
                                    buy ? QStringLiteral("buy") : QStringLiteral("sell")}});
              },
              [this] { startDetached(this, bulk(), QStringLiteral("Order list bulk action")); }),
          parent),
      _holder(holder),
      _services(services),
      _router(router) {
    connect(&holder, &OrderListHolder::rowAction, this, &OrderListPage::rowAction);
    // Comes last, when the pages and the row connection exist. Unlike the switch, it loads even if
    // the holder already has this type.
    holder.loadOrders(type.value_or(OrderType::sell));
}

// Maps the action's name to its handler; an unknown name does nothing. The handlers take a copy of
// the row, since they go on after the signal's reference has ended.
void OrderListPage::rowAction(const QString& action, const OrderListRow& row) {
    const QString context = QStringLiteral("Order list action");
    if (action == QLatin1String("delete"))
        startDetached(this, deleteOrCancel(row), context);
    else if (action == QLatin1String("open"))
        _router.goNamed(QStringLiteral("order_edit"),
                        {{QStringLiteral("orderId"), QString::number(row.order.id().value_or(0))}});
    else if (action == QLatin1String("print"))
        startDetached(this, print(row), context);
    else if (action == QLatin1String("confirm"))
        startDetached(this, confirm(row), context);
    else if (action == QLatin1String("deliver"))
        startDetached(this, startDelivery(row), context);
}

QCoro::Task<void> OrderListPage::deleteOrCancel(OrderListRow row) {
    QPointer<OrderListPage> self(this);
    OrderListOperations& operations = _holder.operations();
    const qint64 id = row.order.id().value_or(0);
    // Decides both the question and the later call: a deletable order is deleted, another is
    // cancelled, with the warning that its delivery, invoice and payment go too.
    const bool deletable = co_await operations.canDeleteOrder(id);
    // The page is needed as the parent of the question, so nothing is asked once it has closed.
    if (!self) co_return;
    QPointer<OrderListOperations> ops(&operations);
    const QString text = translate(
        deletable ? QStringLiteral("Are_you_sure_you_want_to_delete_this_order?")
                  : QStringLiteral("Canceling_this_order_will_lead_to_the_cancellation_of_the_"
                                   "associated_delivery_invoice_and_payment!!"));
    std::function<QCoro::Task<void>()> action = [ops, id, deletable] {
        return removeOrder(ops, id, deletable);
    };
    Confirmation question{.message = plainText(text),
                          .danger = true,
                          .messageName = QStringLiteral("order_confirm_text")};
    QCoro::Task<bool> asked = confirmAndRun(this, std::move(question), action);
    (void)co_await std::move(asked);
}

QCoro::Task<void> OrderListPage::print(OrderListRow row) {
    QPointer<OrderListPage> self(this);
    ScreenServices& s = _services;
    const qint64 id = row.order.id().value_or(0);
    const bool purchase = row.order.orderType() == OrderType::buy;
    try {
        SalesDocumentPdf layout(s.companies);
        // The builder is given the layout, so the layout is declared first and destroyed last.
        // Both stay in the coroutine's frame until the print has been awaited.
        OrderPdfBuilder builder(layout, s.invoices, s.partners, s.quotes);
        const QString name = OrderPdfBuilder::fileName(row.order.orderRef(), id, purchase);
        QCoro::Task<void> printed = printDocumentPdf(s.seams.print, this, builder.build(id), name);
        co_await std::move(printed);
    } catch (const std::exception& failure) {
        // The print can fail after the page has closed; the message is then dropped.
        if (self)
            UIHelper::showErrorSnackBar(errorText(failure, QStringLiteral("Printing an order")));
    }
}

QCoro::Task<void> OrderListPage::confirm(OrderListRow row) {
    QPointer<OrderListPage> self(this);
    try {
        // Runs at once, without a question. A failure is shown as a message here, while success
        // shows none.
        co_await _holder.operations().confirmeOrder(row.order);
    } catch (const std::exception& failure) {
        if (self)
            UIHelper::showErrorSnackBar(errorText(failure, QStringLiteral("Confirming an order")));
    }
}

QCoro::Task<void> OrderListPage::startDelivery(OrderListRow row) {
    QPointer<OrderListPage> self(this);
    try {
        // Like confirm(), this starts without a question and reports only failures; blockOrder is
        // the call that starts the delivery.
        co_await _holder.operations().blockOrder(row.order);
    } catch (const std::exception& failure) {
        if (self)
            UIHelper::showErrorSnackBar(
                errorText(failure, QStringLiteral("Starting an order's delivery")));
    }
}

QCoro::Task<void> OrderListPage::bulk() {
    QPointer<OrderListPage> self(this);
    // Nothing ticked means no plan and no question.
    if (_holder.selectedOrders().isEmpty()) co_return;
    const BulkPlan plan = co_await _holder.operations().planSelected();
    if (!self) co_return;
    QPointer<OrderListHolder> holder(&_holder);
    // The question gives the sizes of the plan's two lists: three orders to delete and one to
    // cancel give "3" and "1".
    const QString text =
        translate(QStringLiteral("doclist.orders_bulk_confirm"),
                  {{QStringLiteral("deleted"), QString::number(plan.deleted.size())},
                   {QStringLiteral("cancelled"), QString::number(plan.cancelled.size())}});
    // Passes on the holder, not the plan, so the work is left to deleteAndCancelSelected when the
    // user confirms.
    std::function<QCoro::Task<void>()> action = [holder] { return removeSelectedOrders(holder); };
    Confirmation question{.message = plainText(text),
                          .danger = true,
                          .messageName = QStringLiteral("order_bulk_text")};
    QCoro::Task<bool> asked = confirmAndRun(this, std::move(question), action);
    (void)co_await std::move(asked);
}

}  // namespace kordavel
