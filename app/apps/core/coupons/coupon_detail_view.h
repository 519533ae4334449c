#pragma once

#include "apps/core/coupons/coupons_view.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class StatusBar;

// What the detail reads: the coupon (none when it is not stored), its uses and the names of the
// catalogues it may be limited to.
struct CouponDetail {
    std::optional<CouponModel> coupon;
    QList<CouponRedemptionModel> redemptions;
    QMap<qint64, QString> catalogNames;
};

// One line of a use's history: "<local time> · <status>" and the reason in brackets; the time
// is the entry's "at" read as UTC ("—" when it does not read so), the status the entry's own or,
// when it names none, the use's.
QString couponHistoryLine(const QJsonObject& entry, CouponRedemptionStatus fallback);

// One coupon: its settings, its figures and the uses the marketplace reported, with the
// actions of a user who may manage coupons (activate or deactivate, edit, delete while never
// used). Reloads 400 ms after a change of coupons, their uses or orders.
class CouponDetailView : public QWidget {
    Q_OBJECT
  public:
    CouponDetailView(CouponScreens screens, CouponNavigation navigation, qint64 couponId,
                     QWidget* parent = nullptr);

    void load();
    QCoro::Task<void> toggle();
    QCoro::Task<void> edit();
    QCoro::Task<void> remove();
    const std::optional<CouponModel>& coupon() const;
    // No answer yet (a failure is one).
    bool loading() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void render();
    const CouponDetail& detail() const;
    bool allowed();
    QWidget* settingsCard(const CouponModel& coupon, const QDateTime& now);
    QWidget* redemptionCard(const CouponRedemptionModel& use);

    CouponScreens _screens;
    CouponNavigation _navigation;
    qint64 _id;
    RecordHolder<CouponDetail>* _holder = nullptr;
    std::optional<CouponRedemptionStatus> _filter;

    QLabel* _title = nullptr;
    QPushButton* _back = nullptr;
    QPushButton* _toggle = nullptr;
    QPushButton* _edit = nullptr;
    QPushButton* _delete = nullptr;
    QVBoxLayout* _body = nullptr;
};

}  // namespace kordavel
