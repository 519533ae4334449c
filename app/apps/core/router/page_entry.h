#pragma once

#include "apps/core/router/route.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <type_traits>

namespace kordavel {

class AppRouter;
struct ScreenServices;

// What the router keeps for one page on screen (or under a pushed one): the page's identity, its
// route state and its state holders. The holders live here, above the page widget: a page built
// again (another layout, a language or theme change, a navigation that keeps the identity) finds
// them as they were, and they go when the router lets the page go.
class PageEntry : public QObject {
    Q_OBJECT
  public:
    PageEntry(QString identity, RouteState state, QObject* parent = nullptr);
    ~PageEntry() override;

    const QString& identity() const { return _identity; }
    const RouteState& state() const { return _state; }
    void setState(RouteState state);

    QWidget* page() const { return _page; }
    void setPage(QWidget* page) { _page = page; }

    // The page's holder of type T, made by `make` (a new T*) the first time it is asked for.
    template <typename T, typename Make>
    requires std::is_base_of_v<QObject, T> T& holder(Make make) {
        for (QObject* child : children())
            if (auto* found = dynamic_cast<T*>(child)) return *found;
        T* made = make();
        made->setParent(this);
        return *made;
    }

  signals:
    // The route state changed while the identity stayed (another section, another query).
    void stateChanged();

  private:
    QString _identity;
    RouteState _state;
    QPointer<QWidget> _page;
};

// What a page builder is handed: the router, the screens' services and the page's entry.
class PageContext {
  public:
    PageContext(AppRouter& router, ScreenServices& services, PageEntry& entry)
        : _router(router), _services(services), _entry(entry) {}

    AppRouter& router() const { return _router; }
    ScreenServices& services() const { return _services; }
    PageEntry& entry() const { return _entry; }
    const RouteState& state() const { return _entry.state(); }

    template <typename T, typename Make>
    T& holder(Make make) const {
        return _entry.holder<T>(std::move(make));
    }

  private:
    AppRouter& _router;
    ScreenServices& _services;
    PageEntry& _entry;
};

}  // namespace kordavel
