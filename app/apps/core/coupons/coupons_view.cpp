/*
 * Shows the coupons as cards under a row of figures, with a search field and filter chips. A
 * RecordHolder reads the list and the summary together; when a read ends, its changed signal leads
 * to render(), which redraws from the held value. The search and chip handlers only change
 * _search, _state or _attention and call render(), so filtering works on coupons already read and
 * starts no new read. The figures come from the summary and do not follow the filters. The
 * constructor has to build the widgets and _chips before the first render() and connect the holder
 * before load().
 */
#include "apps/core/coupons/coupons_view.h"

#include "apps/core/coupons/coupon_display.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/tinted_badge.h"
#include "core/components/data_change/data_change_listener.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/design_system/design_system.h"
#include "core/components/errors/error_text.h"
#include "core/components/responsive/flow_layout.h"
#include "core/components/screen/status_bar.h"
#include "core/components/shell_icons/shell_icons.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/components/theme/tone.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/enums/enum_support.h"
#include "core/services/localization/localization.h"
#include "core/services/management/coupon/coupon_service.h"
#include "core/services/permissions/permission_service.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Used by render(), which hides the button, and by create(), which refuses the action, so both ask
// for the same right.
const QString kManage = QStringLiteral("manage_coupons");

// Answers only when both reads are in: an exception from either leaves no CouponsRead, so a new
// list is not paired with old figures. The coroutine holds a reference to the service across its
// waits, so the service must outlive it.
QCoro::Task<CouponsRead> loadCoupons(CouponService& service) {
    QList<CouponModel> coupons = co_await service.list();
    CouponSummary summary = co_await service.summary();
    co_return CouponsRead{std::move(coupons), std::move(summary)};
}

// The percentage rounded to a whole number, halves away from zero.
QString badgeText(const Decimal& percent) {
    return percent.round(0).toString() + u'%';
}

// The chip's selected look (the style sheet reads the property).
void markSelected(QPushButton* chip, bool selected) {
    if (chip->property("selected").toBool() == selected) return;
    chip->setProperty("selected", selected);
    // Qt does not evaluate property selectors again when a dynamic property changes; without this
    // pair the chip would keep its earlier look.
    chip->style()->unpolish(chip);
    chip->style()->polish(chip);
}

// Empties a layout, nested ones included, so that render() can fill it again. takeAt() hands over
// ownership of the item, which is why each one is deleted here.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater() destroys the widget only once control is back in the event loop;
            // hiding it first keeps old cards from showing beside the new ones until then.
            w->hide();
            w->deleteLater();
        }
        // A nested layout is its own item, and deleting it would not delete the widgets it
        // manages, so it is emptied first.
        if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

}  // namespace

// The filters combine: a coupon must pass each one that is set. With state active and attention
// on, an active coupon near its limit stays, while an exhausted one is dropped by the state test.
QList<CouponModel> shownCoupons(const QList<CouponModel>& coupons, std::optional<CouponState> state,
                                bool attention, const QString& search, const QDateTime& now) {
    const QString needle = search.trimmed().toLower();
    QList<CouponModel> shown;
    for (const CouponModel& c : coupons) {
        const CouponState at = c.stateAt(now);
        if (state && at != *state) continue;
        if (attention && !c.nearLimit() && at != CouponState::exhausted) continue;
        if (!needle.isEmpty()) {
            // Code and name are joined by a space, so a search can run across both: "save10
            // spring" finds code SAVE10 with name Spring sale. A coupon without a code is searched
            // by its name alone.
            const QString haystack =
                (c.coupon().code.value_or(QString()) + u' ' + c.name()).toLower();
            if (!haystack.contains(needle)) continue;
        }
        shown.append(c);
    }
    return shown;
}

CouponsView::CouponsView(CouponScreens screens, CouponNavigation navigation, DeviceSize size,
                         QWidget* parent)
    : QWidget(parent), _screens(screens), _navigation(std::move(navigation)) {
    setObjectName(QStringLiteral("coupons_view"));
    const int margin = size == DeviceSize::mobile ? 12 : 20;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(margin, 12, margin, 8);
    _back = new QPushButton(this);
    _back->setObjectName(QStringLiteral("coupon_back"));
    _back->setProperty("variant", QStringLiteral("text"));
    _back->setText(QStringLiteral("←"));
    // Navigation targets may be left unset, and calling an empty std::function would throw.
    connect(_back, &QPushButton::clicked, this, [this] {
        if (_navigation.home) _navigation.home();
    });
    _title = new PlainLabel(this);
    _title->setObjectName(QStringLiteral("coupon_title"));
    AppFonts::apply(_title, 20, QFont::Bold);
    _refresh = new QPushButton(this);
    _refresh->setObjectName(QStringLiteral("coupon_refresh"));
    _refresh->setProperty("variant", QStringLiteral("text"));
    connect(_refresh, &QPushButton::clicked, this, &CouponsView::load);
    _new = new QPushButton(this);
    _new->setObjectName(QStringLiteral("coupon_new"));
    connect(_new, &QPushButton::clicked, this,
            [this] { startDetached(this, create(), QStringLiteral("Creating a coupon")); });
    bar->addWidget(_back);
    bar->addWidget(_title, 1);
    bar->addWidget(_refresh);
    bar->addWidget(_new);
    outer->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("coupon_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(margin, 4, margin, margin);
    column->setSpacing(14);
    scroll->setWidget(body);

    // Built before the status bar, which binds to it. The loader captures the service's address,
    // not the screens parameter, because it is called again after the constructor has returned.
    _holder = new RecordHolder<CouponsRead>(
        [service = &screens.services.coupons] { return loadCoupons(*service); },
        QStringLiteral("Loading coupons"), this);
    // The first load shows its own indicator in place of the list: the line says what failed.
    column->addWidget(
        StatusBar::boundTo(*_holder, QStringLiteral("coupon_list"), body, {.showBusy = false}));

    _busy = new BusyIndicator(32, {}, body);
    _busy->setObjectName(QStringLiteral("coupon_loading"));
    column->addWidget(_busy, 0, Qt::AlignCenter);

    _figures = new QWidget(body);
    _figureFlow = new FlowLayout(_figures, 12, 12);
    column->addWidget(_figures);

    _filters = new QWidget(body);
    auto* filterFlow = new FlowLayout(_filters, 8, 8);
    _searchField = new QLineEdit(_filters);
    _searchField->setObjectName(QStringLiteral("coupon_search"));
    _searchField->setFixedWidth(260);
    _searchField->addAction(shellIcon(ShellIcon::search, AppColors::textSecondary(), 16),
                            QLineEdit::LeadingPosition);
    filterFlow->addWidget(_searchField);
    connect(_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        _search = text;
        render();
    });
    // Qt toggles a checkable button by itself on a click, so the chip handlers must end in
    // render(), which sets the check back to what the filter fields say. Otherwise a second click
    // on the chosen state would show its chip as off while the filter still applied.
    const auto chip = [this, filterFlow](const QString& name) {
        auto* button = new QPushButton(_filters);
        button->setObjectName(name);
        button->setProperty("variant", QStringLiteral("chip"));
        button->setCheckable(true);
        filterFlow->addWidget(button);
        return button;
    };
    QPushButton* all = chip(QStringLiteral("coupon_filter_all"));
    connect(all, &QPushButton::clicked, this, [this] {
        _state.reset();
        render();
    });
    _chips.append(all);
    // The state chips follow the one for all in enum order; renderFilters() relies on this when it
    // finds a chip by index.
    for (CouponState state : enumValues<CouponState>()) {
        QPushButton* button = chip(QStringLiteral("coupon_filter_") + enumName(state));
        connect(button, &QPushButton::clicked, this, [this, state] {
            _state = state;
            render();
        });
        _chips.append(button);
    }
    // Kept out of _chips because it is a switch of its own: it combines with whichever state is
    // chosen, while the others exclude one another.
    _attentionChip = chip(QStringLiteral("coupon_filter_attention"));
    connect(_attentionChip, &QPushButton::clicked, this, [this] {
        _attention = !_attention;
        render();
    });
    column->addWidget(_filters);

    _cardBox = new QWidget(body);
    _cards = new QVBoxLayout(_cardBox);
    _cards->setContentsMargins(0, 0, 0, 0);
    _cards->setSpacing(10);
    column->addWidget(_cardBox);
    column->addStretch(1);

    // Redemptions are watched along with the coupons because the figures count them.
    _holder->watch(screens.services.bus, screens.services.database,
                   {.keys = {QStringLiteral("coupon"), QStringLiteral("coupon_redemption")}});
    connect(_holder, &LoadingHolder::changed, this, [this] {
        // Before the first answer the indicator gives way to the list or to the failure; a
        // reload keeps what was shown until it ends.
        if (_holder->loadState().loading) return;
        render();
    });
    // The icons are made in a fixed colour, so a theme change needs a redraw.
    followThemeMode(this, [this] { render(); });
    // This first render() sets the texts and shows the indicator, since there is neither a value
    // nor an error yet. load() comes last so that its outcome reaches the connection above.
    render();
    load();
}

bool CouponsView::loading() const {
    // A reload after a good read does not count as loading, because a value is still held; the
    // cards therefore stay up during it. An error ends the wait even without a value.
    return !_holder->hasValue() && _holder->loadState().error.isEmpty();
}

const QList<CouponModel>& CouponsView::coupons() const {
    // A reference is returned, so the empty case needs a list that outlives the call.
    static const QList<CouponModel> none;
    return _holder->hasValue() ? _holder->value()->coupons : none;
}

void CouponsView::load() {
    _holder->load();
}

QCoro::Task<void> CouponsView::create() {
    // The view can be destroyed while the form is open. The QPointer then turns null, and the test
    // after the wait keeps load() from running on a deleted object.
    QPointer<CouponsView> self(this);
    // Asked again here because the right may have changed since render() last set the button's
    // visibility.
    if (!_screens.services.permissions.hasPermission(kManage)) {
        SnackBarWidget::show(this, translate(QStringLiteral("coupon.no_permission")),
                             SnackBarType::error);
        co_return;
    }
    const std::optional<qint64> saved = co_await showCouponForm(this, _screens);
    if (saved && self) load();
}

// The first showing starts no read, because the constructor has already called load(). Later
// showings do, unless the first answer is still awaited.
void CouponsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Back from a coupon's detail: read again.
    if (_shownOnce && !loading()) load();
    _shownOnce = true;
}

void CouponsView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) render();
    QWidget::changeEvent(event);
}

void CouponsView::renderFilters() {
    _searchField->setPlaceholderText(translate(QStringLiteral("coupon.search_hint")));
    _searchField->setAccessibleName(_searchField->placeholderText());
    _chips[0]->setText(translate(QStringLiteral("coupon.filter_all")));
    _chips[0]->setChecked(!_state);
    markSelected(_chips[0], !_state);
    for (CouponState state : enumValues<CouponState>()) {
        // Slot 0 is the chip for all, so a state's chip sits one place after its enum index: index
        // 2 is found at _chips[3]. An empty _state equals no state, which leaves these chips
        // unchecked when all are shown.
        QPushButton* button = _chips[enumIndex(state) + 1];
        button->setText(couponStateLabel(state));
        button->setChecked(_state == state);
        markSelected(button, _state == state);
    }
    _attentionChip->setText(translate(QStringLiteral("coupon.filter_attention")));
    _attentionChip->setChecked(_attention);
    markSelected(_attentionChip, _attention);
    for (QPushButton* button : _chips) button->setAccessibleName(button->text());
    _attentionChip->setAccessibleName(_attentionChip->text());
}

// Throws away the figures and cards and builds them anew, so a pointer to one of them must not be
// kept across a call. While the first answer is awaited it stops after the texts and filters.
void CouponsView::render() {
    _title->setText(translate(QStringLiteral("coupon.title")));
    _back->setAccessibleName(translate(QStringLiteral("common.back")));
    _back->setToolTip(_back->accessibleName());
    _refresh->setIcon(shellIcon(ShellIcon::refresh, AppColors::textPrimary(), 18));
    _refresh->setAccessibleName(translate(QStringLiteral("common.retry")));
    _refresh->setToolTip(_refresh->accessibleName());
    _new->setIcon(shellIcon(ShellIcon::add, AppColors::white(), 18));
    _new->setText(translate(QStringLiteral("coupon.new")));
    _new->setAccessibleName(_new->text());
    // Asked at every redraw: a user without the right sees no way to create one.
    _new->setVisible(_screens.services.permissions.hasPermission(kManage));
    const bool waiting = loading();
    const std::optional<CouponsRead>& read = _holder->value();
    _busy->setVisible(waiting);
    // After a failed first read there is no summary, so the figures stay hidden although the wait
    // is over.
    _figures->setVisible(!waiting && read.has_value());
    _filters->setVisible(!waiting);
    _cardBox->setVisible(!waiting);
    renderFilters();
    if (waiting) return;

    clearLayout(_figureFlow);
    if (read) {
        const CouponSummary& s = read->summary;
        const auto count = [&s](CouponState state) { return s.byState.value(state, 0); };
        const auto figure = [this](TextSource label, QString value, ShellIcon icon,
                                   ColourRole colour) {
            _figureFlow->addWidget(new CouponFigure(std::move(label), std::move(value),
                                                    shellIcon(icon, AppColors::black(), 24),
                                                    std::move(colour), _figures));
        };
        figure(trText(QStringLiteral("coupon.fig_active"),
                      {{QStringLiteral("total"), QString::number(s.coupons)}}),
               QString::number(count(CouponState::active)), ShellIcon::coupon, {});
        figure(trText(QStringLiteral("coupon.fig_redemptions")), QString::number(s.redeemed),
               ShellIcon::check, [] { return AppColors::success(); });
        figure(trText(QStringLiteral("coupon.fig_discount")), couponMoney(s.discountGranted),
               ShellIcon::payments, {});
        figure(trText(QStringLiteral("coupon.fig_buyers")), QString::number(s.buyers),
               ShellIcon::people, {});
        // Coupons near their limit and exhausted ones are added up: 3 and 2 show as 5.
        figure(trText(QStringLiteral("coupon.fig_attention")),
               QString::number(s.nearLimit.size() + s.exhausted.size()), ShellIcon::info,
               [] { return AppColors::warning(); });
        figure(trText(QStringLiteral("coupon.fig_expired_inactive")),
               QString::number(count(CouponState::expired) + count(CouponState::inactive)),
               ShellIcon::document, [] { return AppColors::textSecondary(); });
    }

    clearLayout(_cards);
    // One instant serves the filter and the cards, so a coupon that expires during the redraw is
    // not listed under one state and drawn with another.
    const QDateTime now = _screens.services.seams.clock.now().toLocalTime();
    const QList<CouponModel> shown = shownCoupons(coupons(), _state, _attention, _search, now);
    if (shown.isEmpty()) {
        // The message depends on the full list, not the filtered one: having no coupons reads
        // differently from having none that match.
        auto* empty =
            new PlainLabel(translate(coupons().isEmpty() ? QStringLiteral("coupon.empty")
                                                         : QStringLiteral("coupon.none_match")),
                           _cardBox);
        empty->setObjectName(QStringLiteral("coupon_empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        _cards->addWidget(empty);
        return;
    }
    for (const CouponModel& c : shown) _cards->addWidget(card(c, now));
}

// The card is a button, so its whole area is one click target. The coupon belongs to a local list
// in render() and is gone when that returns; whatever a handler needs later has to be copied.
QWidget* CouponsView::card(const CouponModel& coupon, const QDateTime& now) {
    const CouponData& c = coupon.coupon();
    const CouponState state = coupon.stateAt(now);
    auto* card = new QPushButton(_cardBox);
    card->setObjectName(QStringLiteral("coupon_card_%1").arg(c.id));
    card->setProperty("variant", QStringLiteral("outlined"));
    card->setCursor(Qt::PointingHandCursor);
    // A QPushButton takes its size hint from its own text and icon, not from the layout placed
    // inside it, so the height has to be given.
    card->setMinimumHeight(92);
    const QString code = c.code ? *c.code : translate(QStringLiteral("coupon.automatic"));
    card->setAccessibleName(code);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    const ColourRole colour = [state] { return couponStateColour(state); };
    auto* badge = new TintedBadge({.fill = colour, .radius = 24, .ink = colour}, {48, 48}, card);
    badge->setText(badgeText(c.percent));
    badge->setObjectName(QStringLiteral("coupon_badge"));
    AppFonts::apply(badge, 12, QFont::Bold);
    row->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    auto* title = new ElidedLabel(code, card);
    title->setObjectName(QStringLiteral("coupon_code"));
    AppFonts::apply(title, 15, QFont::Bold);
    titleLine->addWidget(title);
    titleLine->addWidget(new StatusChip(
        plainText(couponStateLabel(state)), [state] { return couponStateColour(state); }, card));
    if (coupon.nearLimit())
        titleLine->addWidget(new StatusChip(
            trText(QStringLiteral("coupon.near_limit")), [] { return AppColors::warning(); },
            card));
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    // A coupon limited to products shows how many catalogue ids it holds: ids 4, 7 and 9 give n =
    // 3, and a missing list gives 0.
    const QString scope =
        coupon.allProducts()
            ? translate(QStringLiteral("coupon.scope_all"))
            : translate(QStringLiteral("coupon.scope_n_products"),
                        {{QStringLiteral("n"),
                          QString::number(c.productCatalogIDs.value_or(QList<qint64>()).size())}});
    auto* second = new ElidedLabel(
        QStringList{c.name, scope, couponValidity(coupon)}.join(QStringLiteral(" · ")), card);
    second->setObjectName(QStringLiteral("coupon_line"));
    second->setColour([] { return AppColors::textSecondary(); });
    AppFonts::apply(second, 12);
    texts->addWidget(second);
    texts->addWidget(new CouponUsageBar(coupon, now, card));
    row->addLayout(texts, 1);
    auto* granted = new QVBoxLayout;
    granted->setSpacing(0);
    auto* money = new PlainLabel(couponMoney(coupon.discountGranted()), card);
    money->setObjectName(QStringLiteral("coupon_granted"));
    money->setAlignment(Qt::AlignTrailing);
    AppFonts::apply(money, 15, QFont::Bold);
    auto* word = new PlainLabel(translate(QStringLiteral("coupon.granted")), card);
    word->setAlignment(Qt::AlignTrailing);
    setTone(word, Tone::muted);
    AppFonts::apply(word, 12);
    granted->addWidget(money);
    granted->addWidget(word);
    row->addLayout(granted);
    // Mouse events pass through the labels and bars to the button beneath, which would otherwise
    // miss clicks that land on them. This must stay after the last child is created, as
    // findChildren() sees just those that exist by now.
    for (QWidget* child : card->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Copied for the click handler, because c refers into the list that render() drops.
    const qint64 id = c.id;
    connect(card, &QPushButton::clicked, this, [this, id] {
        if (_navigation.openCoupon) _navigation.openCoupon(id);
    });
    return card;
}

}  // namespace kordavel
