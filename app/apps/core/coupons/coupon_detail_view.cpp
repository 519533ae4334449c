#include "apps/core/coupons/coupon_detail_view.h"

#include "apps/core/coupons/coupon_display.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/data_change/data_change_listener.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/design_system/design_system.h"
#include "core/components/dialogs/app_dialog.h"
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

const QString kManage = QStringLiteral("manage_coupons");

struct DetailLoad {
    std::optional<CouponModel> coupon;
    QList<CouponRedemptionModel> redemptions;
    QList<ProductCatalogData> catalogs;
};

QCoro::Task<DetailLoad> loadDetail(CouponService& service, qint64 id) {
    DetailLoad loaded;
    loaded.coupon = co_await service.get(id);
    loaded.redemptions = co_await service.redemptions(id);
    loaded.catalogs = co_await service.catalogs();
    co_return loaded;
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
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
    frame->setStyleSheet(
        QStringLiteral("#%1 { background: %2; border: 1px solid %3; "
                       "border-radius: 12px; }")
            .arg(name, AppColors::css(AppColors::surface()), AppColors::css(AppColors::border())));
    return frame;
}

}  // namespace

QString couponHistoryLine(const QJsonObject& entry, CouponRedemptionStatus fallback) {
    QString time = QStringLiteral("—");
    const QString at = entry.value(QStringLiteral("at")).toString();
    if (!at.isEmpty()) {
        // The marketplace writes UTC without a zone; a text with its own zone does not read.
        const QDateTime utc = QDateTime::fromString(at + u'Z', Qt::ISODateWithMs);
        if (utc.isValid() && utc.timeSpec() == Qt::UTC && !at.contains(u'Z') &&
            !at.contains(u'+') && at.lastIndexOf(u'-') < 8)
            time = display::dateTime(utc);
    }
    const std::optional<CouponRedemptionStatus> named =
        enumFromName<CouponRedemptionStatus>(entry.value(QStringLiteral("status")).toString());
    QString line = time + QStringLiteral(" · ") + couponStatusLabel(named.value_or(fallback));
    const QString reason = entry.value(QStringLiteral("reason")).toString();
    if (!reason.isEmpty())
        line += QStringLiteral(" (") + translate(QStringLiteral("coupon.reason.") + reason) + u')';
    return line;
}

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
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto* body = new QWidget;
    _body = new QVBoxLayout(body);
    _body->setContentsMargins(16, 4, 16, 16);
    _body->setSpacing(14);
    scroll->setWidget(body);
    _listener = new DataChangeListener(
        screens.services.bus, screens.services.database,
        {.keys = {QStringLiteral("coupon"), QStringLiteral("coupon_redemption"),
                  QStringLiteral("order")}},
        [this] { load(); }, this);
    followThemeMode(this, [this] { render(); });
    render();
    load();
}

void CouponDetailView::load() {
    const int generation = ++_generation;
    startDetached(
        this, loadDetail(_screens.services.coupons, _id), QStringLiteral("Loading a coupon"),
        [this, generation](Outcome<DetailLoad> outcome) {
            if (generation != _generation) return;
            _loading = false;
            if (!outcome.ok()) {
                _error = errorText(outcome.failure(), QStringLiteral("Loading a coupon"));
                render();
                return;
            }
            DetailLoad loaded = outcome.value();
            _error.clear();
            _coupon = loaded.coupon;
            _redemptions = loaded.redemptions;
            _catalogNames.clear();
            for (const ProductCatalogData& c : loaded.catalogs)
                _catalogNames.insert(c.id, c.name ? *c.name : QStringLiteral("#%1").arg(c.id));
            render();
        });
}

bool CouponDetailView::allowed() {
    if (_screens.services.permissions.hasPermission(kManage)) return true;
    SnackBarWidget::show(this, translate(QStringLiteral("coupon.no_permission")),
                         SnackBarType::error);
    return false;
}

QCoro::Task<void> CouponDetailView::toggle() {
    if (!_coupon || !allowed()) co_return;
    QPointer<CouponDetailView> self(this);
    CouponService& coupons = _screens.services.coupons;
    const qint64 changed = co_await coupons.setActive(_id, !_coupon->coupon().active);
    Q_UNUSED(changed);
    if (self) load();
}

QCoro::Task<void> CouponDetailView::edit() {
    if (!_coupon || !allowed()) co_return;
    QPointer<CouponDetailView> self(this);
    const std::optional<qint64> saved = co_await showCouponForm(this, _screens, _coupon);
    if (saved && self) load();
}

QCoro::Task<void> CouponDetailView::remove() {
    if (!_coupon || !allowed()) co_return;
    QPointer<CouponDetailView> self(this);
    auto* dialog = new AppDialog(this, trText(QStringLiteral("coupon.delete_title")));
    dialog->setObjectName(QStringLiteral("coupon_delete_dialog"));
    auto* text = new PlainLabel(translate(QStringLiteral("coupon.delete_confirm")), dialog);
    text->setWordWrap(true);
    dialog->setContent(text);
    dialog->addButton({.objectName = QStringLiteral("coupon_delete_cancel"),
                       .label = trText(QStringLiteral("common.cancel")),
                       .isCancel = true});
    dialog->addButton({.objectName = QStringLiteral("coupon_delete_confirm"),
                       .label = trText(QStringLiteral("common.delete")),
                       .kind = DialogButton::Kind::filled,
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
                       .isDefault = true});
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int answer = co_await closed(dialog);
    if (answer != QDialog::Accepted || !self) co_return;
    CouponService& coupons = _screens.services.coupons;
    const bool deleted = co_await coupons.deleteCoupon(_id);
    if (!self) co_return;
    if (deleted) {
        if (_navigation.back) _navigation.back();
        co_return;
    }
    SnackBarWidget::show(this, translate(QStringLiteral("coupon.delete_used")),
                         SnackBarType::error);
}

void CouponDetailView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) render();
    QWidget::changeEvent(event);
}

void CouponDetailView::render() {
    const bool manage = _screens.services.permissions.hasPermission(kManage);
    _back->setAccessibleName(translate(QStringLiteral("common.back")));
    _back->setToolTip(_back->accessibleName());
    if (!_coupon)
        _title->setText(translate(QStringLiteral("coupon.title")));
    else
        _title->setText(_coupon->coupon().code ? *_coupon->coupon().code
                                               : translate(QStringLiteral("coupon.automatic")));
    const bool actions = _coupon.has_value() && manage;
    _toggle->setVisible(actions);
    _edit->setVisible(actions);
    _delete->setVisible(actions && _coupon->pending() == 0 && _coupon->redeemed() == 0 &&
                        _coupon->reversed() == 0 && _redemptions.isEmpty());
    if (_coupon) {
        const bool active = _coupon->coupon().active;
        _toggle->setText((active ? QStringLiteral("⏸ ") : QStringLiteral("▶ ")) +
                         translate(active ? QStringLiteral("coupon.deactivate")
                                          : QStringLiteral("coupon.activate")));
        _toggle->setAccessibleName(_toggle->text());
    }
    _edit->setText(translate(QStringLiteral("common.edit")));
    _edit->setToolTip(_edit->text());
    _edit->setAccessibleName(_edit->text());
    _delete->setText(translate(QStringLiteral("common.delete")));
    _delete->setToolTip(_delete->text());
    _delete->setAccessibleName(_delete->text());

    clearLayout(_body);
    QWidget* body = _body->parentWidget();
    if (!_error.isEmpty()) {
        auto* status = new StatusBar(QStringLiteral("coupon_detail"), body);
        status->setMessage(_error);
        status->setActions({{.id = QStringLiteral("retry"),
                             .label = trText(QStringLiteral("common.retry")),
                             .onPressed = [this] { load(); }}});
        _body->addWidget(status);
    }
    if (_loading) {
        auto* busy = new BusyIndicator(32, {}, body);
        busy->setObjectName(QStringLiteral("coupon_detail_loading"));
        _body->addWidget(busy, 0, Qt::AlignCenter);
        _body->addStretch(1);
        return;
    }
    if (!_coupon) {
        if (_error.isEmpty()) {
            auto* none = new PlainLabel(translate(QStringLiteral("coupon.not_found")), body);
            none->setObjectName(QStringLiteral("coupon_not_found"));
            none->setAlignment(Qt::AlignCenter);
            _body->addWidget(none, 1);
        }
        _body->addStretch(1);
        return;
    }
    const QDateTime now = _screens.services.seams.clock.now().toLocalTime();
    const CouponModel& coupon = *_coupon;
    _body->addWidget(settingsCard(coupon, now));

    auto* figures = new QWidget(body);
    auto* flow = new FlowLayout(figures, 12, 12);
    const auto figure = [&](const char* key, QString value, ShellIcon icon, ColourRole colour) {
        flow->addWidget(new CouponFigure(trText(QString::fromLatin1(key)), std::move(value),
                                         shellIcon(icon, AppColors::black(), 24), std::move(colour),
                                         figures));
    };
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
    const auto chip = [&](const QString& name, const QString& text, bool selected,
                          std::optional<CouponRedemptionStatus> status) {
        auto* button = new QPushButton(text, heading);
        button->setObjectName(name);
        button->setProperty("variant", QStringLiteral("chip"));
        button->setCheckable(true);
        button->setChecked(selected);
        button->setProperty("selected", selected);
        button->setAccessibleName(text);
        connect(button, &QPushButton::clicked, this, [this, status] {
            _filter = status;
            render();
        });
        headingFlow->addWidget(button);
    };
    chip(QStringLiteral("coupon_status_all"), translate(QStringLiteral("coupon.filter_all")),
         !_filter, std::nullopt);
    for (CouponRedemptionStatus status : enumValues<CouponRedemptionStatus>())
        chip(QStringLiteral("coupon_status_") + enumName(status), couponStatusLabel(status),
             _filter == status, status);
    _body->addWidget(heading);

    int shown = 0;
    for (const CouponRedemptionModel& use : _redemptions) {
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
    column->addWidget(rule);
    QString scope = translate(QStringLiteral("coupon.scope_all"));
    if (!coupon.allProducts()) {
        QStringList names;
        for (qint64 id : c.productCatalogIDs.value_or(QList<qint64>()))
            names.append(_catalogNames.value(id, QStringLiteral("#%1").arg(id)));
        scope = names.join(QStringLiteral(", "));
    }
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
        text->setObjectName(QStringLiteral("coupon_value_") + key.mid(7));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        grid->addWidget(label, row, 0, Qt::AlignTop);
        grid->addWidget(text, row, 1);
        ++row;
    }
    column->addLayout(grid);
    column->addWidget(new CouponUsageBar(coupon, now, card));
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

QWidget* CouponDetailView::redemptionCard(const CouponRedemptionModel& use) {
    const CouponRedemptionData& r = use.row();
    const CouponRedemptionStatus status = use.status();
    QFrame* card = cardFrame(_body->parentWidget(), QStringLiteral("coupon_use_%1").arg(r.id));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* badge = new PlainLabel(card);
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    const QColor colour = couponStatusColour(status);
    badge->setPixmap(shellIcon(ShellIcon::coupon, colour, 18).pixmap(18, 18));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 18px;")
                             .arg(AppColors::css(AppColors::withOpacity(colour, 0.12))));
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
    QStringList subtitle{
        r.buyerLabel ? *r.buyerLabel : translate(QStringLiteral("coupon.buyer_unknown")),
        couponDate(r.redeemedAt ? r.redeemedAt : r.createdAt)};
    if (use.orderRef()) subtitle.append(*use.orderRef());
    QLabel* sub = grey(subtitle.join(QStringLiteral(" · ")), card);
    sub->setObjectName(QStringLiteral("coupon_use_subtitle"));
    texts->addWidget(sub);
    row->addLayout(texts, 1);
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
    const Decimal percent = r.percent ? *r.percent : _coupon->coupon().percent;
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
    details->hide();
    column->addWidget(details);
    connect(more, &QToolButton::toggled, details, &QWidget::setVisible);
    return card;
}

}  // namespace kordavel
