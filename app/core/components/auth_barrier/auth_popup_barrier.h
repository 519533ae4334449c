#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QStackedLayout;

namespace kordavel {

// A pending sign-in popup request. Nothing in the application makes one yet.
struct AuthPopupRequest {};

// The process-wide pending request, empty at start.
class AuthPopup : public QObject {
    Q_OBJECT
  public:
    static AuthPopup& current();
    const std::optional<AuthPopupRequest>& request() const { return _request; }
    void set(std::optional<AuthPopupRequest> request);

  signals:
    void changed();

  private:
    AuthPopup() = default;
    std::optional<AuthPopupRequest> _request;
};

// The layer between the application root and every page: a stack whose only layer is the page
// while no sign-in popup is pending (and none ever is today).
class AuthPopupBarrier : public QWidget {
    Q_OBJECT
  public:
    explicit AuthPopupBarrier(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return _child; }
    // The layers shown now.
    int layerCount() const;

  private:
    void rebuild();
    QPointer<QWidget> _child;
    QStackedLayout* _stack;
};

}  // namespace kordavel
