#pragma once

#include "core/services/database/db_definition/tables/product_catalog.g.h"
#include "core/services/management/coupon/coupon_models.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;

namespace kordavel {

struct ScreenServices;

// The time dialog of the coupon dates; none when dismissed.
class TimePicker {
  public:
    virtual ~TimePicker() = default;
    virtual QCoro::Task<std::optional<QTime>> pickTime(QWidget* parent, QString title,
                                                       QTime proposed) = 0;
};

// A dialog with one hours-and-minutes field; Enter confirms, Escape dismisses.
class QtTimePicker : public TimePicker {
  public:
    QCoro::Task<std::optional<QTime>> pickTime(QWidget* parent, QString title,
                                               QTime proposed) override;
    // The application's one instance.
    static TimePicker& instance();
};

// What the coupon screens are given: the services and the time dialog.
struct CouponScreens {
    ScreenServices& services;
    TimePicker& times;
};

// The draft the form builds from its texts: the percentage and the minimum amount read with
// "," as ".", an unreadable percentage as 0, an unreadable limit as 0, an unreadable minimum as
// -1 (each refused by the service's checks), a blank code left out of an automatic coupon.
struct CouponFormTexts {
    QString code{};
    QString name{};
    QString description{};
    QString percent{};
    QString limit{};
    QString minAmount{};
};
CouponDraft couponDraftOf(const CouponFormTexts& texts, std::optional<qint64> id, bool automatic,
                          bool allProducts, QSet<qint64> catalogIds,
                          std::optional<QDateTime> startsAt, std::optional<QDateTime> expiresAt,
                          bool allowReuse, bool active);

// The catalogue picker of the coupon form: a search over the catalogues, the count of those
// ticked (hidden ones included) and one row with a tick box per catalogue shown.
class CouponCatalogPicker : public QWidget {
    Q_OBJECT
  public:
    CouponCatalogPicker(QSet<qint64> selected, std::function<void(QSet<qint64>)> onChanged,
                        QWidget* parent = nullptr);
    void setCatalogs(QList<ProductCatalogData> catalogs);
    const QSet<qint64>& selected() const { return _selected; }
    // The ids of the rows shown, in order.
    QList<qint64> shownIds() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void render();
    void retranslate();
    QList<ProductCatalogData> _catalogs;
    QSet<qint64> _selected;
    std::function<void(QSet<qint64>)> _onChanged;
    QLineEdit* _search;
    QLabel* _count;
    QListWidget* _list;
    bool _rendering = false;
};

// Opens the coupon form: a new coupon, or the one given to edit. The saved coupon's id, or none
// when the user cancels.
QCoro::Task<std::optional<qint64>> showCouponForm(QWidget* context, CouponScreens screens,
                                                  std::optional<CouponModel> coupon = std::nullopt);

}  // namespace kordavel
