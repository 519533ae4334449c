#include "core/helpers/locator/locator.h"

#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#endif

namespace kordavel {

Locator& Locator::instance() {
    // Never destroyed: services live until the process ends, after the event loop is gone.
    static Locator* registry = new Locator;
    return *registry;
}

QString Locator::demangle(const char* name) {
#if defined(__GNUG__)
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && readable) {
        QString text = QString::fromLatin1(readable);
        std::free(readable);
        return text;
    }
#endif
    return QString::fromLatin1(name);
}

void Locator::add(std::type_index key, QString name, ErasedFactory factory) {
    if (_entries.count(key))
        throw LocatorException(QStringLiteral("Type %1 is already registered").arg(name));
    auto overridden = _overrides.find(key);
    if (overridden != _overrides.end()) factory = overridden->second;
    _entries.emplace(key, Entry{std::move(name), std::move(factory), nullptr});
    _registrationOrder.push_back(key);
}

QStringList Locator::resolveAll() {
    QStringList names;
    const std::vector<std::type_index> order = _registrationOrder;
    for (const std::type_index& key : order) {
        auto it = _entries.find(key);
        if (it == _entries.end()) continue;
        const QString name = it->second.name;
        lookup(key, name);
        names.append(name);
    }
    return names;
}

void* Locator::lookup(std::type_index key, const QString& name) {
    auto it = _entries.find(key);
    if (it == _entries.end()) {
        auto overridden = _overrides.find(key);
        if (overridden != _overrides.end())
            it = _entries.emplace(key, Entry{name, overridden->second, nullptr}).first;
    }
    if (it == _entries.end())
        throw LocatorException(
            QStringLiteral("Type %1 is not registered inside the locator").arg(name));
    if (it->second.instance) return it->second.instance.get();
    // Work that ends while the instances are destroyed must not build new ones.
    if (_resetting)
        throw LocatorException(
            QStringLiteral("Type %1 is looked up while the locator is being reset").arg(name));
    if (_constructing.count(key))
        throw LocatorException(
            QStringLiteral("Type %1 is looked up again while it is being created").arg(name));
    _constructing.insert(key);
    std::shared_ptr<void> created;
    try {
        // Copy the factory: it may register or look up other types while it runs.
        ErasedFactory factory = it->second.factory;
        created = factory();
    } catch (...) {
        // No half-built instance is kept: a later lookup runs the factory again.
        _constructing.erase(key);
        throw;
    }
    _constructing.erase(key);
    it = _entries.find(key);
    it->second.instance = std::move(created);
    _creationOrder.push_back(key);
    return it->second.instance.get();
}

QCoro::Task<void> Locator::ensureAllReady() {
    co_return;
}

void Locator::reset() {
    _resetting = true;
    // Newest first; an instance whose destruction ends work of others (an HTTP client aborting
    // its requests) is destroyed while the older ones are still there.
    while (!_creationOrder.empty()) {
        const std::type_index key = _creationOrder.back();
        _creationOrder.pop_back();
        auto entry = _entries.find(key);
        if (entry == _entries.end()) continue;
        std::shared_ptr<void> instance = std::move(entry->second.instance);
        instance.reset();
    }
    _resetting = false;
    _creationOrder.clear();
    _registrationOrder.clear();
    _entries.clear();
    _overrides.clear();
    _constructing.clear();
}

}  // namespace kordavel
