/*
 * Puts the routed page into a desktop or compact frame chosen by the window's width, and rebuilds
 * the frame when the width passes into another size class while the page widget itself lives on.
 * The constructor subscribes to the bus and builds the first frame; show events and the window's
 * resizes then lead back to syncFrame. Bus events end as toasts, or as coroutines started detached
 * for the wiped company and the tapped notification. Those coroutines can outlast this widget, so
 * each one holds a QPointer to it and tests that after a suspension before it touches the page
 * again.
 */
#include "apps/core/root/root_page.h"

#include "apps/core/notifications/notifications_notifier.h"
#include "apps/core/root/global_search.h"
#include "apps/core/root/navigation.h"
#include "apps/core/root/quick_actions.h"
#include "apps/core/root/root_frames.h"
#include "apps/core/router/app_router.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/text_views.h"
#include "core/components/company_profile/company_profile_pickers.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/shell_icons/shell_icons.h"
#include "core/components/toast/toast_overlay.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/auth/auth_service.h"
#include "core/services/bus_service/events/company_wiped_event.h"
#include "core/services/bus_service/events/invoice_cancelled_event.h"
#include "core/services/bus_service/events/invoice_deleted_event.h"
#include "core/services/bus_service/events/invoice_line_deleted_event.h"
#include "core/services/bus_service/events/notification_received_event.h"
#include "core/services/bus_service/events/order_cancelled_event.h"
#include "core/services/bus_service/events/order_deleted_event.h"
#include "core/services/bus_service/events/order_line_deleted_event.h"
#include "core/services/bus_service/events/partner_deleted_event.h"
#include "core/services/bus_service/events/product_catalog_deleted_event.h"
#include "core/services/bus_service/events/product_deleted_event.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/business_profile_provider.h"
#include "core/services/management/current_context/current_context_service.h"
#include "norvane_shared/helpers/logger/console_logger.h"

#include <QEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace kordavel {

namespace {

const ConsoleLogger& rootLog() {
    static const ConsoleLogger logger(QStringLiteral("Root"));
    return logger;
}

// A missing id gives an empty text, so the toast's placeholder is filled with nothing rather than
// with a made-up number such as 0.
QString idText(const std::optional<qint64>& id) {
    return id ? QString::number(*id) : QString();
}

// Fills a single placeholder: name is the placeholder's name in the translated text, not the
// thing's own name, and value is what replaces it.
void domainToast(const char* key, const QString& name, const QString& value) {
    UIHelper::showToastMessage(translate(QString::fromLatin1(key), {{name, value}}));
}

// The types are matched whole and case-sensitively; a type not listed here still gets a toast,
// with the bell.
ShellIcon notificationIcon(const QString& type) {
    if (type == u"tamsira_order_new") return ShellIcon::bag;
    if (type == u"tamsira_commission_invoice") return ShellIcon::longReceipt;
    if (type == u"seller_payment_requested") return ShellIcon::card;
    if (type == u"seller_payment_paid") return ShellIcon::verified;
    return ShellIcon::bell;
}

}  // namespace

// The layout has to exist before syncFrame, which adds the frame through layout().
RootPage::RootPage(ShellContext shell, QWidget* content, QWidget* parent)
    : QWidget(parent), _shell(shell), _content(content) {
    setObjectName(QStringLiteral("root_page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // 1. After the first frame: the business profile.
    QTimer::singleShot(0, this, [this] {
        // The zero timer fires once control is back in the event loop, so the dialog this may open
        // does not start inside the constructor. With this as its context, the timer is dropped if
        // the page goes first.
        startDetached(this, checkBusinessProfile(),
                      QStringLiteral("Checking the business profile"));
    });
    subscribe();
    syncFrame();
}

// The subscriptions go before the other members, since two of the handlers capture this and need a
// whole page.
RootPage::~RootPage() {
    _subscriptions.clear();
}

// Each subscription is kept in _subscriptions, which ties the handlers to the life of the page.
// The deletion and cancellation handlers need only the event; the last two work on the page
// itself.
void RootPage::subscribe() {
    BusService& bus = _shell.services.bus;
    _subscriptions.push_back(
        bus.on<ProductCatalogDeletedEvent>([](const ProductCatalogDeletedEvent& e) {
            domainToast("toast.catalog_deleted", QStringLiteral("name"),
                        e.catalog().name().value_or(QString()));
        }));
    _subscriptions.push_back(bus.on<ProductDeletedEvent>([](const ProductDeletedEvent& e) {
        domainToast("toast.variant_deleted", QStringLiteral("id"), idText(e.product().id()));
    }));
    _subscriptions.push_back(bus.on<PartnerDeletedEvent>([](const PartnerDeletedEvent& e) {
        // Missing and empty names are skipped before joining, so a partner with only the first
        // name Ana reads "Ana", without a trailing space.
        QStringList parts;
        for (const std::optional<QString>& part : {e.partner().firstName(), e.partner().lastName()})
            if (part && !part->isEmpty()) parts << *part;
        domainToast("toast.partner_deleted", QStringLiteral("name"), parts.join(u' '));
    }));
    _subscriptions.push_back(bus.on<OrderDeletedEvent>([](const OrderDeletedEvent& e) {
        domainToast("toast.order_deleted", QStringLiteral("id"), idText(e.order().id()));
    }));
    _subscriptions.push_back(bus.on<OrderLineDeletedEvent>([](const OrderLineDeletedEvent& e) {
        // The toast names the order the line belonged to, not the line.
        domainToast("toast.order_line_deleted", QStringLiteral("id"),
                    idText(e.orderLine().orderId()));
    }));
    _subscriptions.push_back(bus.on<OrderCancelledEvent>([](const OrderCancelledEvent& e) {
        domainToast("toast.order_cancelled", QStringLiteral("id"), idText(e.order().id()));
    }));
    _subscriptions.push_back(bus.on<InvoiceCancelledEvent>([](const InvoiceCancelledEvent& e) {
        domainToast("toast.invoice_cancelled", QStringLiteral("id"), idText(e.invoice().id()));
    }));
    _subscriptions.push_back(bus.on<InvoiceDeletedEvent>([](const InvoiceDeletedEvent& e) {
        domainToast("toast.invoice_deleted", QStringLiteral("id"), idText(e.invoice().id()));
    }));
    _subscriptions.push_back(bus.on<InvoiceLineDeletedEvent>([](const InvoiceLineDeletedEvent& e) {
        // As with order lines, the id shown is that of the invoice around the line.
        domainToast("toast.invoice_line_deleted", QStringLiteral("id"),
                    idText(e.invoiceLine().invoiceID()));
    }));
    // 3. The notifications' holder exists from here on (the shell context made it).
    _subscriptions.push_back(bus.on<NotificationReceivedEvent>(
        [this](const NotificationReceivedEvent& e) { showNotification(e.notification()); }));
    _subscriptions.push_back(bus.on<CompanyWipedEvent>([this](const CompanyWipedEvent& e) {
        startDetached(this, companyWiped(e.byThisDevice()), QStringLiteral("Company wiped"));
    }));
}

// The toast is put on the shared feedback host, or on this page's window when there is none.
void RootPage::showNotification(const AppNotification& notification) {
    QWidget* host = UIHelper::feedbackHost();
    if (!host) host = window();
    // The tap comes long after this call returns, so the handler keeps a guarded pointer and its
    // own copy of the notification instead of the reference.
    QPointer<RootPage> self(this);
    const AppNotification tapped = notification;
    ToastOverlay::of(host)->add(
        ToastOverlay::Notice{
            .title = notification.title(),
            .description = notification.body(),
            .icon = shellIcon(notificationIcon(notification.type()), AppColors::info(), 22),
            .onTap =
                [self, tapped] {
                    // The toast is not a part of this page and may still be tapped after a till
                    // route has removed it; the tap then does nothing.
                    if (!self) return;
                    startDetached(
                        self, self->_shell.notifications.open(self, self->_shell.router, tapped),
                        QStringLiteral("Opening a notification"));
                }},
        std::chrono::milliseconds(kNotificationToastMs), UIHelper::timer());
}

// Ends on the onboarding in both cases. When the wipe came from another device, a dialog explains
// it first and the route changes only once that dialog is closed; on the device that asked for the
// wipe, the change is immediate.
QCoro::Task<void> RootPage::companyWiped(bool byThisDevice) {
    QPointer<RootPage> self(this);
    if (!byThisDevice) {
        auto* dialog = new AppDialog(this, trText(QStringLiteral("reset.title")), false);
        dialog->setObjectName(QStringLiteral("company_wiped_dialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* text = new ElidedLabel(translate("reset.done_elsewhere"));
        text->setObjectName(QStringLiteral("company_wiped_text"));
        text->setMaxLines(0);
        dialog->setContent(text);
        dialog->addButton({.objectName = QStringLiteral("company_wiped_ok"),
                           .label = trText(QStringLiteral("common.ok")),
                           .kind = DialogButton::Kind::filled,
                           .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
                           .isDefault = true});
        dialog->open();
        co_await closed(dialog);
    }
    // The page may have been destroyed while the dialog stood open, and _shell with it.
    if (!self) co_return;
    self->_shell.router.go(QStringLiteral("/onboarding"));
}

// Does nothing until the context is initialized, or when it has a profile already. Otherwise the
// profile of the selected company is tried first, and the user is asked only when that yields
// none: not logged in, no company selected, company not in the list, adoption refused, or an
// exception.
QCoro::Task<void> RootPage::checkBusinessProfile() {
    QPointer<RootPage> self(this);
    ScreenServices& services = _shell.services;
    CurrentContextService& context = services.context;
    if (!context.contextInitialized() || context.businessProfile()) co_return;
    BusinessProfileProvider& profiles = services.businessProfile;
    const std::optional<qint64> selected = context.selectedCompanyId();
    if (services.auth.isLoggedIn() && selected) {
        try {
            const QList<CompanyModel> companies = co_await services.auth.fetchMyCompanies();
            for (const CompanyModel& company : companies) {
                // Only the selected company counts, even if others in the list have a profile.
                if (company.id() != selected) continue;
                if (!self) co_return;
                // True means the profile is settled and the dialog is not needed; false leaves the
                // loop and goes on to the dialog.
                if (co_await profiles.adoptCompanyBusinessProfile(company)) co_return;
                break;
            }
        } catch (const std::exception& error) {
            // A failed request is only logged, so the user can still choose a profile by hand
            // below.
            rootLog().warning(QStringLiteral("The company's profile could not be read: %1")
                                  .arg(QString::fromUtf8(error.what())));
        }
    }
    if (!self) co_return;
    const BusinessProfile chosen = co_await showBusinessProfileDialog(self);
    if (!self) co_return;
    co_await profiles.chooseBusinessProfile(chosen);
}

// Unparenting takes the page out of the frame, so that deleting this RootPage does not delete it
// too. The caller becomes responsible for it and has to show it again, since setParent hides a
// widget. A second call returns null.
QWidget* RootPage::takeContent() {
    QWidget* content = _content;
    if (content) {
        content->setParent(nullptr);
        _content = nullptr;
    }
    return content;
}

void RootPage::openSearch() {
    // One search page at a time: the shortcut again goes back to its field.
    for (GlobalSearchPage* open : window()->findChildren<GlobalSearchPage*>()) {
        // Hidden search pages are passed over, as they cannot take the focus; if no visible one is
        // found, a new one opens.
        if (!open->isVisible()) continue;
        open->raise();
        open->field()->setFocus();
        return;
    }
    startDetached(this, openGlobalSearch(this, _shell), QStringLiteral("Global search"));
}

void RootPage::openQuickActions() {
    // Read at each opening, so the actions follow a business profile changed since the frame was
    // built.
    const bool goods = dealsInGoods(_shell.services.businessProfile.value());
    startDetached(this, showQuickActions(this, _shell.router, _shell.services.permissions, goods),
                  QStringLiteral("Quick actions"));
}

// May be called at any time: it replaces the frame only when the size class differs or no frame
// exists yet.
void RootPage::syncFrame() {
    QWidget* top = window();
    // The page's window changes when an ancestor gets a new parent, so the resize filter moves
    // from the old window to the new one. A page that is itself the window gets no filter.
    if (top != _window) {
        if (_window) _window->removeEventFilter(this);
        _window = top;
        if (top && top != this) top->installEventFilter(this);
    }
    const int width = top ? top->width() : this->width();
    const DeviceSize size = deviceSizeForWidth(width);
    if (_size == size && _frame) return;
    _size = size;
    // After takeContent there is nothing to frame, so a late resize records its size and stops
    // here.
    if (!_content) return;
    if (_frame) {
        // The page leaves the old frame before the delete, because a widget destroys its children
        // with it.
        _content->setParent(this);
        _content->hide();
        delete _frame.data();
    }
    const FrameHooks hooks{.openSearch = [this] { openSearch(); },
                           .openQuickActions = [this] { openQuickActions(); }};
    // Tablet and phone share RootCompact; its flag is true for the mobile size only. The hooks may
    // hold a bare this, as the frame is a child of this page and goes no later than it does.
    QWidget* frame =
        size == DeviceSize::desktop
            ? static_cast<QWidget*>(new RootDesktop(_shell, _content, hooks, this))
            : new RootCompact(_shell, _content, size == DeviceSize::mobile, hooks, this);
    _frame = frame;
    layout()->addWidget(frame);
    frame->show();
}

// Only watches: the event is passed on, so the window still handles its own resize.
bool RootPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && event->type() == QEvent::Resize) syncFrame();
    return QWidget::eventFilter(watched, event);
}

// The window may have changed between construction and showing, so the size is checked again here.
void RootPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncFrame();
}

}  // namespace kordavel
