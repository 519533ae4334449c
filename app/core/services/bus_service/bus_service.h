#pragma once

#include "core/services/bus_service/events/bus_event.h"

#include <functional>
#include <memory>
#include <type_traits>

namespace kordavel {

// A subscription to the bus; it ends when cancelled or destroyed (screens end theirs when they
// close, services keep theirs for the process lifetime).
class BusSubscription {
  public:
    BusSubscription() = default;
    explicit BusSubscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
    BusSubscription(BusSubscription&& other) noexcept : _cancel(std::move(other._cancel)) {
        other._cancel = nullptr;
    }
    BusSubscription& operator=(BusSubscription&& other) noexcept {
        if (this != &other) {
            cancel();
            _cancel = std::move(other._cancel);
            other._cancel = nullptr;
        }
        return *this;
    }
    BusSubscription(const BusSubscription&) = delete;
    BusSubscription& operator=(const BusSubscription&) = delete;
    ~BusSubscription() { cancel(); }

    void cancel() {
        if (auto cancel = std::move(_cancel)) {
            _cancel = nullptr;
            cancel();
        }
    }
    bool isActive() const { return static_cast<bool>(_cancel); }

  private:
    std::function<void()> _cancel;
};

// The in-process event bus. Delivery is asynchronous: handlers run in a later turn of the event
// loop, never inside fireEvent, one after the other in firing order. A handler receives the
// events of its type and of the types derived from it; events fired before it subscribed are not
// replayed to it.
class BusService {
  public:
    using Handler = std::function<void(const BusEvent&)>;
    using Filter = std::function<bool(const BusEvent&)>;

    virtual ~BusService() = default;

    virtual void fireEvent(std::shared_ptr<const BusEvent> event) = 0;

    template <typename E>
    requires std::is_base_of_v<BusEvent, E>
    void fireEvent(E event) {
        fireEvent(std::shared_ptr<const BusEvent>(std::make_shared<const E>(std::move(event))));
    }

    // Every event whose class is T or derives from T (BusEvent: every event).
    template <typename T, typename F>
    requires std::is_base_of_v<BusEvent, T>
    [[nodiscard]] BusSubscription on(F handler) {
        if constexpr (std::is_same_v<T, BusEvent>) {
            return subscribe(
                nullptr, [handler = std::move(handler)](const BusEvent& event) { handler(event); });
        } else {
            return subscribe(
                [](const BusEvent& event) { return dynamic_cast<const T*>(&event) != nullptr; },
                [handler = std::move(handler)](const BusEvent& event) {
                    handler(static_cast<const T&>(event));
                });
        }
    }

    // No type: every event.
    template <typename F>
    requires std::is_invocable_v<F, const BusEvent&>
    [[nodiscard]] BusSubscription on(F handler) { return on<BusEvent>(std::move(handler)); }

  protected:
    // A handler for the events that pass the filter (no filter: every event).
    virtual BusSubscription subscribe(Filter filter, Handler handler) = 0;
};

}  // namespace kordavel
