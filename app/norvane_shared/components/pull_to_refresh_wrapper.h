#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QProgressBar;

namespace kordavel {

// A refresh by pulling a list down past its top: turning the wheel up, or dragging down, while
// the list is scrolled to its top. Only the list's own scrolling counts, not that of lists
// nested in it. The indicator spins until the refresh's task ends; pulls meanwhile are ignored.
class PullToRefreshWrapper : public QWidget {
    Q_OBJECT
  public:
    using Refresh = std::function<QCoro::Task<void>()>;
    // How far past the top a pull goes before it refreshes: one and a half wheel notches, or
    // 64 logical pixels of drag.
    static constexpr int kWheelThreshold = 180;
    static constexpr int kDragThreshold = 64;

    PullToRefreshWrapper(QAbstractScrollArea* list, Refresh refresh, QWidget* parent = nullptr);

    // Starts a refresh as a pull would.
    void refresh();
    bool isRefreshing() const { return _refreshing; }
    QAbstractScrollArea* list() const { return _list; }

  signals:
    void refreshFinished();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool atTop() const;

    QPointer<QAbstractScrollArea> _list;
    Refresh _refresh;
    QProgressBar* _indicator = nullptr;
    bool _refreshing = false;
    int _pulled = 0;
    int _dragStart = -1;
};

}  // namespace kordavel
