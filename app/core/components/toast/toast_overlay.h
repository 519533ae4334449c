#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

class QWidget;

namespace kordavel {

class UiTimer;
class ToastView;

// The toasts of one root: each shows for its time at the end corner of the bottom, the newest at
// the bottom, the others stacked above it.
class ToastOverlay : public QObject {
    Q_OBJECT
  public:
    // The host's overlay, made on first use.
    static ToastOverlay* of(QWidget* host);

    void add(const QString& message, std::chrono::milliseconds duration, UiTimer& timer);
    QStringList messages() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit ToastOverlay(QWidget* host);
    void place();

    QWidget* _host;
    QList<QPointer<ToastView>> _toasts;
};

}  // namespace kordavel
