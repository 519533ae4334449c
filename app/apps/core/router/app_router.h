#pragma once

#include "apps/core/router/page_entry.h"
#include "apps/core/router/route.h"
#include "core/components/routing/router_location.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QStackedLayout;

namespace kordavel {

struct ScreenServices;

// The window's pages: the current one, and the ones a push left under it.
class RouterView : public QWidget {
    Q_OBJECT
  public:
    explicit RouterView(QWidget* parent = nullptr);
    void showPage(QWidget* page);
    // The modal sheet over the page for a location that matches nothing.
    void showSheet(QWidget* sheet);
    void closeSheet();
    QWidget* sheet() const { return _sheet; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void placeSheet();

    QStackedLayout* _pages = nullptr;
    QWidget* _backdrop = nullptr;
    QPointer<QWidget> _sheet;
};

// The application's one router. Every location passes one redirect chain (the top-level
// redirect, then the route-level redirects of the matched routes, the whole chain again after
// each redirect, at most five in a row); a location that matches nothing, or a sixth redirect,
// shows the error sheet over the page. A location whose id or reference does not have its
// route's form shows the not-found page. Pages are built by the routes' builders; a navigation
// that keeps a page's identity keeps the page and its holders.
class AppRouter : public RouterLocation {
    Q_OBJECT
  public:
    using TopRedirect = std::function<std::optional<QString>(const QString& path,
                                                             const std::optional<QString>& name)>;
    using SheetBuilder = std::function<QWidget*(AppRouter& router)>;

    static constexpr int kRedirectLimit = 5;

    struct Pages {
        // The page of a location whose parameters do not have their route's form.
        Route::PageBuilder notFound;
        // The error sheet.
        SheetBuilder error;
    };

    AppRouter(QList<Route> routes, ScreenServices& services, TopRedirect redirect, Pages pages,
              QObject* parent = nullptr);
    ~AppRouter() override;

    // The widget that shows the pages; placed in the window by the root.
    RouterView* view() const { return _view; }

    enum class Outcome { page, notFound, tooManyRedirects };
    struct Resolution {
        QUrl location;
        std::optional<RouteState> state;
        Outcome outcome = Outcome::page;
        int redirects = 0;
    };
    // Where a location ends after the redirect chain, without going there.
    Resolution resolve(const QUrl& location) const;
    // The route a path matches, without redirects.
    std::optional<RouteState> match(const QUrl& location) const;

    // Goes to the location in place of the current one.
    void go(const QString& location);
    // The location of a named route: path parameters by name, each percent-encoded as one
    // segment, and query parameters. None for an unknown name, a missing parameter, an id that
    // is not a number or a reference that is not made of letters, digits, "-" and "_".
    std::optional<QUrl> locationFor(const QString& name, const QMap<QString, QString>& params = {},
                                    const QMap<QString, QString>& query = {}) const;
    // Goes to a named route; false (and no move) when locationFor refuses.
    bool goNamed(const QString& name, const QMap<QString, QString>& params = {},
                 const QMap<QString, QString>& query = {}) override;
    // Pushes the location over the current page, which stays under it until pop().
    void push(const QString& location);
    // Back to the page under this one; with none, to the parent route's location.
    void pop();
    bool canPop() const { return _stack.size() > 1 || _sheetShown; }
    // Runs the chain again on the current location (the cash state changed).
    void refresh();

    QUrl location() const override;
    void replaceLocation(const QUrl& location) override;

    PageEntry* currentEntry() const { return _stack.isEmpty() ? nullptr : _stack.last(); }
    QWidget* currentPage() const;
    bool errorShown() const { return _sheetShown; }
    // How many pages were built since the router started (a kept page counts once).
    int pagesBuilt() const { return _built; }

    // A state holder of the whole application (the notifications, the current company): made
    // by `make` (a new T*) on first use and kept as long as the router, which lives as long as
    // the screens.
    template <typename T, typename Make>
    requires std::is_base_of_v<QObject, T> T& appHolder(Make make) {
        for (QObject* child : children())
            if (auto* found = dynamic_cast<T*>(child)) return *found;
        T* made = make();
        made->setParent(this);
        return *made;
    }

  signals:
    void pageShown(QWidget* page);

  private:
    QString parentLocation() const;
    struct Compiled {
        QStringList segments;
        QList<const Route*> chain;
    };
    const Compiled* compiledOf(const QStringList& segments) const;
    void compile(const QList<Route>& routes, const QString& parentPath, QList<const Route*> chain);
    void navigate(const QUrl& target, bool push);
    void showError(const QUrl& location);
    PageEntry* build(const RouteState& state, const QString& identity);
    QString identityOf(const RouteState& state) const;
    const Route* routeOf(const RouteState& state) const;

    QList<Route> _routes;
    QList<Compiled> _compiled;
    ScreenServices& _services;
    TopRedirect _redirect;
    Pages _pages;
    QPointer<RouterView> _view;
    QList<PageEntry*> _stack;
    QUrl _location;
    QUrl _sheetLocation;
    bool _sheetShown = false;
    bool _navigating = false;
    std::optional<std::pair<QUrl, bool>> _pending;
    int _built = 0;
};

}  // namespace kordavel
