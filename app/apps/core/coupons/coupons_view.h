#pragma once

#include "apps/core/coupons/coupon_form_dialog.h"
#include "core/components/responsive/device_size.h"
#include "core/components/screen/record_holder.h"
#include "core/services/management/coupon/coupon_models.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class FlowLayout;

// What the list reads: the coupons and their figures.
struct CouponsRead {
    QList<CouponModel> coupons;
    CouponSummary summary;
};

// Where the coupon screens lead.
struct CouponNavigation {
    // The detail of one coupon, over the list (the list reloads when it is left).
    std::function<void(qint64 couponId)> openCoupon{};
    // The editor of a stored order.
    std::function<void(qint64 orderId)> openOrder{};
    // From the detail back to the list.
    std::function<void()> back{};
    // From the list to the dashboard.
    std::function<void()> home{};
};

// Which loaded coupons the list shows, in their order: those of the state (taken at `now`),
// those near or at their limit when `attention` is on, and those whose code and name contain
// the trimmed search text, letter case aside.
QList<CouponModel> shownCoupons(const QList<CouponModel>& coupons, std::optional<CouponState> state,
                                bool attention, const QString& search, const QDateTime& now);

// The coupon list: the figures over every coupon, the search with its state and attention
// filters and one card per coupon. Reloads 400 ms after a change of coupons or their uses.
class CouponsView : public QWidget {
    Q_OBJECT
  public:
    CouponsView(CouponScreens screens, CouponNavigation navigation, DeviceSize size,
                QWidget* parent = nullptr);

    // Reads the coupons and the figures; the error stays shown until the next success.
    void load();
    QCoro::Task<void> create();
    // No answer yet (a failure is one).
    bool loading() const;
    // The coupons of the last read that ended well.
    const QList<CouponModel>& coupons() const;
    const QString& error() const { return _holder->loadState().error; }

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void render();
    void renderFilters();
    QWidget* card(const CouponModel& coupon, const QDateTime& now);

    CouponScreens _screens;
    CouponNavigation _navigation;
    RecordHolder<CouponsRead>* _holder = nullptr;
    bool _shownOnce = false;
    QString _search;
    std::optional<CouponState> _state;
    bool _attention = false;

    QLabel* _title = nullptr;
    QPushButton* _back = nullptr;
    QPushButton* _refresh = nullptr;
    QPushButton* _new = nullptr;
    QLineEdit* _searchField = nullptr;
    QList<QPushButton*> _chips;
    QPushButton* _attentionChip = nullptr;
    QWidget* _busy = nullptr;
    QWidget* _figures = nullptr;
    FlowLayout* _figureFlow = nullptr;
    QWidget* _filters = nullptr;
    QVBoxLayout* _cards = nullptr;
    QWidget* _cardBox = nullptr;
};

}  // namespace kordavel
