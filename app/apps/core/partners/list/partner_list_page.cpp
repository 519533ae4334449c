/*
 * Shows partners as a paged list with tick boxes and lets the user add, edit or delete them. The
 * holder reads pages through the provider and keeps two copies of the data in step: provider
 * changes reach the table model in follow(), and ticks in the model reach the provider's state in
 * mirrorSelection(). The page puts headers, a status line and a layout chosen by device size over
 * that holder. A row's button travels as the holder's rowAction signal to the page, which starts
 * the matching coroutine. Those coroutines check the user's right first and test that the page
 * still exists before using it after a wait. The page refers to holder and provider without owning
 * them, so both must outlive it.
 */
#include "apps/core/partners/list/partner_list_page.h"

#include "apps/core/partners/customer/customer_form.h"
#include "apps/core/partners/state/partner_provider.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/list/list_page.h"
#include "core/components/list_page_header/list_page_header.h"
#include "core/components/responsive/device_size.h"
#include "core/components/screen/confirmation.h"
#include "core/components/screen/status_bar.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/localization/localization.h"
#include "core/services/permissions/permission_service.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

using Column = ListColumn<PartnerModel>;
// The one right that adding, editing and deleting all depend on; allowed() asks for it.
const QString kManage = QStringLiteral("manage_partners");

// The partner's picture in a 40 by 40 circle, none when it has none or it cannot be read.
QVariant roundPicture(const PartnerModel& p) {
    // An invalid QVariant means no decoration for the cell, so a missing, empty or undecodable
    // picture leaves just the name.
    if (!p.logo() || p.logo()->isEmpty()) return {};
    QPixmap source;
    if (!source.loadFromData(*p.logo())) return {};
    const int size = 40;
    QPixmap round(size, size);
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(0, 0, size, size);
    painter.setClipPath(clip);
    // Expanding fills the circle without distortion and lets the longer side run over: a 200 by
    // 100 picture becomes 80 by 40, and drawn from 0,0 its left 40 pixels show.
    painter.drawPixmap(
        0, 0, source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    return round;
}

// Starts from the application's default font, so only the weight is set here.
QVariant bold() {
    QFont font;
    font.setBold(true);
    return font;
}

// A text column in bold; a single blank when the item has nothing.
Column boldText(FieldDefinition definition, std::function<QString(const PartnerModel&)> read) {
    Column column;
    column.definition = std::move(definition);
    // The reader is moved into the closure because the column outlives this call and runs it again
    // for each cell it has to show.
    column.value = [read = std::move(read)](const PartnerModel& p, int role) -> QVariant {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            const QString text = read(p);
            return text.isEmpty() ? QStringLiteral(" ") : text;
        }
        if (role == Qt::FontRole) return bold();
        return {};
    };
    return column;
}

// Runs while the holder's base class is still being built, so the pointer may be stored in the
// closures here but not used. It is first followed when a row's button is pressed.
QList<Column> columnsFor(PartnerListHolder* holder) {
    Column name;
    name.definition = FieldDefinition{.field = QStringLiteral("firstlastName"),
                                      .label = QStringLiteral("col.name"),
                                      .flex = 1,
                                      .searchable = true,
                                      .sortable = true,
                                      .cardRole = CardRole::title,
                                      // Beside a long address the name keeps its room: the
                                      // address is what gets cut.
                                      .minWidth = 260};
    name.value = [](const PartnerModel& p, int role) -> QVariant {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return p.displayName();
        if (role == Qt::DecorationRole) return roundPicture(p);
        if (role == Qt::FontRole) return bold();
        return {};
    };
    Column action;
    action.definition = FieldDefinition{
        .field = QStringLiteral("action"), .label = QStringLiteral("col.action"), .flex = 1};
    // Turns an id into a handler that emits rowAction with it. The ids "delete" and "edit" must
    // stay equal to the strings the page's constructor compares, or the button does nothing.
    auto emitting = [holder](const char* id) {
        const QString action = QString::fromLatin1(id);
        return [holder, action](const PartnerModel& p) { emit holder->rowAction(action, p); };
    };
    action.actions = {
        {{QStringLiteral("delete"), QStringLiteral("common.delete"), QStringLiteral("edit-delete")},
         emitting("delete")},
        {{QStringLiteral("edit"), QStringLiteral("partner.edit"), QStringLiteral("document-edit")},
         emitting("edit")},
    };
    return {name,
            Column::text(FieldDefinition{.field = QStringLiteral("phone"),
                                         .label = QStringLiteral("col.phone"),
                                         .flex = 1,
                                         .cardRole = CardRole::subtitle},
                         [](const PartnerModel& p) {
                             // "0555 12 34 56" read in its groups' order in Arabic too.
                             const QString phone = p.phoneNumber().value_or(QString());
                             // An empty number is returned as it is; only real text is isolated.
                             return phone.isEmpty() ? phone
                                                    : Localization::instance().isolated(phone);
                         }),
            boldText(FieldDefinition{.field = QStringLiteral("address"),
                                     .label = QStringLiteral("col.address"),
                                     .flex = 4,
                                     .searchable = true,
                                     .sortable = true,
                                     .cardRole = CardRole::subtitle},
                     [](const PartnerModel& p) {
                         // Isolated in Arabic: "12 rue Didouche Mourad" keeps its own order.
                         return p.defaultAddress() ? Localization::instance().isolated(
                                                         p.defaultAddress()->toFormattedString())
                                                   : QString();
                     }),
            boldText(FieldDefinition{.field = QStringLiteral("rc"),
                                     .label = QStringLiteral("col.rc"),
                                     .flex = 2,
                                     .searchable = true,
                                     .cardRole = CardRole::hidden},
                     [](const PartnerModel& p) { return p.rc().value_or(QString()); }),
            action};
}

// The one danger body, with the key's text under the name the tests know.
Confirmation deleteQuestion(const QString& key) {
    // Shared by the single and the bulk deletion, which differ only in the text key they pass.
    return {.message = trText(key),
            .danger = true,
            .messageName = QStringLiteral("partner_delete_text")};
}

}  // namespace

// Gives one provider per owner: the first call creates it as the owner's child, later calls find
// that child and leave their services argument unused. Only direct children count, so a provider
// deeper in the tree is not picked up by mistake.
PartnerProvider& partnerProvider(QObject& owner, ScreenServices& services) {
    if (auto* existing = owner.findChild<PartnerProvider*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    auto* provider =
        new PartnerProvider(services.partners, services.resources, services.bus, &owner);
    // The first read starts at once and is not waited for, so the caller gets a provider whose
    // list may still be empty.
    startDetached(
        provider, [provider] { return provider->fetchPertners(); }, QStringLiteral("Partner list"));
    return *provider;
}

PartnerListHolder::PartnerListHolder(PartnerProvider& provider, std::optional<PartnerType> type,
                                     QObject* parent)
    : PagedListHolder<PartnerModel>(
          columnsFor(this), [](const PartnerModel& p) { return p.id().value_or(0); },
          {.pageSize = 10, .pageSizeOptions = {10, 25, 50}, .multiselect = true},
          [&provider, type](ListQuery query) -> QCoro::Task<Pagination<PartnerModel>> {
              // The provider may go while the read runs (the router closing down).
              QPointer<PartnerProvider> held(&provider);
              // The captures are used up to this call; after the wait only held and query are
              // read, which live in the coroutine's own frame.
              co_await provider.fetchPertners(query.pageIndex, query.pageSize, query.filters,
                                              query.sort, type);
              // With the provider gone its state cannot be read, so the answer is an empty page
              // with a total of 0 for the index and size that were asked for.
              if (!held) co_return Pagination<PartnerModel>({}, query.pageIndex, query.pageSize, 0);
              const PartnerState& s = held->state();
              co_return Pagination<PartnerModel>(s.partnerList, s.partnerListIndex,
                                                 s.partnerListpageSize, s.partnerListTotalCount);
          },
          QStringLiteral("Loading partners"), parent),
      _provider(provider),
      _type(type) {
    // The two connections form a circle, provider to model and model to provider; the conditions
    // in follow() keep it from running on.
    connect(&provider, &PartnerProvider::changed, this, &PartnerListHolder::follow);
    connect(&model(), &PagedTableModelBase::selectionChanged, this,
            &PartnerListHolder::mirrorSelection);
}

// Compares the lists' buffer addresses, not their rows: a list sharing the model's buffer is
// already on show and is skipped, while equal rows in another buffer are set again. Nothing is set
// before the list has made its first query, or while the provider shows another partner type.
void PartnerListHolder::follow() {
    const PartnerState& s = _provider.state();
    // The holder reloaded on its own (a data change, a deletion): show its page, when it is
    // this list's kind.
    if (_provider.shownType() == _type && lastQuery() &&
        s.partnerList.constData() != model().items().constData())
        model().setPage(s.partnerList, s.partnerListTotalCount);
    // Only an emptied selection flows back, for instance once the selected partners are deleted; a
    // merely different one is not copied to the model. Testing the model's keys too means an
    // already clear selection is not cleared again.
    if (s.partnerSelectedList.isEmpty() && !model().selectedKeys().isEmpty())
        model().clearSelection();
}

// Rebuilds the provider's selected partners from the model's keys, since the keys alone carry no
// partner data. With 3 and 7 in the state, keys 7 and 12, and rows 11 and 12 on show, the result
// is 7, then 12.
void PartnerListHolder::mirrorSelection() {
    const auto& keys = model().selectedKeys();
    QList<PartnerModel> next;
    QSet<qint64> kept;
    // Goes through the earlier selection first, because the model holds just the rows of the shown
    // page: a partner ticked on another page can only be taken from here. Order is kept, and the
    // kept set stops duplicates.
    for (const PartnerModel& p : _provider.state().partnerSelectedList) {
        const qint64 id = p.id().value_or(0);
        if (!keys.contains(id) || kept.contains(id)) continue;
        next.append(p);
        kept.insert(id);
    }
    // Adds the newly ticked rows of the shown page. A key found neither here nor in the earlier
    // selection has no partner to offer and is left out.
    for (const PartnerModel& p : model().items()) {
        const qint64 id = p.id().value_or(0);
        if (keys.contains(id) && !kept.contains(id)) {
            next.append(p);
            kept.insert(id);
        }
    }
    _provider.setPartnerSelectedList(next);
}

PartnerListPage::PartnerListPage(PartnerListHolder& holder, PartnerProvider& provider,
                                 ScreenServices& services, PageNavigation navigation,
                                 QWidget* parent)
    : QWidget(parent),
      _holder(holder),
      _provider(provider),
      _services(services),
      _navigation(std::move(navigation)) {
    setObjectName(QStringLiteral("partner_list_page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(4);

    // Both headers share this action. The right is asked first, so a refusal is reported even when
    // no navigation callback is set.
    ListAction primary{QStringLiteral("partner.add"), AppIcon::add, [this] {
                           if (allowed() && _navigation.goNamed)
                               _navigation.goNamed(QStringLiteral("addpartner"));
                       }};
    // The last function reads the provider's state each time it is called, so the answer follows
    // the current selection instead of the one at construction.
    QList<ListAction> more{{QStringLiteral("partner.delete_selected"), AppIcon::remove,
                            [this] { run(deleteSelected()); }, true,
                            [this] { return !_provider.state().partnerSelectedList.isEmpty(); }}};
    auto* wide =
        new ListPageHeader(listPageTitle(QStringLiteral("nav.partners")), primary, more, {}, this);
    _phoneHeader = new ListPageHeaderMobile(listPageTitle(QStringLiteral("nav.partners")), primary,
                                            more, this);
    _wideHeader = wide;
    // Whether "delete selected" is available depends on the provider's selection, so the header
    // has to look again after each change.
    connect(&_provider, &PartnerProvider::changed, wide, &ListPageHeader::refreshAvailable);
    column->addWidget(_wideHeader);
    column->addWidget(_phoneHeader);
    // Settles which header shows before the first resize event; otherwise both would start out
    // visible.
    placeHeader();

    // A list shows its own loading rows: the line says only what failed.
    column->addWidget(
        StatusBar::boundTo(holder, QStringLiteral("partner_list"), this, {.showBusy = false}));

    // Makes a builder for one layout. The layouts all draw the same holder.list(), so the loaded
    // page and the selection belong to the holder and not to the widget that is swapped.
    auto variant = [&holder](ListLayout layout) {
        return [&holder, layout](DeviceSize) -> QWidget* {
            return new ListPage(holder.list(), layout);
        };
    };
    // The stretch of 1 gives the list the height that headers and status line leave over.
    column->addWidget(
        new ResponsiveLayoutBuilder(variant(ListLayout::cards), variant(ListLayout::cardColumns),
                                    variant(ListLayout::table), this),
        1);
    connect(&holder, &PartnerListHolder::rowAction, this,
            [this](const QString& action, const PartnerModel& p) {
                // The partner arrives by reference but the coroutines take it by value, so their
                // frame has its own copy after the signal has returned.
                if (action == QLatin1String("delete")) run(deletePartner(p));
                if (action == QLatin1String("edit")) run(editPartner(p));
            });
}

void PartnerListPage::run(QCoro::Task<void> task) {
    startDetached(this, std::move(task), QStringLiteral("Partner list"));
}

bool PartnerListPage::allowed() {
    // Asked when the action runs: the button was drawn for a user who may have lost the right.
    if (_services.permissions.hasPermission(kManage)) return true;
    // The message is shown here, so callers simply stop on false and add none of their own.
    SnackBarWidget::show(this, translate(QStringLiteral("partner.no_permission")),
                         SnackBarType::error);
    return false;
}

// Measures the window, not this widget, so a page squeezed by its neighbours does not switch to
// the phone header. Exactly one header is made visible.
void PartnerListPage::placeHeader() {
    const bool phone = deviceSizeForWidth(window()->width()) == DeviceSize::mobile;
    _wideHeader->setVisible(!phone);
    _phoneHeader->setVisible(phone);
}

void PartnerListPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeHeader();
}

// Returning early leaves the event accepted, as Qt delivers it; QWidget's own handler would ignore
// it and pass the key on to the parent.
void PartnerListPage::keyPressEvent(QKeyEvent* event) {
    // The system's back gesture does not leave the list.
    if (event->key() == Qt::Key_Back) return;
    QWidget::keyPressEvent(event);
}

QCoro::Task<void> PartnerListPage::deletePartner(PartnerModel partner) {
    if (!allowed()) co_return;
    // Taken before the first wait, since the page can be destroyed during any of them.
    QPointer<PartnerListPage> self(this);
    const qint64 id = partner.id().value_or(0);
    // A local reference to the provider lets the action below work without going through the page.
    PartnerProvider& provider = _provider;
    const bool free = co_await provider.canDeletePartner(id);
    if (!self) co_return;
    // A partner that may not be deleted ends here with an error, and the confirmation is never
    // asked.
    if (!free) {
        UIHelper::showErrorDialog(
            {DialogButton{.objectName = QStringLiteral("partner_cannot_delete_cancel"),
                          .label = trText(QStringLiteral("common.cancel")),
                          .isDefault = true,
                          .isCancel = true}},
            this, translate(QStringLiteral("partner.cannot_delete")));
        co_return;
    }
    // Captures the provider and the id but not the page. As a named local, the closure stays in
    // this frame until the confirmation has finished.
    std::function<QCoro::Task<void>()> action = [&provider, id]() -> QCoro::Task<void> {
        co_await provider.deletePartner(id);
    };
    QCoro::Task<bool> asked = confirmAndRun(
        this, deleteQuestion(QStringLiteral("Are_you_sure_you_want_to_delete_this_partner?")),
        action);
    (void)co_await std::move(asked);
}

QCoro::Task<void> PartnerListPage::deleteSelected() {
    if (!allowed()) co_return;
    // Checked again here because the selection may have emptied since the button was drawn.
    if (_provider.state().partnerSelectedList.isEmpty()) co_return;
    QPointer<PartnerListPage> self(this);
    PartnerProvider& provider = _provider;
    const bool all = co_await provider.canDeleteSelectedPartners();
    if (!self) co_return;
    // Unlike the single deletion, linked partners do not stop this one: the question changes its
    // text, and confirming runs the same deletion in both cases.
    const QString key =
        all ? QStringLiteral("Are_you_sure_you_want_to_delete_all_selected_partners?")
            : QStringLiteral("partner.some_linked");
    // No ids are handed over; which partners go is left to the provider and its own selection.
    std::function<QCoro::Task<void>()> action = [&provider]() -> QCoro::Task<void> {
        co_await provider.deleteSelectedPartners();
    };
    QCoro::Task<bool> asked = confirmAndRun(this, deleteQuestion(key), action);
    (void)co_await std::move(asked);
}

QCoro::Task<void> PartnerListPage::editPartner(PartnerModel partner) {
    if (!allowed()) co_return;
    QPointer<PartnerListPage> self(this);
    CustomerFormDialog::Options options;
    options.partner = std::move(partner);
    // An empty result means nothing was saved, and the list is then left as it is. The holder is
    // reached through the page, so the page must still exist for the reload.
    const std::optional<PartnerModel> saved =
        co_await CustomerFormDialog::show(this, _services, std::move(options));
    // The list reads its own page again, with its page size, search and sort.
    if (saved && self) _holder.reload();
}

}  // namespace kordavel
