#pragma once

#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/models/decimal/decimal.h"
#include "core/services/management/coupon/coupon_models.h"

#include <QDateTime>
#include <QFrame>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kordavel {

// The texts of the coupon screens.
// "12.5 %": the number's plain writing, no rounding.
QString couponPercent(const Decimal& percent);
// The language's date and local time of day, "—" for none.
QString couponDate(const std::optional<QDateTime>& at);
// Two decimals, halves away from zero, then " DA".
QString couponMoney(const Decimal& amount);
// The coupon's window of dates: none, from, until, or between.
QString couponValidity(const CouponModel& coupon);

// The label ("enum.coupon_state.<name>") and colour of a state, in the current theme.
QString couponStateLabel(CouponState state);
QColor couponStateColour(CouponState state);
// The label ("enum.coupon_redemption_status.<name>") and colour of a use's status.
QString couponStatusLabel(CouponRedemptionStatus status);
QColor couponStatusColour(CouponRedemptionStatus status);

// A coupon's uses: the count against the limit and, with a limit, a bar filled to the part
// used (red once exhausted, amber near the limit, indigo otherwise).
class CouponUsageBar : public QWidget {
    Q_OBJECT
  public:
    CouponUsageBar(const CouponModel& coupon, const QDateTime& now, QWidget* parent = nullptr);

    QString text() const;
    // The part of the bar filled, 0 to 1; none without a limit (no bar).
    std::optional<double> fill() const { return _fill; }
    QColor fillColour() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void retranslate();
    CouponModel _coupon;
    CouponState _state;
    std::optional<double> _fill;
    ElidedLabel* _text;
};

// One figure of the coupon screens on a card: the icon in its colour (indigo when none), the
// value large and bold over the label in small grey.
class CouponFigure : public QFrame {
    Q_OBJECT
  public:
    CouponFigure(TextSource label, QString value, QIcon icon, ColourRole colour = {},
                 QWidget* parent = nullptr);
    QString value() const;
    QString label() const;
    QColor colour() const;

  private:
    void retranslate();
    TextSource _labelText;
    ColourRole _colour;
    QIcon _icon;
    QLabel* _iconView;
    ElidedLabel* _value;
    ElidedLabel* _label;
};

}  // namespace kordavel
