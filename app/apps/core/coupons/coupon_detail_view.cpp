/*
 * Shows one coupon in a page that is rebuilt from a single loaded value. The holder runs
 * loadDetail, and when a load ends its change signal leads to render, which sets the action bar
 * and fills the body again with the settings card, the figures, the status filter and the cards of
 * the uses. The three actions are coroutines started from button clicks; they check the coupon and
 * the permission first, and after a wait they touch the view only if it still exists. A completed
 * switch or edit loads again instead of changing the shown value in place, while a delete leaves
 * through the navigation. Theme and language changes also go through render, so what must outlast
 * a redraw, such as the chosen filter, has to be a member.
 */
#include "apps/core/coupons/coupon_detail_view.h"

#include "apps/core/coupons/coupon_display.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/tinted_badge.h"
#include "core/components/data_change/data_change_listener.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/design_system/design_system.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/errors/error_text.h"
#include "core/components/responsive/flow_layout.h"
#include "core/components/screen/confirmation.h"
#include "core/components/screen/status_bar.h"
#include "core/components/shell_icons/shell_icons.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/components/theme/tone.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/enums/enum_support.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"
#include "core/services/management/coupon/coupon_service.h"
#include "core/services/permissions/permission_service.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// The permission that both render (to show the buttons) and allowed (to run an action) ask for;
// the two must agree.
const QString kManage = QStringLiteral("manage_coupons");

// Reads the three parts one after the other, so an exception from one of them ends the load
// without a partial result. The service is held by reference across the waits and must outlive the
// coroutine.
QCoro::Task<CouponDetail> loadDetail(CouponService& service, qint64 id) {
    CouponDetail loaded;
    loaded.coupon = co_await service.get(id);
    loaded.redemptions = co_await service.redemptions(id);
    const QList<ProductCatalogData> catalogs = co_await service.catalogs();
    // A catalogue without a name is stored as its number, so id 7 becomes "#7" and the scope line
    // still has something to show.
    for (const ProductCatalogData& c : catalogs)
        loaded.catalogNames.insert(c.id, c.name ? *c.name : QStringLiteral("#%1").arg(c.id));
    co_return loaded;
}

// Empties a layout, nested layouts included. Deleting a layout does not delete the widgets it
// arranges, so an inner layout is emptied before its item is deleted; otherwise its widgets would
// stay on the page.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater only takes effect back in the event loop, so the widget is hidden now to
            // keep it from showing beside its replacement. Deleting at once would break the filter
            // chips: a click on one runs render, which clears the chip while its own signal is
            // still being handled.
            w->hide();
            w->deleteLater();
        }
        if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

QLabel* grey(const QString& text, QWidget* parent, double size = 12) {
    auto* label = new PlainLabel(text, parent);
    label->setWordWrap(true);
    setTone(label, Tone::muted);
    AppFonts::apply(label, size);
    return label;
}

QFrame* cardFrame(QWidget* parent, const QString& name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setProperty("variant", QStringLiteral("card"));
    return frame;
}

}  // namespace

// Builds the line from left to right, with a substitute for an unreadable time or status, so an
// incomplete entry still gives a line.
QString couponHistoryLine(const QJsonObject& entry, CouponRedemptionStatus fallback) {
    QString time = QStringLiteral("—");
    const QString at = entry.value(QStringLiteral("at")).toString();
    if (!at.isEmpty()) {
        // The marketplace writes UTC without a zone; a text with its own zone does not read.
        const QDateTime utc = QDateTime::fromString(at + u'Z', Qt::ISODateWithMs);
        // Tells the dashes of the date from that of an offset by position. In
        // "2024-05-01T10:00:00" the last dash is at index 7 and the text is accepted; in
        // "2024-05-01T10:00:00-03:00" it is at index 19, so the time stays "—". A "Z" or "+" in
        // the original text is refused too, because a zone was already added for parsing.
        if (utc.isValid() && utc.timeSpec() == Qt::UTC && !at.contains(u'Z') &&
            !at.contains(u'+') && at.lastIndexOf(u'-') < 8)
            time = display::dateTime(utc);
    }
    // A missing or non-text status reads as an empty string; when no status has that name, the
    // fallback is used.
    const std::optional<CouponRedemptionStatus> named =
        enumFromName<CouponRedemptionStatus>(entry.value(QStringLiteral("status")).toString());
    QString line = time + QStringLiteral(" · ") + couponStatusLabel(named.value_or(fallback));
    const QString reason = entry.value(QStringLiteral("reason")).toString();
    // The reason is a code that completes a translation key: "expired" would look up
    // "coupon.reason.expired". Without a reason the brackets are left out as well.
    if (!reason.isEmpty())
        line += QStringLiteral(" (") + translate(QStringLiteral("coupon.reason.") + reason) + u')';
    return line;
}

// The order matters: the bar's widgets, the body layout and the holder must exist before the first
// render, which uses them all. That render also gives the buttons their texts, as they are created
// without any, so the bar is labelled before the first answer arrives.
CouponDetailView::CouponDetailView(CouponScreens screens, CouponNavigation navigation,
                                   qint64 couponId, QWidget* parent)
    : QWidget(parent), _screens(screens), _navigation(std::move(navigation)), _id(couponId) {
    setObjectName(QStringLiteral("coupon_detail_view"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 12, 16, 8);
    _back = new QPushButton(QStringLiteral("←"), this);
    _back->setObjectName(QStringLiteral("coupon_detail_back"));
    _back->setProperty("variant", QStringLiteral("text"));
    // The callback may be unset, and calling an empty std::function throws.
    connect(_back, &QPushButton::clicked, this, [this] {
        if (_navigation.back) _navigation.back();
    });
    _title = new PlainLabel(this);
    _title->setObjectName(QStringLiteral("coupon_detail_title"));
    AppFonts::apply(_title, 20, QFont::Bold);
    _toggle = new QPushButton(this);
    _toggle->setObjectName(QStringLiteral("coupon_toggle"));
    _toggle->setProperty("variant", QStringLiteral("text"));
    _edit = new QPushButton(this);
    _edit->setObjectName(QStringLiteral("coupon_edit"));
    _edit->setProperty("variant", QStringLiteral("text"));
    _delete = new QPushButton(this);
    _delete->setObjectName(QStringLiteral("coupon_delete"));
    _delete->setProperty("variant", QStringLiteral("text"));
    // A click handler cannot wait for a coroutine, so the three actions are started detached, each
    // with a text that describes it.
    connect(_toggle, &QPushButton::clicked, this,
            [this] { startDetached(this, toggle(), QStringLiteral("Switching a coupon")); });
    connect(_edit, &QPushButton::clicked, this,
            [this] { startDetached(this, edit(), QStringLiteral("Editing a coupon")); });
    connect(_delete, &QPushButton::clicked, this,
            [this] { startDetached(this, remove(), QStringLiteral("Deleting a coupon")); });
    bar->addWidget(_back);
    bar->addWidget(_title, 1);
    bar->addWidget(_toggle);
    bar->addWidget(_edit);
    bar->addWidget(_delete);
    outer->addLayout(bar);
    // The loader takes the service's address and a copy of the id, not the view. It is a plain
    // lambda that only calls loadDetail, whose parameters live in its own coroutine frame, so the
    // running load does not depend on the lambda's captures. The status bar is bound to this
    // holder and so has to be created after it.
    _holder = new RecordHolder<CouponDetail>(
        [service = &screens.services.coupons, couponId] { return loadDetail(*service, couponId); },
        QStringLiteral("Loading a coupon"), this);
    auto* status = StatusBar::boundTo(*_holder, QStringLiteral("coupon_detail"), this);
    status->setContentsMargins(16, 0, 16, 0);
    outer->addWidget(status);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto* body = new QWidget;
    _body = new QVBoxLayout(body);
    _body->setContentsMargins(16, 4, 16, 16);
    _body->setSpacing(14);
    scroll->setWidget(body);
    _holder->watch(screens.services.bus, screens.services.database,
                   {.keys = {QStringLiteral("coupon"), QStringLiteral("coupon_redemption"),
                             QStringLiteral("order")}});
    // A reload keeps what was shown until it ends.
    connect(_holder, &LoadingHolder::changed, this, [this] {
        if (!_holder->loadState().loading) render();
    });
    // Some icons are painted with the colours of the moment, such as the toggle's icon and the
    // badges of the uses, so a theme change needs a full render.
    followThemeMode(this, [this] { render(); });
    render();
    load();
}

void CouponDetailView::load() {
    _holder->load();
}

// True only while there is neither a value nor an error. With a value held it is false even during
// a reload, so render keeps drawing the page and not the empty waiting state.
bool CouponDetailView::loading() const {
    return !_holder->hasValue() && _holder->loadState().error.isEmpty();
}

// The shared empty detail lets callers take a reference before anything is loaded. Otherwise the
// reference points into the holder's value, so an action that waits copies what it needs first, as
// toggle does with the state and edit with the coupon.
const CouponDetail& CouponDetailView::detail() const {
    static const CouponDetail none;
    return _holder->hasValue() ? *_holder->value() : none;
}

const std::optional<CouponModel>& CouponDetailView::coupon() const {
    return detail().coupon;
}

// Asked again when the action runs, although render hides the buttons: the permission may have
// changed since the last render, and the actions are public and can be called without a button. A
// refusal tells the user why nothing happens.
bool CouponDetailView::allowed() {
    if (_screens.services.permissions.hasPermission(kManage)) return true;
    SnackBarWidget::show(this, translate(QStringLiteral("coupon.no_permission")),
                         SnackBarType::error);
    return false;
}

// The new state is worked out before the wait, from the coupon the user was looking at. The view
// can be destroyed while the service works, hence the guarded pointer before load.
QCoro::Task<void> CouponDetailView::toggle() {
    if (!coupon() || !allowed()) co_return;
    QPointer<CouponDetailView> self(this);
    CouponService& coupons = _screens.services.coupons;
    const bool active = !coupon()->coupon().active;
    // The returned number is not used: the page loads again whatever it is, and so shows what is
    // stored.
    const qint64 changed = co_await coupons.setActive(_id, active);
    Q_UNUSED(changed);
    if (self) load();
}

QCoro::Task<void> CouponDetailView::edit() {
    if (!coupon() || !allowed()) co_return;
    QPointer<CouponDetailView> self(this);
    // A copy, because the form can stay open while a reload replaces the holder's value.
    const std::optional<CouponModel> shown = coupon();
    const std::optional<qint64> saved = co_await showCouponForm(this, _screens, shown);
    if (saved && self) load();
}

// Waits twice, for the answer and for the deletion, and the view may be gone after either, so each
// wait is followed by a check of the guarded pointer.
QCoro::Task<void> CouponDetailView::remove() {
    if (!coupon() || !allowed()) co_return;
    QPointer<CouponDetailView> self(this);
    // "coupon_deleteDialog", "coupon_deleteMessage", "coupon_deleteOk", "coupon_deleteCancel".
    const Confirmation question{.name = QStringLiteral("coupon_delete"),
                                .title = trText(QStringLiteral("coupon.delete_title")),
                                .message = trText(QStringLiteral("coupon.delete_confirm")),
                                .confirmLabel = trText(QStringLiteral("common.delete")),
                                .danger = true};
    const bool confirmed = co_await confirm(this, question);
    // This check must stay ahead of the next lines, which read _screens and _id from the view.
    if (!confirmed || !self) co_return;
    CouponService& coupons = _screens.services.coupons;
    const bool deleted = co_await coupons.deleteCoupon(_id);
    if (!self) co_return;
    // After a deletion there is nothing left to show, so the page is left without a reload. A
    // false result keeps the page open and explains it; this can happen even though render hides
    // the button for used coupons, since a use may arrive after the last render.
    if (deleted) {
        if (_navigation.back) _navigation.back();
        co_return;
    }
    SnackBarWidget::show(this, translate(QStringLiteral("coupon.delete_used")),
                         SnackBarType::error);
}

// The texts are translated when they are set, so a new language needs them all set again.
void CouponDetailView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) render();
    QWidget::changeEvent(event);
}

// Updates the bar's widgets in place but builds the body anew each time. State kept only in body
// widgets is lost by this: an opened use is closed again after a reload or a filter click.
void CouponDetailView::render() {
    const bool manage = _screens.services.permissions.hasPermission(kManage);
    _back->setAccessibleName(translate(QStringLiteral("common.back")));
    _back->setToolTip(_back->accessibleName());
    if (!coupon())
        _title->setText(translate(QStringLiteral("coupon.title")));
    else
        _title->setText(coupon()->coupon().code ? *coupon()->coupon().code
                                                : translate(QStringLiteral("coupon.automatic")));
    const bool actions = coupon().has_value() && manage;
    _toggle->setVisible(actions);
    _edit->setVisible(actions);
    // Offered only when the three counters are zero and the list of uses is empty, so one pending
    // use is enough to hide it. The test of actions comes first because it guarantees that there
    // is a coupon to read.
    _delete->setVisible(actions && coupon()->pending() == 0 && coupon()->redeemed() == 0 &&
                        coupon()->reversed() == 0 && detail().redemptions.isEmpty());
    // The button names what a click will do, not the present state: an active coupon shows
    // "deactivate" with the pause icon.
    if (coupon()) {
        const bool active = coupon()->coupon().active;
        _toggle->setText(translate(active ? QStringLiteral("coupon.deactivate")
                                          : QStringLiteral("coupon.activate")));
        _toggle->setIcon(appIcon(active ? AppIcon::pause : AppIcon::play,
                                 _toggle->palette().color(QPalette::ButtonText), 16));
        _toggle->setAccessibleName(_toggle->text());
    }
    _edit->setText(translate(QStringLiteral("common.edit")));
    _edit->setToolTip(_edit->text());
    _edit->setAccessibleName(_edit->text());
    _delete->setText(translate(QStringLiteral("common.delete")));
    _delete->setToolTip(_delete->text());
    _delete->setAccessibleName(_delete->text());

    // Done before the early returns below, so a coupon that has disappeared does not leave its old
    // cards on the page.
    clearLayout(_body);
    QWidget* body = _body->parentWidget();
    // The status line above says that it is loading, or what failed.
    if (loading()) {
        _body->addStretch(1);
        return;
    }
    // Two cases end here: a finished load that found no coupon says so, while a failed load adds
    // no text.
    if (!coupon()) {
        if (_holder->hasValue()) {
            auto* none = new PlainLabel(translate(QStringLiteral("coupon.not_found")), body);
            none->setObjectName(QStringLiteral("coupon_not_found"));
            none->setAlignment(Qt::AlignCenter);
            _body->addWidget(none, 1);
        }
        _body->addStretch(1);
        return;
    }
    // Read once and passed on, so the state chip and the usage bar are worked out for the same
    // instant.
    const QDateTime now = _screens.services.seams.clock.now().toLocalTime();
    // Needs this-> because the local name hides the method. The reference stays valid as nothing
    // in render waits or loads.
    const CouponModel& coupon = *this->coupon();
    _body->addWidget(settingsCard(coupon, now));

    auto* figures = new QWidget(body);
    auto* flow = new FlowLayout(figures, 12, 12);
    const auto figure = [&](const char* key, QString value, ShellIcon icon, ColourRole colour) {
        flow->addWidget(new CouponFigure(trText(QString::fromLatin1(key)), std::move(value),
                                         shellIcon(icon, AppColors::black(), 24), std::move(colour),
                                         figures));
    };
    // None means no limit and shows "∞"; a limit that is used up shows "0".
    const std::optional<qint64> remaining = coupon.remaining();
    const bool near = coupon.nearLimit();
    figure("coupon.fig_redemptions", QString::number(coupon.redeemed()), ShellIcon::check,
           [] { return AppColors::success(); });
    figure("coupon.fig_remaining", remaining ? QString::number(*remaining) : QStringLiteral("∞"),
           ShellIcon::info, near ? ColourRole([] { return AppColors::warning(); }) : ColourRole());
    figure("coupon.fig_discount", couponMoney(coupon.discountGranted()), ShellIcon::payments, {});
    figure("coupon.fig_buyers", QString::number(coupon.buyers()), ShellIcon::people, {});
    figure("coupon.fig_pending", QString::number(coupon.pending()), ShellIcon::refresh,
           [] { return AppColors::warning(); });
    figure("coupon.fig_reversed", QString::number(coupon.reversed()), ShellIcon::receipt,
           [] { return AppColors::danger(); });
    _body->addWidget(figures);

    auto* heading = new QWidget(body);
    auto* headingFlow = new FlowLayout(heading, 8, 8);
    auto* title = new PlainLabel(translate(QStringLiteral("coupon.redemptions")), heading);
    AppFonts::apply(title, 15, QFont::Bold);
    headingFlow->addWidget(title);
    // Captures by reference, so it may only be called within this render. The click handler
    // outlives it and therefore takes copies of the view pointer and the status.
    const auto chip = [&](const QString& name, const QString& text, bool selected,
                          std::optional<CouponRedemptionStatus> status) {
        auto* button = new QPushButton(text, heading);
        button->setObjectName(name);
        button->setProperty("variant", QStringLiteral("chip"));
        button->setCheckable(true);
        button->setChecked(selected);
        button->setProperty("selected", selected);
        button->setAccessibleName(text);
        // Clicking the selected chip would uncheck it, but render replaces the row and sets the
        // checks from _filter, so exactly the current choice stays marked.
        connect(button, &QPushButton::clicked, this, [this, status] {
            _filter = status;
            render();
        });
        headingFlow->addWidget(button);
    };
    chip(QStringLiteral("coupon_status_all"), translate(QStringLiteral("coupon.filter_all")),
         !_filter, std::nullopt);
    // An empty filter equals no status, so with "all" chosen none of these chips is selected.
    for (CouponRedemptionStatus status : enumValues<CouponRedemptionStatus>())
        chip(QStringLiteral("coupon_status_") + enumName(status), couponStatusLabel(status),
             _filter == status, status);
    _body->addWidget(heading);

    // The filter narrows only the cards; the figures above keep counting all uses. Counting the
    // cards shown covers both a coupon without uses and a filter that matches none.
    int shown = 0;
    for (const CouponRedemptionModel& use : detail().redemptions) {
        if (_filter && use.status() != *_filter) continue;
        _body->addWidget(redemptionCard(use));
        ++shown;
    }
    if (shown == 0) {
        auto* none = new PlainLabel(translate(QStringLiteral("coupon.no_redemptions")), body);
        none->setObjectName(QStringLiteral("coupon_no_redemptions"));
        none->setAlignment(Qt::AlignCenter);
        _body->addWidget(none);
    }
    _body->addStretch(1);
}

QWidget* CouponDetailView::settingsCard(const CouponModel& coupon, const QDateTime& now) {
    const CouponData& c = coupon.coupon();
    QFrame* card = cardFrame(_body->parentWidget(), QStringLiteral("coupon_settings"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* name = new ElidedLabel(c.name, card);
    name->setObjectName(QStringLiteral("coupon_detail_name"));
    AppFonts::apply(name, 18, QFont::Bold);
    top->addWidget(name, 1);
    // Chips get their colour as a function, not a fixed value; the state is captured by copy
    // because the chip outlives this method.
    const CouponState state = coupon.stateAt(now);
    auto* chip = new StatusChip(
        plainText(couponStateLabel(state)), [state] { return couponStateColour(state); }, card);
    chip->setObjectName(QStringLiteral("coupon_detail_state"));
    top->addWidget(chip);
    if (coupon.nearLimit())
        top->addWidget(new StatusChip(
            trText(QStringLiteral("coupon.near_limit")), [] { return AppColors::warning(); },
            card));
    column->addLayout(top);
    if (c.description && !c.description->isEmpty())
        column->addWidget(grey(*c.description, card, 13));
    auto* rule = new QFrame(card);
    rule->setFrameShape(QFrame::HLine);
    rule->setProperty("variant", QStringLiteral("rule"));
    column->addWidget(rule);
    QString scope = translate(QStringLiteral("coupon.scope_all"));
    // A limited coupon lists its catalogues by name. An id with no loaded catalogue appears as its
    // number, so ids 3 and 12 with only 3 known as "Drinks" give "Drinks, #12".
    if (!coupon.allProducts()) {
        QStringList names;
        for (qint64 id : c.productCatalogIDs.value_or(QList<qint64>()))
            names.append(detail().catalogNames.value(id, QStringLiteral("#%1").arg(id)));
        scope = names.join(QStringLiteral(", "));
    }
    // The keys serve twice, as the translation key of the label and as the source of the value's
    // object name, so a new row needs a key that starts with "coupon.".
    const QList<std::pair<QString, QString>> lines{
        {QStringLiteral("coupon.code"),
         c.code ? *c.code : translate(QStringLiteral("coupon.automatic"))},
        {QStringLiteral("coupon.percent"), couponPercent(c.percent)},
        {QStringLiteral("coupon.scope"), scope},
        {QStringLiteral("coupon.min_amount"),
         c.minAmount ? couponMoney(*c.minAmount) : QStringLiteral("—")},
        {QStringLiteral("coupon.usage_limit"), c.usageLimit
                                                   ? QString::number(*c.usageLimit)
                                                   : translate(QStringLiteral("coupon.unlimited"))},
        {QStringLiteral("coupon.validity"), couponValidity(coupon)},
        {QStringLiteral("coupon.allow_reuse"),
         translate(c.allowReuse ? QStringLiteral("common.yes") : QStringLiteral("common.no"))},
        {QStringLiteral("coupon.created_at"), couponDate(c.createdAt)},
    };
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    int row = 0;
    for (const auto& [key, value] : lines) {
        QLabel* label = grey(translate(key), card, 13);
        label->setFixedWidth(190);
        auto* text = new PlainLabel(value, card);
        // Drops the seven characters of "coupon.": "coupon.min_amount" gives
        // "coupon_value_min_amount".
        text->setObjectName(QStringLiteral("coupon_value_") + key.mid(7));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        grid->addWidget(label, row, 0, Qt::AlignTop);
        grid->addWidget(text, row, 1);
        ++row;
    }
    column->addLayout(grid);
    column->addWidget(new CouponUsageBar(coupon, now, card));
    // Without a remote id the card carries a warning that the coupon is not synced.
    if (!c.remoteID) {
        auto* note = new PlainLabel(translate(QStringLiteral("coupon.not_synced")), card);
        note->setObjectName(QStringLiteral("coupon_not_synced"));
        note->setWordWrap(true);
        setTone(note, Tone::warning);
        AppFonts::apply(note, 12);
        column->addWidget(note);
    }
    return card;
}

// Builds the visible row and a hidden block of details under it. It reads the coupon without a
// check, so it may only be called when one is loaded, as render does.
QWidget* CouponDetailView::redemptionCard(const CouponRedemptionModel& use) {
    const CouponRedemptionData& r = use.row();
    const CouponRedemptionStatus status = use.status();
    QFrame* card = cardFrame(_body->parentWidget(), QStringLiteral("coupon_use_%1").arg(r.id));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* badge = new TintedBadge(
        {.fill = [status] { return couponStatusColour(status); }, .radius = 18}, {36, 36}, card);
    const QColor colour = couponStatusColour(status);
    badge->setPixmap(shellIcon(ShellIcon::coupon, colour, 18).pixmap(18, 18));
    row->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* title = new QHBoxLayout;
    auto* amount = new PlainLabel(QStringLiteral("- ") + couponMoney(use.discount()), card);
    amount->setObjectName(QStringLiteral("coupon_use_amount"));
    AppFonts::apply(amount, 14, QFont::Bold);
    title->addWidget(amount);
    title->addWidget(new StatusChip(
        plainText(couponStatusLabel(status)), [status] { return couponStatusColour(status); },
        card));
    title->addStretch(1);
    texts->addLayout(title);
    // The date is that of the redemption or, when there is none, of the record's creation. The
    // order reference follows as a third part only when it is known.
    QStringList subtitle{
        r.buyerLabel ? *r.buyerLabel : translate(QStringLiteral("coupon.buyer_unknown")),
        couponDate(r.redeemedAt ? r.redeemedAt : r.createdAt)};
    if (use.orderRef()) subtitle.append(*use.orderRef());
    QLabel* sub = grey(subtitle.join(QStringLiteral(" · ")), card);
    sub->setObjectName(QStringLiteral("coupon_use_subtitle"));
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    // The button exists only for a use with a known order; the id is copied for the click handler,
    // which runs long after this block has ended.
    if (const std::optional<qint64> order = use.orderId()) {
        auto* open = new QPushButton(translate(QStringLiteral("coupon.open_order")), card);
        open->setObjectName(QStringLiteral("coupon_use_open_order"));
        open->setProperty("variant", QStringLiteral("text"));
        open->setAccessibleName(open->text());
        const qint64 orderId = *order;
        connect(open, &QPushButton::clicked, this, [this, orderId] {
            if (_navigation.openOrder) _navigation.openOrder(orderId);
        });
        row->addWidget(open, 0, Qt::AlignTop);
    }
    auto* more = new QToolButton(card);
    more->setObjectName(QStringLiteral("coupon_use_expand"));
    more->setCheckable(true);
    more->setText(QStringLiteral("▾"));
    more->setAccessibleName(translate(QStringLiteral("list.more_actions")));
    row->addWidget(more, 0, Qt::AlignTop);
    column->addLayout(row);

    auto* details = new QWidget(card);
    details->setObjectName(QStringLiteral("coupon_use_details"));
    auto* lines = new QVBoxLayout(details);
    lines->setContentsMargins(48, 0, 0, 0);
    // Fills gaps in the use's own figures. Without its own percent it shows the coupon's present
    // one, which may have been edited since. A missing eligible subtotal becomes the discount
    // amount, or zero without that; a missing store subtotal becomes the use's discount. With only
    // a discount amount of 5 stored and a coupon at 10 percent, the line gets 10 percent and 5
    // eligible.
    const Decimal percent = r.percent ? *r.percent : coupon()->coupon().percent;
    const Decimal eligible =
        r.eligibleSubtotal ? *r.eligibleSubtotal : r.discountAmount.value_or(Decimal());
    const Decimal store = r.storeSubtotal ? *r.storeSubtotal : use.discount();
    auto* amounts = new PlainLabel(translate(QStringLiteral("coupon.use_amounts"),
                                             {{QStringLiteral("percent"), couponPercent(percent)},
                                              {QStringLiteral("eligible"), couponMoney(eligible)},
                                              {QStringLiteral("store"), couponMoney(store)}}),
                                   details);
    amounts->setObjectName(QStringLiteral("coupon_use_amounts"));
    amounts->setWordWrap(true);
    lines->addWidget(amounts);
    for (const QJsonObject& entry : use.history()) {
        QLabel* line = grey(couponHistoryLine(entry, status), details);
        line->setObjectName(QStringLiteral("coupon_use_history"));
        lines->addWidget(line);
    }
    // Starts hidden to match the unchecked expand button; from then on the button's checked state
    // alone decides whether the details are visible.
    details->hide();
    column->addWidget(details);
    connect(more, &QToolButton::toggled, details, &QWidget::setVisible);
    return card;
}

}  // namespace kordavel
