/*
 * Turns coupon values into the wording and colours of the coupon screens, and draws the two
 * widgets that show a coupon's figures. The free functions keep no state: they read their
 * arguments, the translations and the theme palette on each call. CouponUsageBar takes its coupon
 * and the coupon's state once, in the constructor, works out the filled part there and paints from
 * these members later. CouponFigure keeps its label and colour as functions and calls them again
 * when the language or theme changes. Both constructors end with a call to retranslate(), which
 * puts in the first text.
 */
#include "apps/core/coupons/coupon_display.h"

#include "core/components/basics/plain_label.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/enums/enum_support.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace kordavel {

QString couponPercent(const Decimal& percent) {
    return percent.toString() + QStringLiteral(" %");
}

QString couponDate(const std::optional<QDateTime>& at) {
    // A date that is present but invalid also gives the dash, so only valid dates reach the
    // formatter.
    if (!at || !at->isValid()) return QStringLiteral("—");
    return display::dateTime(*at);
}

QString couponMoney(const Decimal& amount) {
    return display::money(amount);
}

QString couponValidity(const CouponModel& coupon) {
    const CouponData& c = coupon.coupon();
    const QString from = couponDate(c.startsAt);
    const QString until = couponDate(c.expiresAt);
    // Both ends are tested first, since a coupon with two dates would also match either of the
    // single-date branches below and lose one end of its window.
    if (c.startsAt && c.expiresAt)
        return translate(QStringLiteral("coupon.validity_between"),
                         {{QStringLiteral("from"), from}, {QStringLiteral("until"), until}});
    if (c.startsAt)
        return translate(QStringLiteral("coupon.validity_from"), {{QStringLiteral("from"), from}});
    if (c.expiresAt)
        return translate(QStringLiteral("coupon.validity_until"),
                         {{QStringLiteral("until"), until}});
    return translate(QStringLiteral("coupon.validity_always"));
}

QString couponStateLabel(CouponState state) {
    // The key is put together at run time, so a new enumerator also needs its own translation
    // entry.
    return translate(QStringLiteral("enum.coupon_state.") + enumName(state));
}

QColor couponStateColour(CouponState state) {
    switch (state) {
        case CouponState::active:
            return AppColors::success();
        case CouponState::inactive:
            return AppColors::textSecondary();
        case CouponState::scheduled:
            return AppColors::info();
        case CouponState::expired:
            // The lighter grey in the light theme, the darker in the dark one.
            return AppColors::textMuted();
        case CouponState::exhausted:
            return AppColors::danger();
    }
    // Reached only by a value outside the cases above. The switch has no `default`, so a compiler
    // can warn when a new enumerator is left out.
    return AppColors::textSecondary();
}

QString couponStatusLabel(CouponRedemptionStatus status) {
    return translate(QStringLiteral("enum.coupon_redemption_status.") + enumName(status));
}

QColor couponStatusColour(CouponRedemptionStatus status) {
    switch (status) {
        case CouponRedemptionStatus::pending:
            return AppColors::warning();
        case CouponRedemptionStatus::redeemed:
            return AppColors::success();
        case CouponRedemptionStatus::released:
            return AppColors::textSecondary();
        case CouponRedemptionStatus::reversed:
            return AppColors::danger();
    }
    return AppColors::textSecondary();
}

// The state is fixed at `now`: a bar that stays on screen does not notice a coupon expiring or
// being used meanwhile, and has to be built again to show it.
CouponUsageBar::CouponUsageBar(const CouponModel& coupon, const QDateTime& now, QWidget* parent)
    : QWidget(parent), _coupon(coupon), _state(coupon.stateAt(now)) {
    setObjectName(QStringLiteral("coupon_usage_bar"));
    const std::optional<qint64> limit = coupon.coupon().usageLimit;
    // A limit of zero or less gives an empty bar instead of a division by zero. Otherwise 3 uses
    // of 12 give 0.25, and 15 of 12 are held at 1.0, so the bar cannot run past its track.
    if (limit)
        _fill = *limit <= 0 ? 0.0 : std::clamp(double(coupon.used()) / double(*limit), 0.0, 1.0);
    auto* column = new QVBoxLayout(this);
    // The bar is painted, not laid out, so the margin reserves its place: 6 for the track that
    // paintEvent() draws at the bottom and 4 between it and the text.
    column->setContentsMargins(0, 0, 0, _fill ? 10 : 0);
    column->setSpacing(0);
    _text = new ElidedLabel(QString(), this);
    _text->setObjectName(QStringLiteral("coupon_usage_text"));
    _text->setColour([] { return AppColors::textSecondary(); });
    AppFonts::apply(_text, 12);
    column->addWidget(_text);
    followLanguage(this, [this] { retranslate(); });
    followThemeMode(this);
    retranslate();
}

QString CouponUsageBar::text() const {
    return _text->text();
}

// Without a limit the text shows redeemed(); with one it shows used(), the same count that _fill
// is computed from, so text and bar agree.
void CouponUsageBar::retranslate() {
    const std::optional<qint64> limit = _coupon.coupon().usageLimit;
    if (!limit)
        _text->setText(translate(QStringLiteral("coupon.used_unlimited"),
                                 {{QStringLiteral("n"), QString::number(_coupon.redeemed())}}));
    else
        _text->setText(translate(QStringLiteral("coupon.used_of"),
                                 {{QStringLiteral("n"), QString::number(_coupon.used())},
                                  {QStringLiteral("limit"), QString::number(*limit)}}));
}

QColor CouponUsageBar::fillColour() const {
    // Exhaustion is tested before nearLimit(), so red wins when both hold.
    if (_state == CouponState::exhausted) return AppColors::danger();
    if (_coupon.nearLimit()) return AppColors::warning();
    return AppColors::primary();
}

void CouponUsageBar::paintEvent(QPaintEvent*) {
    if (!_fill) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, height() - 6, width(), 6);
    QPainterPath back;
    back.addRoundedRect(track, 3, 3);
    painter.fillPath(back, AppColors::surfaceMuted());
    if (*_fill <= 0) return;
    QPainterPath used;
    // The used part lies over the full track, from its left edge: at a fill of 0.25 a track 200
    // wide gets 50 of colour.
    used.addRoundedRect(QRectF(track.left(), track.top(), track.width() * *_fill, 6), 3, 3);
    painter.fillPath(used, fillColour());
}

CouponFigure::CouponFigure(TextSource label, QString value, QIcon icon, ColourRole colour,
                           QWidget* parent)
    : QFrame(parent),
      _labelText(std::move(label)),
      _colour(colour ? std::move(colour) : ColourRole([] { return AppColors::primary(); })),
      _icon(std::move(icon)) {
    setObjectName(QStringLiteral("coupon_figure"));
    setMinimumWidth(170);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    _iconView = new PlainLabel(this);
    _iconView->setFixedSize(26, 26);
    row->addWidget(_iconView, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    _value = new ElidedLabel(value, this);
    _value->setObjectName(QStringLiteral("coupon_figure_value"));
    AppFonts::apply(_value, 18, QFont::Bold);
    _label = new ElidedLabel(QString(), this);
    _label->setObjectName(QStringLiteral("coupon_figure_label"));
    _label->setColour([] { return AppColors::textSecondary(); });
    AppFonts::apply(_label, 12);
    texts->addWidget(_value);
    texts->addWidget(_label);
    row->addLayout(texts, 1);
    setProperty("variant", QStringLiteral("card"));
    // Runs once now and again on each theme change. It starts from the untouched _icon and asks
    // _colour() anew, so tints do not pile up and the current palette is used.
    const auto restyle = [this] {
        // The icons are drawn in the palette's colours: a tinted copy of the given one.
        QPixmap tinted = _icon.pixmap(24, 24);
        QPainter painter(&tinted);
        // SourceIn keeps the icon's transparency and replaces its colour, so the fill below
        // colours the drawn shape and not the whole square.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), _colour());
        // Painting has to end before the pixmap is handed to the label, as the painter is still
        // active on it until then.
        painter.end();
        _iconView->setPixmap(tinted);
    };
    restyle();
    followThemeMode(this, restyle);
    followLanguage(this, [this] { retranslate(); });
    retranslate();
}

QString CouponFigure::value() const {
    return _value->text();
}

QString CouponFigure::label() const {
    return _label->text();
}

QColor CouponFigure::colour() const {
    return _colour();
}

void CouponFigure::retranslate() {
    _label->setText(_labelText ? _labelText() : QString());
}

}  // namespace kordavel
