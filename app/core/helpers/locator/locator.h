#pragma once

#include "core/errors/app_exception.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kordavel {

// Looking up a type that has no registration (never happens in a correct build).
class LocatorException : public AppException {
  public:
    using AppException::AppException;
};

// A type-keyed registry of lazy singletons: a type is registered once with a factory; its first
// lookup runs the factory and every later lookup returns the same object. Lookups happen on the
// user-interface thread only.
class Locator {
  public:
    template <typename T>
    using Factory = std::function<std::unique_ptr<T>()>;

    static Locator& instance();

    // The registered instance of T, created on the first lookup.
    template <typename T>
    T& get() {
        return *static_cast<T*>(lookup(std::type_index(typeid(T)), typeName<T>()));
    }
    template <typename T>
    T& operator()() {
        return get<T>();
    }

    // Records the factory; nothing is created. Registering a type twice is a programming error.
    template <typename T, typename F>
    void registerLazySingleton(F&& factory) {
        Factory<T> typed(std::forward<F>(factory));
        add(std::type_index(typeid(T)), typeName<T>(), erase<T>(std::move(typed)));
    }

    // I is answered by the instance registered for T (an interface T implements as well).
    template <typename I, typename T>
    requires std::is_base_of_v<I, T>
    void registerAlias() {
        add(std::type_index(typeid(I)), typeName<I>(), [this]() -> std::shared_ptr<void> {
            I* target = &get<T>();
            // Owned by T's entry: the alias only points at it.
            return std::shared_ptr<void>(std::shared_ptr<void>(), target);
        });
    }

    std::size_t registrationCount() const { return _entries.size(); }
    // Looks every registered type up, in registration order (tests: a missing registration or a
    // cycle fails here, not in front of a user). Returns the names looked up.
    QStringList resolveAll();
    template <typename T>
    bool isCreated() const {
        auto it = _entries.find(std::type_index(typeid(T)));
        return it != _entries.end() && it->second.instance != nullptr;
    }

    // Completes when every registration with an asynchronous readiness signal has signalled it;
    // no registration has one, so it completes at once.
    QCoro::Task<void> ensureAllReady();

    // Tests: T is built by this factory instead of the one registered for it, whether T is
    // registered before or after the override, or not at all.
    template <typename T, typename F>
    void overrideForTesting(F&& factory) {
        Factory<T> typed(std::forward<F>(factory));
        _overrides[std::type_index(typeid(T))] = erase<T>(std::move(typed));
        auto it = _entries.find(std::type_index(typeid(T)));
        if (it != _entries.end()) it->second.factory = _overrides[std::type_index(typeid(T))];
    }

    // Tests: T is this object, which the test owns and keeps alive while the locator may use it.
    template <typename T>
    void useForTesting(T& instance) {
        T* target = &instance;
        _overrides[std::type_index(typeid(T))] = [target]() -> std::shared_ptr<void> {
            return std::shared_ptr<void>(std::shared_ptr<void>(), target);
        };
        auto it = _entries.find(std::type_index(typeid(T)));
        if (it != _entries.end()) it->second.factory = _overrides[std::type_index(typeid(T))];
    }

    // Destroys the instances, newest first, and forgets every registration and override (tests).
    void reset();

    template <typename T>
    static QString typeName() {
        return demangle(typeid(T).name());
    }

  private:
    using ErasedFactory = std::function<std::shared_ptr<void>()>;
    struct Entry {
        QString name;
        ErasedFactory factory;
        std::shared_ptr<void> instance;
    };

    template <typename T>
    static ErasedFactory erase(Factory<T> factory) {
        return [factory = std::move(factory)]() -> std::shared_ptr<void> {
            return std::shared_ptr<T>(factory());
        };
    }

    void add(std::type_index key, QString name, ErasedFactory factory);
    void* lookup(std::type_index key, const QString& name);
    static QString demangle(const char* name);

    std::unordered_map<std::type_index, Entry> _entries;
    std::unordered_map<std::type_index, ErasedFactory> _overrides;
    std::unordered_set<std::type_index> _constructing;
    std::vector<std::type_index> _creationOrder;
    std::vector<std::type_index> _registrationOrder;
    bool _resetting = false;
};

}  // namespace kordavel
