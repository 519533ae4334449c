/*
 * Declares the widget for one Yalidine parcel and the callbacks through which it tells its owner
 * what it found. Its coroutines are public, so they can be awaited directly as well as started by
 * the widget's own buttons, and they leave their results in the optional members that render()
 * draws from.
 */
#pragma once

#include "core/models/enums/enums.h"
#include "core/services/carriers/yalidine_api.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kordavel {

class BusyIndicator;
class Clipboard;
class UrlOpener;

// Each callback defaults to a function that does nothing, so the widget calls them without a test
// and an owner sets just those it needs.
struct YalidineStatusCallbacks {
    std::function<void(QList<DeliveryStatus>)> onSteps = [](QList<DeliveryStatus>) {};
    std::function<void()> onDeleted = [] {};
    std::function<void(bool)> onFound = [](bool) {};
};

// A Yalidine parcel on the delivery editor: its three steps and status, the ticket, the
// history, the deletion while it is being prepared, and the public tracking link. No timer.
class YalidineParcelStatus : public QWidget {
    Q_OBJECT
  public:
    YalidineParcelStatus(YalidineApi api, QString tracking,
                         std::optional<DeliveryStatus> deliveryStatus, Clipboard& clipboard,
                         UrlOpener& urls, YalidineStatusCallbacks callbacks,
                         QWidget* parent = nullptr);

    QCoro::Task<void> load();
    QCoro::Task<void> print();
    QCoro::Task<void> toggleHistory();
    QCoro::Task<void> remove();
    const std::optional<YalidineParcel>& parcel() const { return _parcel; }
    bool loading() const { return _loading; }
    bool acting() const { return _acting; }
    QString statusLine() const;

  private:
    void act(std::function<QCoro::Task<void>()> action);
    void render();

    YalidineApi _api;
    QString _tracking;
    std::optional<DeliveryStatus> _deliveryStatus;
    // Both references must outlive the widget.
    Clipboard& _clipboard;
    UrlOpener& _urls;
    YalidineStatusCallbacks _callbacks;
    std::optional<YalidineParcel> _parcel;
    // Empty while the history is hidden; an empty list means it was fetched and holds no events.
    std::optional<QList<YalidineEvent>> _history;
    bool _loading = true;
    bool _acting = false;
    QString _error;
    QToolButton* _refresh;
    BusyIndicator* _spinner;
    QWidget* _body;
    QVBoxLayout* _bodyLayout;
};

}  // namespace kordavel
