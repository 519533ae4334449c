/*
 * Lists incoming or outgoing deliveries page by page and lets the user open, ship, complete or
 * cancel them. The provider owns the loaded page and the selection; the holder copies pages into
 * the table model and ticks back to the provider. Row buttons emit rowAction, which act() turns
 * into navigation or into a coroutine started by run(). Each newly loaded page also goes to the
 * carrier follow-up, and what it finds, together with the carriers' access, decides which rows may
 * be moved on by hand. Coroutines hold the page in a QPointer and check it after waiting, before
 * they use the page again.
 */
#include "apps/core/delivery/presentation/list/delivery_list_page.h"

#include "apps/core/delivery/application/carrier_access.h"
#include "apps/core/delivery/application/carrier_follow_up_runner.h"
#include "apps/core/delivery/application/delivery_provider.h"
#include "apps/core/delivery/components/address_line.h"
#include "apps/core/delivery/components/delivery_status.h"
#include "apps/core/delivery/components/kept_looks.h"
#include "apps/core/delivery/presentation/cash/cash_to_receive_dialog.h"
#include "apps/core/notifications/notifications_notifier.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/list/list_page.h"
#include "core/components/list_page_header/list_page_header.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/theme/app_colors.h"
#include "core/models/business/unit_of_mesure.h"
#include "core/services/carriers/delivery_platform_api.h"
#include "core/services/carriers/integration_stores.h"
#include "core/services/carriers/shipment_status.h"
#include "core/services/localization/localization.h"
#include "core/services/management/delivery_life_cycle/delivery_life_cycle.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// A missing reference and one made of blanks both come out empty, so callers have a single case to
// test.
QString trimmedTracking(const DeliveryModel& d) {
    return d.trackingRef() ? d.trackingRef()->trimmed() : QString();
}

QString quantityText(const Decimal& value) {
    return value.toString();
}

ElidedLabel* wrapped(const QString& text, QWidget* parent, bool bold = false) {
    auto* label = new ElidedLabel(text, parent);
    label->setMaxLines(0);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The holder.

QList<ListColumn<DeliveryModel>> DeliveryListHolder::columnsFor(DeliveryListHolder* holder) {
    using Column = ListColumn<DeliveryModel>;
    // This runs while the holder's base class is still being constructed, so the holder pointer
    // may be stored in the lambdas below but not used until they are called later.
    Column ref = Column::text({.field = QStringLiteral("deliveryRef"),
                               .label = QStringLiteral("col.ref"),
                               .flex = 2,
                               .searchable = true,
                               .sortable = true,
                               .cardRole = CardRole::title},
                              [](const DeliveryModel& d) {
                                  const QString tracking = trimmedTracking(d);
                                  // Reference "A12" with tracking "T9" reads "A12 · T9"; without
                                  // tracking the reference stands alone, with no dangling
                                  // separator.
                                  if (tracking.isEmpty()) return d.deliveryRef();
                                  return d.deliveryRef() + QStringLiteral(" · ") + tracking;
                              });
    Column date = Column::text(
        {.field = QStringLiteral("date"),
         .label = QStringLiteral("col.date"),
         .flex = 1,
         .sortable = true,
         .cardRole = CardRole::subtitle},
        [](const DeliveryModel& d) {
            // The conversion to local time can move the day: 23:30 UTC on 4 May reads 05/05 on a
            // machine at UTC+1. An invalid date leaves the cell blank.
            return d.deliveryDate().isValid()
                       ? d.deliveryDate().toLocalTime().toString(QStringLiteral("dd/MM/yyyy"))
                       : QString();
        });
    Column state;
    state.definition = {.field = QStringLiteral("state"),
                        .label = QStringLiteral("col.state"),
                        .flex = 1,
                        .searchable = true,
                        .sortable = true,
                        .cardRole = CardRole::badge};
    // Written by role instead of through Column::text because this cell needs a colour and a bold
    // font besides its text. Roles not handled here get an empty QVariant, which leaves them to
    // the view's defaults.
    state.value = [](const DeliveryModel& d, int role) -> QVariant {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return deliveryStatusLabel(d.state());
        if (role == Qt::ForegroundRole) return deliveryStatusColor(d.state());
        if (role == Qt::FontRole) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    };
    Column address = Column::text({.field = QStringLiteral("address"),
                                   .label = QStringLiteral("col.address"),
                                   .flex = 3,
                                   .cardRole = CardRole::subtitle},
                                  [](const DeliveryModel& d) {
                                      return d.deliveryAddress()
                                                 ? deliveryAddressLine(*d.deliveryAddress())
                                                 : QStringLiteral(" ");
                                  });
    Column actions;
    actions.definition = {
        .field = QStringLiteral("action"), .label = QStringLiteral("col.action"), .flex = 1};
    auto emitAction = [holder](const QString& id) {
        return [holder, id](const DeliveryModel& d) { emit holder->rowAction(id, d); };
    };
    // Shared by the two buttons that move a delivery on: each shows in just one state, and is
    // greyed out with the carrier's name as the reason when the carrier moves the delivery itself.
    // carrierDrives is read through the holder at call time because the page assigns it after the
    // holder is built.
    auto carrierState = [holder](const DeliveryModel& d, DeliveryStatus shownFor) {
        RowActionState state;
        state.shown = d.state() == shownFor;
        if (state.shown && holder->carrierDrives(d)) {
            state.enabled = false;
            state.reason =
                translate(QStringLiteral("dlv.carrier_drives"),
                          {{QStringLiteral("carrier"), carrierNameOf(trimmedTracking(d))}});
        }
        return state;
    };
    actions.actions = {
        {.info = {QStringLiteral("cancel"), QStringLiteral("dlv.cancel_return"),
                  QStringLiteral("edit-delete")},
         .run = emitAction(QStringLiteral("cancel")),
         .state =
             [](const DeliveryModel& d) {
                 RowActionState s;
                 // Cancelling is offered until the delivery is canceled or returned, or until the
                 // life cycle finds it fully returned whatever its recorded state.
                 s.shown = d.state() != DeliveryStatus::canceled &&
                           d.state() != DeliveryStatus::returned &&
                           !DeliveryLifeCycle::fullyReturned(d);
                 return s;
             }},
        {.info = {QStringLiteral("open"), QStringLiteral("dlv.open"),
                  QStringLiteral("document-edit")},
         .run = emitAction(QStringLiteral("open")),
         .state =
             [](const DeliveryModel& d) {
                 RowActionState s;
                 // The edit screen is addressed by both ids, and act() gives up without them, so
                 // the button is disabled under the same condition.
                 s.enabled = d.deliveryId().has_value() && d.orderId() != 0;
                 return s;
             }},
        {.info = {QStringLiteral("ship"), QStringLiteral("dlv.ship"), QStringLiteral("mail-send")},
         .run = emitAction(QStringLiteral("ship")),
         .state =
             [carrierState](const DeliveryModel& d) {
                 RowActionState s = carrierState(d, DeliveryStatus::pending);
                 // Goods coming back are received, not shipped.
                 if (d.isReturn() && d.type() == DeliveryType::incoming)
                     s.label = QStringLiteral("dlv.receive_return");
                 // The label alone changes for a return: the action id stays "ship", so act()
                 // still calls sentDelivery().
                 return s;
             }},
        {.info = {QStringLiteral("delivered"), QStringLiteral("dlv.mark_delivered"),
                  QStringLiteral("dialog-ok")},
         .run = emitAction(QStringLiteral("delivered")),
         .state = [carrierState](
                      const DeliveryModel& d) { return carrierState(d, DeliveryStatus::sent); }},
    };
    return {ref, date, state, address, actions};
}

// Rows are keyed by delivery id, with 0 for a delivery that has none yet. The loader does not get
// its rows back from the fetch: it waits for the provider to finish and then reads the page out of
// the provider's state.
DeliveryListHolder::DeliveryListHolder(DeliveryProvider& provider, QObject* parent)
    : PagedListHolder<DeliveryModel>(
          columnsFor(this), [](const DeliveryModel& d) { return d.deliveryId().value_or(0); },
          {.pageSize = 10, .pageSizeOptions = {10, 25, 50}, .multiselect = true},
          [&provider](ListQuery query) -> QCoro::Task<Pagination<DeliveryModel>> {
              // The provider may go while the read runs (the router closing down).
              QPointer<DeliveryProvider> held(&provider);
              // The page sets the type on the provider before it creates this holder; a provider
              // without one loads outgoing deliveries.
              const DeliveryType type = provider.state().type.value_or(DeliveryType::outgoing);
              co_await provider.fetchDelivery(query.pageIndex, query.pageSize, type, query.filters,
                                              query.sort);
              if (!held)
                  co_return Pagination<DeliveryModel>({}, query.pageIndex, query.pageSize, 0);
              // Index, size and total come from the same state as the rows, not from the query, so
              // the four describe one page.
              const DeliveryState& s = held->state();
              co_return Pagination<DeliveryModel>(s.deliveryList, s.deliveryListIndex,
                                                  s.deliveryListpageSize, s.deliveryListTotalCount);
          },
          QStringLiteral("Loading deliveries"), parent),
      _provider(provider) {
    // The two connections form a loop: a provider change may clear the ticks, and a change of
    // ticks writes the provider's selection. It settles because follow() acts only on a
    // difference.
    connect(&provider, &DeliveryProvider::changed, this, &DeliveryListHolder::follow);
    connect(&model(), &PagedTableModelBase::selectionChanged, this,
            &DeliveryListHolder::mirrorSelection);
}

// Hands the model its own page again, so that button states are asked for anew. It is needed when
// carrier access or follow-up results change, since those alter the buttons without altering a
// row.
void DeliveryListHolder::redraw() {
    model().setPage(model().items(), model().totalCount());
}

// Recognises a new page by its buffer address and size instead of comparing rows. Copies of a
// QList share one buffer until one of them is modified, and _shown holds on to it, so the address
// cannot be reused for other rows, and a change made in the provider's list moves that list to a
// new buffer.
void DeliveryListHolder::follow() {
    const DeliveryState& s = _provider.state();
    // The holder reloaded on its own (a data change, an action): show its page.
    if (s.deliveryList.constData() != _shown.constData() ||
        s.deliveryList.size() != _shown.size()) {
        // Recorded before setPage(), so a changed signal arriving during that call finds nothing
        // new.
        _shown = s.deliveryList;
        // After a load through the holder's own loader the model may already share this buffer,
        // and setting the page again would be wasted work.
        if (_shown.constData() != model().items().constData())
            model().setPage(_shown, s.deliveryListTotalCount);
    }
    // Only an emptied selection travels from provider to model. A provider selection that merely
    // shrank is not copied to the boxes.
    if (s.deliverySelectedList.isEmpty() && !model().selectedKeys().isEmpty())
        model().clearSelection();
}

// Turns the model's ticked ids into the full deliveries the provider keeps. Rows of other pages
// are no longer in the model, so theirs are carried over from the provider's previous list. With 3
// and 5 ticked on an earlier page and 12 ticked now, the first loop keeps 3 and 5 and the second
// adds 12.
void DeliveryListHolder::mirrorSelection() {
    const auto& keys = model().selectedKeys();
    QList<DeliveryModel> next;
    QSet<qint64> kept;
    // Ticks of other pages stay; rows of this page follow their boxes.
    QSet<qint64> onPage;
    for (const DeliveryModel& d : model().items()) onPage.insert(d.deliveryId().value_or(0));
    for (const DeliveryModel& d : _provider.state().deliverySelectedList) {
        const qint64 id = d.deliveryId().value_or(0);
        // Together these two tests drop repeated ids and entries whose id is no longer ticked, on
        // this page or elsewhere. What remains keeps its earlier order.
        if (kept.contains(id) || (onPage.contains(id) && !keys.contains(id))) continue;
        if (!onPage.contains(id) && !keys.contains(id)) continue;
        next.append(d);
        kept.insert(id);
    }
    for (const DeliveryModel& d : model().items()) {
        const qint64 id = d.deliveryId().value_or(0);
        if (keys.contains(id) && !kept.contains(id)) {
            next.append(d);
            kept.insert(id);
        }
    }
    _provider.setDeliverySelectedList(next);
}

// ---------------------------------------------------------------------------------------------
// The page.

DeliveryListPage::DeliveryListPage(DeliveryProvider& provider, ScreenServices& services,
                                   DeliveryNavigation navigation, QString deliveryType,
                                   NotificationsNotifier* notifications, QWidget* parent)
    : QWidget(parent),
      _provider(provider),
      _services(services),
      _navigation(std::move(navigation)),
      _type(deliveryType == QLatin1String("incoming") ? DeliveryType::incoming
                                                      : DeliveryType::outgoing),
      _notifications(notifications) {
    setObjectName(QStringLiteral("delivery_list_page"));
    // Comes before the holder is created, because the holder's loader reads the type from the
    // provider's state.
    _provider.setType(_type);
    _holder = new DeliveryListHolder(provider, this);
    _runner = new CarrierFollowUpRunner(services, this);
    // drives() asks _runner, so the runner has to exist by the time a row calls this.
    _holder->carrierDrives = [this](const DeliveryModel& d) { return drives(d); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(4);
    _headerHost = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(_headerHost);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_headerHost);
    buildHeaders();

    // The three layouts are built over the same holder, so the loaded page and the ticks do not
    // belong to any one of them.
    auto variant = [this](ListLayout layout) {
        return [this, layout](DeviceSize) -> QWidget* {
            return new ListPage(_holder->list(), layout);
        };
    };
    column->addWidget(
        new ResponsiveLayoutBuilder(variant(ListLayout::cards), variant(ListLayout::cardColumns),
                                    variant(ListLayout::table), this),
        1);
    connect(_holder, &DeliveryListHolder::rowAction, this, &DeliveryListPage::act);
    connect(&provider, &DeliveryProvider::changed, this, [this] {
        const QList<DeliveryModel>& list = _provider.state().deliveryList;
        // The provider signals changed for more than new rows, for instance when ticks are
        // mirrored into it. Without this test, which compares buffers as follow() does, each such
        // signal would query the carriers again. _followed is set before the task starts, so
        // signals raised by the task itself for the same list are ignored too.
        if (list.constData() == _followed.constData() && list.size() == _followed.size()) return;
        _followed = list;
        run(followCarriers(list));
    });

    // The two carriers' access, each on its own.
    startDetached(this, platformAccess(services.database, services.seams.clock),
                  QStringLiteral("Delivery list: the platform's access"),
                  [this](Outcome<std::optional<DeliveryIntegration>> got) {
                      // A failed read, no stored access and an unusable one all count as not
                      // usable. The headers are rebuilt as well because the cash inbox action
                      // depends on this flag.
                      _platformUsable = got.ok() && got.value() && got.value()->usable();
                      buildHeaders();
                      _holder->redraw();
                  });
    startDetached(this, yalidineAccess(services.database, services.seams.clock),
                  QStringLiteral("Delivery list: Yalidine's access"),
                  [this](Outcome<std::optional<YalidineIntegration>> got) {
                      // No header action depends on this carrier, so redrawing the rows is enough.
                      _yalidineUsable = got.ok() && got.value() && got.value()->usable();
                      _holder->redraw();
                  });
}

DeliveryListPage::~DeliveryListPage() = default;

// Signal handlers and button callbacks cannot wait for a coroutine, so they start theirs here.
void DeliveryListPage::run(QCoro::Task<void> task) {
    startDetached(this, std::move(task), QStringLiteral("Delivery list"));
}

// Tells whether the carrier, not the user, moves this delivery on. It takes external transport, a
// delivery that is not a return, and a tracking reference that belongs to a carrier with usable
// access. The last test gives the buttons back for a delivery the runner reported it cannot
// follow; otherwise nobody could move it on.
bool DeliveryListPage::drives(const DeliveryModel& d) const {
    if (d.deliveryMethod() != DeliveryMethod::externalTransport || d.isReturn()) return false;
    if (!carrierDrives(d.trackingRef(), _platformUsable, _yalidineUsable)) return false;
    return !(d.deliveryId() && _runner->cannotFollow(*d.deliveryId()));
}

// Builds the wide and the phone header from scratch, first in the constructor and again once the
// platform's access is known, since the action list is passed in when a header is created.
// deleteLater() leaves the old headers alive until control is back in the event loop.
void DeliveryListPage::buildHeaders() {
    if (_wideHeader) _wideHeader->deleteLater();
    if (_phoneHeader) _phoneHeader->deleteLater();
    const bool incoming = _type == DeliveryType::incoming;
    ListAction primary{
        QStringLiteral("dlv.new_from_order"), AppIcon::add, [this, incoming] {
            _navigation.go(incoming ? QStringLiteral("achats") : QStringLiteral("ventes"), {}, {});
        }};
    QList<ListAction> more;
    // Cash on delivery is collected for goods going out, and the inbox is read through the
    // platform, so both conditions must hold.
    if (!incoming && _platformUsable)
        more.append({QStringLiteral("deliveryp.cod_inbox"), AppIcon::receipt,
                     [this] { run(openCashInbox()); }});
    more.append({QStringLiteral("dlv.cancel_selection"), AppIcon::remove,
                 [this] { run(cancelSelected()); }, true});
    QList<QWidget*> trailing;
    // The notifier is optional, and without it there is no bell. The bell goes to the wide header
    // alone, as the phone header is given no trailing widgets.
    if (_notifications) {
        auto* bell = new QToolButton;
        bell->setObjectName(QStringLiteral("delivery_notifications"));
        bell->setAutoRaise(true);
        keepIcon(
            bell, AppIcon::notification, [] { return AppColors::textPrimary(); }, 22);
        auto refresh = [this, bell] {
            const qint64 unread = _notifications->state().unread;
            bell->setText(unread > 0 ? QString::number(unread) : QString());
            bell->setToolButtonStyle(unread > 0 ? Qt::ToolButtonTextBesideIcon
                                                : Qt::ToolButtonIconOnly);
        };
        refresh();
        auto name = [bell] {
            bell->setToolTip(translate(QStringLiteral("nav.notifications")));
            bell->setAccessibleName(bell->toolTip());
        };
        name();
        followLanguage(bell, name);
        // With bell as the context object, Qt drops this connection when the bell is destroyed
        // along with its header, so a rebuild leaves no callback pointing at a deleted button.
        connect(_notifications, &NotificationsNotifier::changed, bell, refresh);
        connect(bell, &QToolButton::clicked, this,
                [this] { _navigation.go(QStringLiteral("notifications"), {}, {}); });
        trailing.append(bell);
    }
    const QString title =
        incoming ? QStringLiteral("nav.receipts") : QStringLiteral("nav.shipments");
    _wideHeader = new ListPageHeader(listPageTitle(title), primary, more, trailing, _headerHost);
    _phoneHeader = new ListPageHeaderMobile(listPageTitle(title), primary, more, _headerHost);
    _headerHost->layout()->addWidget(_wideHeader);
    _headerHost->layout()->addWidget(_phoneHeader);
    // New headers need their visibility set at once, as no resize event follows a rebuild.
    placeHeader();
}

// Exactly one header shows at a time: at a width of 480 the phone one, from 481 the wide one.
void DeliveryListPage::placeHeader() {
    const bool phone = width() <= 480;
    if (_wideHeader) _wideHeader->setVisible(!phone);
    if (_phoneHeader) _phoneHeader->setVisible(phone);
}

void DeliveryListPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeHeader();
}

// The ids are those given to the row actions in columnsFor(); an unknown id does nothing. Cancel
// and open are handled before the carrier test, so they also work for a delivery the carrier
// drives.
void DeliveryListPage::act(const QString& action, const DeliveryModel& delivery) {
    if (action == QLatin1String("cancel")) return run(showCancelDialog(delivery));
    if (action == QLatin1String("open")) {
        if (!delivery.deliveryId() || delivery.orderId() == 0) return;
        _navigation.go(QStringLiteral("delivery_edit"),
                       {{QStringLiteral("orderId"), QString::number(delivery.orderId())},
                        {QStringLiteral("deliveryId"), QString::number(*delivery.deliveryId())}},
                       {});
        return;
    }
    // Repeats the test behind the disabled button, because the row may have been drawn before the
    // carrier's access or the follow-up result was known.
    if (drives(delivery)) return;
    if (action == QLatin1String("ship")) run(_provider.sentDelivery(delivery));
    if (action == QLatin1String("delivered")) run(_provider.markDelivered(delivery));
}

// The list is taken by value because the coroutine outlives the signal handler that passed it.
QCoro::Task<void> DeliveryListPage::followCarriers(QList<DeliveryModel> deliveries) {
    QPointer<DeliveryListPage> self(this);
    const int changed = co_await _runner->run(_provider, deliveries);
    if (!self) co_return;
    // Redraws even when nothing changed, since the run may have found deliveries it cannot follow,
    // whose buttons must become usable.
    _holder->redraw();
    if (changed > 0)
        UIHelper::showSuccessSnackBar(
            translate(QStringLiteral("dlv.followed_count"),
                      {{QStringLiteral("count"), QString::number(changed)}}));
}

QCoro::Task<void> DeliveryListPage::openCashInbox() {
    QPointer<DeliveryListPage> self(this);
    // Reads the access afresh, because _platformUsable dates from when the page was opened and the
    // access may have changed since.
    const std::optional<DeliveryIntegration> integration =
        co_await DeliveryIntegrationStore(_services.database, _services.seams.clock).get();
    if (!self || !integration || !integration->usable()) co_return;
    DeliveryPlatformApi api = integration->api(_services.http);
    // Waiting here keeps api, a local of this coroutine, alive until the dialog is done with it.
    co_await CashToReceiveDialog::show(this, api, _services.cashOnDelivery);
}

// Asks whether to cancel the whole delivery or some quantities, and passes the second case on to
// showCancelLinesDialog(). The delivery is a copy, since the row it came from may be replaced
// while the dialog is open.
QCoro::Task<void> DeliveryListPage::showCancelDialog(DeliveryModel delivery) {
    // Remembers which page was showing, so that the same one is fetched after the cancellation.
    const DeliveryState before = _provider.state();
    auto* dialog = new AppDialog(this, trText(QStringLiteral("dlv.cancel_title")));
    dialog->setObjectName(QStringLiteral("delivery_cancel_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->addWidget(wrapped(translate(QStringLiteral("dlv.cancel_question")), body));
    auto* all = new QRadioButton(translate(QStringLiteral("dlv.cancel_all")), body);
    all->setObjectName(QStringLiteral("cancel_all"));
    all->setChecked(true);
    // Radio buttons under one parent exclude each other in Qt, so reading the first one alone
    // tells which was chosen.
    auto* some = new QRadioButton(translate(QStringLiteral("dlv.cancel_some")), body);
    some->setObjectName(QStringLiteral("cancel_some"));
    column->addWidget(all);
    column->addWidget(some);
    dialog->setContent(body);
    dialog->addButton({.objectName = QStringLiteral("cancel_close"),
                       .label = trText(QStringLiteral("common.close")),
                       .isCancel = true});
    // The choice is copied out when confirm is pressed because the dialog deletes itself on
    // closing and takes the radio buttons with it. Capturing it by reference works since the
    // coroutine's locals live on while it waits.
    bool wholeChosen = true;
    dialog->addButton({.objectName = QStringLiteral("cancel_confirm"),
                       .label = trText(QStringLiteral("common.confirm")),
                       .kind = DialogButton::Kind::filled,
                       .onPressed =
                           [&wholeChosen, all](AppDialog& d) {
                               wholeChosen = all->isChecked();
                               d.finish(QDialog::Accepted);
                           },
                       .isDefault = true});
    QPointer<DeliveryListPage> self(this);
    dialog->open();
    const int result = co_await closed(dialog);
    // Closing the dialog any other way than by confirming changes nothing, and a delivery without
    // an id has nothing stored to cancel.
    if (!self || result != QDialog::Accepted || !delivery.deliveryId()) co_return;
    if (!wholeChosen) {
        co_await showCancelLinesDialog(delivery);
        co_return;
    }
    co_await _provider.cancelDelivery(*delivery.deliveryId());
    if (!self) co_return;
    co_await _provider.fetchDelivery(before.deliveryListIndex, before.deliveryListpageSize, _type);
}

// Lets the user cancel part of a delivery, line by line. The labels are fetched before the dialog
// is built, so the page is checked once before it serves as the dialog's parent and again after
// closing.
QCoro::Task<void> DeliveryListPage::showCancelLinesDialog(DeliveryModel delivery) {
    const DeliveryState before = _provider.state();
    QPointer<DeliveryListPage> self(this);
    const QHash<qint64, QString> labels = co_await _provider.lineLabels(delivery);
    if (!self) co_return;
    // Decides which quantity counts: nothing has left yet while pending, so it is the quantity to
    // deliver, and afterwards the quantity delivered. Returned and rest columns make sense only in
    // the second case.
    const bool pending = delivery.state() == DeliveryStatus::pending;
    auto* dialog = new AppDialog(this, trText(QStringLiteral("dlv.select_qty")));
    dialog->setObjectName(QStringLiteral("delivery_lines_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* body = new QWidget(dialog);
    auto* grid = new QGridLayout(body);
    grid->setHorizontalSpacing(12);
    QStringList headers{QStringLiteral("dlv.product"), QStringLiteral("common.quantity")};
    // Four columns while pending, six otherwise. The rows below advance c under the same
    // condition, so headers and cells must be changed together.
    if (!pending) headers << QStringLiteral("dlv.returned") << QStringLiteral("dlv.rest");
    headers << QStringLiteral("dlv.state") << QStringLiteral("dlv.cancel_qty");
    for (int c = 0; c < headers.size(); ++c)
        grid->addWidget(wrapped(translate(headers.at(c)), body, true), 0, c);
    // What the confirm handler needs for each line. The field belongs to the dialog, so the
    // pointer is good only while the dialog exists.
    struct Row {
        qint64 lineId;
        Decimal rest;
        QLineEdit* field;
    };
    QList<Row> rows;
    int r = 1;
    for (const DeliveryLineModel& line : delivery.deliveryLines()) {
        const Decimal base =
            pending ? line.quantityToDeliver() : line.delivredQuantity().value_or(Decimal());
        const Decimal returned = line.quantityToReturned().value_or(Decimal());
        // A line with 10 delivered and 3 returned has 7 left. A canceled line shows 0 whatever its
        // quantities.
        const Decimal rest = line.state() == DeliveryStatus::canceled ? Decimal() : base - returned;
        int c = 0;
        // "…" marks an order line whose label was not found, "-" a line that has no order line.
        const QString label = line.orderLineID()
                                  ? labels.value(*line.orderLineID(), QStringLiteral("…"))
                                  : QStringLiteral("-");
        grid->addWidget(wrapped(label, body), r, c++);
        grid->addWidget(new PlainLabel(quantityText(base), body), r, c++);
        if (!pending) {
            grid->addWidget(
                new PlainLabel(
                    line.quantityToReturned() ? quantityText(returned) : QStringLiteral("-"), body),
                r, c++);
            grid->addWidget(new PlainLabel(quantityText(rest), body), r, c++);
        }
        auto* status = new PlainLabel(deliveryStatusLabel(line.state()), body);
        QFont bold = status->font();
        bold.setBold(true);
        status->setFont(bold);
        QPalette palette = status->palette();
        palette.setColor(QPalette::WindowText, deliveryStatusColor(line.state()));
        status->setPalette(palette);
        grid->addWidget(status, r, c++);
        auto* field = new QLineEdit(body);
        // Grid row 0 holds the headers, so the first line, at r = 1, gets the name cancel_qty_0.
        field->setObjectName(QStringLiteral("cancel_qty_%1").arg(r - 1));
        field->setPlaceholderText(translate(QStringLiteral("dlv.qty_example")));
        field->setAccessibleName(translate(QStringLiteral("dlv.cancel_qty")));
        // With everything returned or the line canceled there is nothing to cancel. The disabled
        // field stays empty, and the confirm handler skips empty fields.
        field->setEnabled(returned != base && line.state() != DeliveryStatus::canceled);
        grid->addWidget(field, r, c++);
        // The limit leaves out the canceled case handled for the display above, which has no
        // effect because that line's field cannot be filled in.
        rows.append({line.id().value_or(0), base - returned, field});
        ++r;
    }
    dialog->setContent(body);
    dialog->addButton({.objectName = QStringLiteral("lines_cancel"),
                       .label = trText(QStringLiteral("common.cancel")),
                       .isCancel = true});
    // Filled by the confirm handler and read once the dialog has closed. Like rows, it is captured
    // by reference and lives in the coroutine.
    QHash<qint64, Decimal> quantities;
    dialog->addButton(
        {.objectName = QStringLiteral("lines_confirm"),
         .label = trText(QStringLiteral("common.confirm")),
         .kind = DialogButton::Kind::filled,
         .onPressed =
             [&rows, &quantities](AppDialog& d) {
                 bool error = false;
                 QHash<qint64, Decimal> asked;
                 for (const Row& row : rows) {
                     const QString text = row.field->text().trimmed();
                     if (text.isEmpty()) continue;
                     const std::optional<Decimal> value = parseQuantity(text);
                     // With 7 left, 7 is accepted while 0 and 8 are errors, as is text that does
                     // not parse. The loop goes on after an error, but a single one rejects the
                     // whole entry.
                     if (!value || *value <= Decimal() || *value > row.rest) {
                         error = true;
                         continue;
                     }
                     asked.insert(row.lineId, *value);
                 }
                 // Both refusals return without finishing the dialog, so it stays open with the
                 // typed values for the user to correct.
                 if (error) {
                     UIHelper::showWarningSnackBar(translate(QStringLiteral("dlv.fix_errors")));
                     return;
                 }
                 if (asked.isEmpty()) {
                     UIHelper::showWarningSnackBar(translate(QStringLiteral("dlv.no_qty")));
                     return;
                 }
                 // Copied only after all checks, so a refused attempt leaves nothing behind.
                 quantities = asked;
                 d.finish(QDialog::Accepted);
             },
         .isDefault = true});
    dialog->open();
    const int result = co_await closed(dialog);
    if (!self || result != QDialog::Accepted || !delivery.deliveryId()) co_return;
    // capture() turns a failure into a value, so the page is fetched again in either case and the
    // error is reported afterwards.
    const Outcome<void> done = co_await capture(
        _provider.cancelDeliveryLinesWithQuantities(*delivery.deliveryId(), quantities));
    if (!self) co_return;
    co_await _provider.fetchDelivery(before.deliveryListIndex, before.deliveryListpageSize, _type);
    if (!self) co_return;
    if (!done.ok()) {
        UIHelper::showErrorSnackBar(UIHelper::failureText(done.failure()));
        co_return;
    }
    UIHelper::showSuccessSnackBar(translate(QStringLiteral("dlv.lines_updated")));
}

// Cancels the ticked deliveries after one question for all of them. Answering no leaves the
// selection as it was.
QCoro::Task<void> DeliveryListPage::cancelSelected() {
    // Read before the dialog opens, and used just to refuse an empty selection and to word the
    // question.
    const int count = int(_provider.state().deliverySelectedList.size());
    if (count == 0) {
        UIHelper::showWarningSnackBar(translate(QStringLiteral("dlv.none_selected")));
        co_return;
    }
    auto* dialog = new AppDialog(this, trText(QStringLiteral("dlv.cancel_many_title")));
    dialog->setObjectName(QStringLiteral("delivery_cancel_many_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Cancelling a delivery not yet shipped leaves the order's reservation as it is.
    dialog->setContent(wrapped(translate(QStringLiteral("dlv.cancel_many_body_kept"),
                                         {{QStringLiteral("count"), QString::number(count)}}),
                               dialog));
    dialog->addButton({.objectName = QStringLiteral("cancel_many_no"),
                       .label = trText(QStringLiteral("common.no")),
                       .isCancel = true});
    dialog->addButton({.objectName = QStringLiteral("cancel_many_yes"),
                       .label = trText(QStringLiteral("dlv.yes_cancel")),
                       .kind = DialogButton::Kind::filled,
                       .colour = [] { return AppColors::danger(); },
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
                       .isDefault = true});
    QPointer<DeliveryListPage> self(this);
    dialog->open();
    const int result = co_await closed(dialog);
    if (!self || result != QDialog::Accepted) co_return;
    // The provider works on its selection as it stands now and returns how many it cancelled. The
    // message quotes that number, so if 5 were asked for and 3 cancelled, it says 3.
    const int cancelled = co_await _provider.cancelSelected();
    if (!self) co_return;
    UIHelper::showSuccessSnackBar(
        translate(QStringLiteral("dlv.cancelled_count"),
                  {{QStringLiteral("count"), QString::number(cancelled)}}));
}

}  // namespace kordavel
