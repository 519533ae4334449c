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

class DataChangeListener;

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
    const std::optional<CouponModel>& coupon() const { return _coupon; }
    bool loading() const { return _loading; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void render();
    bool allowed();
    QWidget* settingsCard(const CouponModel& coupon, const QDateTime& now);
    QWidget* redemptionCard(const CouponRedemptionModel& use);

    CouponScreens _screens;
    CouponNavigation _navigation;
    qint64 _id;
    DataChangeListener* _listener = nullptr;
    std::optional<CouponModel> _coupon;
    QList<CouponRedemptionModel> _redemptions;
    QMap<qint64, QString> _catalogNames;
    bool _loading = true;
    int _generation = 0;
    QString _error;
    std::optional<CouponRedemptionStatus> _filter;

    QLabel* _title = nullptr;
    QPushButton* _back = nullptr;
    QPushButton* _toggle = nullptr;
    QPushButton* _edit = nullptr;
    QPushButton* _delete = nullptr;
    QVBoxLayout* _body = nullptr;
};

}  // namespace kordavel
