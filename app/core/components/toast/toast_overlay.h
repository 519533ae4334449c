#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QIcon>
#include <chrono>
#include <functional>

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
    // An information toast with a title, a description of at most three lines and an icon; a
    // click dismisses it and runs `onTap`.
    struct Notice {
        QString title;
        QString description{};
        QIcon icon{};
        std::function<void()> onTap{};
    };
    void add(Notice notice, std::chrono::milliseconds duration, UiTimer& timer);
    // Dismisses the toast (as a click on it would, without its action).
    void dismiss(QWidget* toast);
    QList<QWidget*> toasts() const;
    QStringList messages() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit ToastOverlay(QWidget* host);
    void place();
    void show(ToastView* toast, std::chrono::milliseconds duration, UiTimer& timer);

    QWidget* _host;
    QList<QPointer<ToastView>> _toasts;
};

}  // namespace kordavel
