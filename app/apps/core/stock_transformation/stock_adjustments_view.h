#pragma once

#include "core/components/responsive/device_size.h"
#include "core/components/screen/load_state.h"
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

// How the load stands is the holder's LoadState.
struct StockAdjustmentsState {
    // A load ended well once: what it read is shown while the next one runs.
    bool loaded = false;
    QList<StockAdjustmentModel> adjustments{};
    QMap<QString, QString> names{};
    QString search{};
};

// The adjustments whose product name, variant label or note holds the search, in any case.
QList<StockAdjustmentModel> filteredAdjustments(const StockAdjustmentsState& state);

// The history's holder: every correction newest first, with the members' names; the search
// outlives a reload.
class StockAdjustmentsHolder : public LoadingHolder {
    Q_OBJECT
  public:
    StockAdjustmentsHolder(StockAdjustmentService& adjustments, AuthService& auth,
                           CurrentContextService& context, QObject* parent = nullptr);

    const StockAdjustmentsState& state() const { return _state; }
    void load();
    void retry() override { load(); }
    void setSearch(const QString& search);

  private:
    void replace(StockAdjustmentsState state);
    StockAdjustmentService& _adjustments;
    AuthService& _auth;
    CurrentContextService& _context;
    StockAdjustmentsState _state;
    quint64 _generation = 0;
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
