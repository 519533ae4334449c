#pragma once

#include "core/components/responsive/device_size.h"
#include "core/components/screen/record_holder.h"
#include "core/services/management/stock_adjustment/stock_adjustment_model.h"

#include <QMap>
#include <QObject>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class AuthService;
class CurrentContextService;
class StockAdjustmentService;

// What the history reads: every correction newest first, with the members' names.
struct StockAdjustmentsRead {
    QList<StockAdjustmentModel> adjustments{};
    QMap<QString, QString> names{};
};

// What the history shows: the last read that ended well, and the search.
struct StockAdjustmentsState {
    QList<StockAdjustmentModel> adjustments{};
    QMap<QString, QString> names{};
    QString search{};
};

// The adjustments whose product name, variant label or note holds the search, in any case.
QList<StockAdjustmentModel> filteredAdjustments(const StockAdjustmentsState& state);

// The history's holder: every correction newest first, with the members' names; the search
// outlives a reload.
class StockAdjustmentsHolder : public RecordHolder<StockAdjustmentsRead> {
    Q_OBJECT
  public:
    StockAdjustmentsHolder(StockAdjustmentService& adjustments, AuthService& auth,
                           CurrentContextService& context, QObject* parent = nullptr);

    StockAdjustmentsState state() const;
    void setSearch(const QString& search);

  private:
    QString _search;
};

// The stock corrections: what changed, from what to what, why, when, by whom.
class StockAdjustmentsView : public QWidget {
    Q_OBJECT
  public:
    StockAdjustmentsView(StockAdjustmentsHolder& holder, DeviceSize size,
                         std::function<void()> toDashboard, QWidget* parent = nullptr);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void render();
    void retranslate();

    StockAdjustmentsHolder& _holder;
    std::function<void()> _toDashboard;
    QLabel* _title;
    QPushButton* _back;
    QPushButton* _refresh;
    QLineEdit* _search;
    QVBoxLayout* _tiles;
    QList<QWidget*> _shown;
};

}  // namespace kordavel
