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
    for (auto it = _creationOrder.rbegin(); it != _creationOrder.rend(); ++it) {
        auto entry = _entries.find(*it);
        if (entry != _entries.end()) entry->second.instance.reset();
    }
    _creationOrder.clear();
    _entries.clear();
    _overrides.clear();
    _constructing.clear();
}

}  // namespace kordavel
