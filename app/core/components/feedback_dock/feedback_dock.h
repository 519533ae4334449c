#pragma once

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace kordavel {

// The strip at the bottom of the application's frame where messages (snack bars, banners,
// toasts) and the version tag stand in the layout instead of floating over the page: while a
// message shows, the page above is that much shorter, so that no message covers a control or a
// figure. A window without a dock lets its messages float as before.
class FeedbackDock : public QWidget {
    Q_OBJECT
  public:
    explicit FeedbackDock(QWidget* parent = nullptr);

    // The shown dock of the host's window, or null.
    static FeedbackDock* of(const QWidget* host);

    // Places the message in the dock, newest at the bottom, at its side (start, centre or end).
    void take(QWidget* message, Qt::Alignment side);
    // The row under the messages, for the version tag.
    QHBoxLayout* footer() const { return _footer; }
    bool holds(const QWidget* message) const;

  private:
    QVBoxLayout* _messages;
    QHBoxLayout* _footer;
};

}  // namespace kordavel
