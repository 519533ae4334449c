/*
 * Turns a location into a page: navigate() runs resolve(), which follows redirects until a
 * location stands, then keeps, replaces or stacks a PageEntry and shows its widget in RouterView.
 * The route tree is flattened once into _compiled, and matching, redirects, identities and the
 * parent look-up work on that list. The stack, its location and the error sheet are shared state;
 * the sheet lies over the stack without changing it. One navigation runs at a time, and a request
 * made during it waits in _pending.
 */
#include "apps/core/router/app_router.h"

#include "norvane_shared/helpers/logger/console_logger.h"

#include <QResizeEvent>
#include <QStackedLayout>
#include <QTimer>

namespace kordavel {

namespace {

const ConsoleLogger& routerLog() {
    static const ConsoleLogger logger(QStringLiteral("Router"));
    return logger;
}

// Keeps the path and query and drops scheme, host and fragment, so a full link and a plain path
// give the same kind of location.
QUrl asLocation(const QString& text) {
    QUrl url(text, QUrl::TolerantMode);
    url.setScheme(QString());
    url.setHost(QString());
    url.setFragment(QString());
    return url;
}

// The path stays encoded so that a "%2F" inside a parameter isn't taken for a separator when the
// path is split; match() decodes the parameters afterwards.
QString pathOf(const QUrl& location) {
    return location.path(QUrl::FullyEncoded);
}

}  // namespace

RouterView::RouterView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("router_view"));
    _pages = new QStackedLayout(this);
    _pages->setContentsMargins(0, 0, 0, 0);
    _backdrop = new QWidget(this);
    _backdrop->setObjectName(QStringLiteral("router_sheet_backdrop"));
    _backdrop->setAttribute(Qt::WA_StyledBackground);
    _backdrop->setStyleSheet(
        QStringLiteral("#router_sheet_backdrop { background: rgba(0, 0, 0, 90); }"));
    _backdrop->hide();
}

void RouterView::showPage(QWidget* page) {
    // A page uncovered by pop() is in the layout already and must not be added twice.
    if (_pages->indexOf(page) < 0) _pages->addWidget(page);
    _pages->setCurrentWidget(page);
}

void RouterView::showSheet(QWidget* sheet) {
    closeSheet();
    _sheet = sheet;
    sheet->setParent(this);
    _backdrop->show();
    // The backdrop is raised before the sheet, which leaves the order page, backdrop, sheet.
    _backdrop->raise();
    placeSheet();
    sheet->show();
    sheet->raise();
}

void RouterView::closeSheet() {
    _backdrop->hide();
    if (_sheet) {
        _sheet->hide();
        // Deleted later because a button of the sheet may be what led here.
        _sheet->deleteLater();
        _sheet = nullptr;
    }
}

void RouterView::placeSheet() {
    _backdrop->setGeometry(rect());
    if (!_sheet) return;
    // At least half the view and at most all of it: in a view 800 high, a hint of 300 gives 400
    // and a hint of 1000 gives 800.
    const int tall = qMin(height(), qMax(_sheet->sizeHint().height(), height() / 2));
    _sheet->setGeometry(0, height() - tall, width(), tall);
}

void RouterView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSheet();
}

AppRouter::AppRouter(QList<Route> routes, ScreenServices& services, TopRedirect redirect,
                     Pages pages, QObject* parent)
    : RouterLocation(parent),
      _routes(std::move(routes)),
      _services(services),
      _redirect(std::move(redirect)),
      _pages(std::move(pages)),
      _view(new RouterView) {
    // Compiles the member, not the moved-from argument: the chains hold pointers into _routes, so
    // that list must not change afterwards.
    compile(_routes, QString(), {});
}

AppRouter::~AppRouter() {
    for (PageEntry* entry : _stack) delete entry;
    _stack.clear();
    // A view placed in a window belongs to that window; the pointer is null if the window has
    // deleted it already.
    if (_view && !_view->parent()) delete _view.data();
}

void AppRouter::compile(const QList<Route>& routes, const QString& parentPath,
                        QList<const Route*> chain) {
    for (const Route& route : routes) {
        const QString path = joinRoutePath(parentPath, route.pattern);
        QList<const Route*> mine = chain;
        mine.append(&route);
        // A parent is listed before its children and siblings keep their declared order, which
        // decides the match in compiledOf().
        _compiled.append({path.split(u'/', Qt::SkipEmptyParts), mine});
        compile(route.children, path, mine);
    }
}

const AppRouter::Compiled* AppRouter::compiledOf(const QStringList& segments) const {
    if (segments.isEmpty()) return nullptr;
    // The first fit wins, so a fixed route such as "/products/new" has to be declared before
    // "/products/:id". The segment counts must be equal; a parent doesn't match for its child's
    // path.
    for (const Compiled& compiled : _compiled) {
        if (compiled.segments.size() != segments.size()) continue;
        bool matches = true;
        for (int i = 0; i < segments.size() && matches; ++i)
            matches = compiled.segments[i].startsWith(u':') || compiled.segments[i] == segments[i];
        if (matches) return &compiled;
    }
    return nullptr;
}

std::optional<RouteState> AppRouter::match(const QUrl& location) const {
    const QStringList segments = pathOf(location).split(u'/', Qt::SkipEmptyParts);
    const Compiled* compiled = compiledOf(segments);
    if (!compiled) return std::nullopt;
    RouteState state;
    for (int i = 0; i < segments.size(); ++i) {
        const QString& pattern = compiled->segments[i];
        if (pattern.startsWith(u':'))
            state.params.insert(pattern.mid(1), QUrl::fromPercentEncoding(segments[i].toUtf8()));
    }
    state.location = location;
    // Rebuilt from the segments, so "/products//7/" becomes "/products/7"; it stays encoded and
    // can be split again by routeOf().
    state.path = u'/' + segments.join(u'/');
    for (const Route* route : compiled->chain) state.names.append(route->name);
    const Route* deepest = compiled->chain.last();
    state.outsideShell = deepest->outsideShell;
    // A parameter of the wrong form doesn't undo the match: it is only noted here, and build()
    // then shows the not-found page instead of the route's own.
    for (const QString& name : deepest->integerParams)
        if (!state.intParam(name)) state.invalidParams.append(name);
    for (const QString& name : deepest->referenceParams)
        if (!isRouteReference(state.param(name))) state.invalidParams.append(name);
    return state;
}

const Route* AppRouter::routeOf(const RouteState& state) const {
    const Compiled* compiled = compiledOf(state.path.split(u'/', Qt::SkipEmptyParts));
    return compiled ? compiled->chain.last() : nullptr;
}

AppRouter::Resolution AppRouter::resolve(const QUrl& start) const {
    Resolution resolution;
    QUrl current = start;
    for (;;) {
        std::optional<RouteState> state = match(current);
        const QString path = pathOf(current);
        std::optional<QString> next;
        // Asked even when nothing matches, with no name then, so "/" or an unknown path can still
        // be redirected before it counts as not found.
        if (_redirect) next = _redirect(path, state ? state->deepestName() : std::nullopt);
        if (!next && state) {
            // The route-level redirects of the matched routes, from the top.
            if (const Compiled* compiled = compiledOf(state->path.split(u'/', Qt::SkipEmptyParts)))
                for (const Route* route : compiled->chain) {
                    if (!route->redirect) continue;
                    next = route->redirect(*state);
                    if (next) break;
                }
        }
        if (!next) {
            resolution.location = current;
            resolution.state = std::move(state);
            resolution.outcome = resolution.state ? Outcome::page : Outcome::notFound;
            return resolution;
        }
        // Five redirects are followed; the sixth ends the loop, which stops routes that redirect
        // to each other. The state stays empty then.
        if (++resolution.redirects > kRedirectLimit) {
            resolution.location = current;
            resolution.outcome = Outcome::tooManyRedirects;
            return resolution;
        }
        current = asLocation(*next);
    }
}

// Two locations with the same key share one page. By default the query isn't part of it: route
// "product" with id 7 gives "product|id=7" whatever the query, so a changed filter updates the
// page's state, while id 8 builds a new page.
QString AppRouter::identityOf(const RouteState& state) const {
    const Route* route = routeOf(state);
    if (route && route->identity) return route->identity(state);
    QString key = route && !route->name.isEmpty() ? route->name : state.path;
    for (auto it = state.params.cbegin(); it != state.params.cend(); ++it)
        key += u'|' + it.key() + u'=' + it.value();
    return key;
}

std::optional<QUrl> AppRouter::locationFor(const QString& name,
                                           const QMap<QString, QString>& params,
                                           const QMap<QString, QString>& query) const {
    for (const Compiled& compiled : _compiled) {
        const Route* route = compiled.chain.last();
        if (route->name != name) continue;
        QStringList segments;
        for (const QString& segment : compiled.segments) {
            if (!segment.startsWith(u':')) {
                segments.append(segment);
                continue;
            }
            const QString param = segment.mid(1);
            if (!params.contains(param)) return std::nullopt;
            const QString value = params.value(param);
            if (route->integerParams.contains(param)) {
                // A throwaway state puts the value through the same number check that match()
                // uses, so a location made here isn't refused there.
                RouteState probe;
                probe.params.insert(param, value);
                if (!probe.intParam(param)) return std::nullopt;
            } else if (!isRouteReference(value)) {
                // Texts from data (a notification, a deep link) go only as references.
                routerLog().warning(QStringLiteral("Refused a parameter for %1").arg(name));
                return std::nullopt;
            }
            segments.append(QString::fromLatin1(QUrl::toPercentEncoding(value)));
        }
        QUrl location;
        // The segments are encoded already; the default mode of setPath() would encode their "%"
        // signs again.
        location.setPath(u'/' + segments.join(u'/'), QUrl::StrictMode);
        if (!query.isEmpty()) {
            QUrlQuery q;
            // Encoding first keeps an "&" or "=" inside a value from starting another item.
            for (auto it = query.cbegin(); it != query.cend(); ++it)
                q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(it.key())),
                               QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
            location.setQuery(q);
        }
        return location;
    }
    return std::nullopt;
}

bool AppRouter::goNamed(const QString& name, const QMap<QString, QString>& params,
                        const QMap<QString, QString>& query) {
    const std::optional<QUrl> location = locationFor(name, params, query);
    if (!location) return false;
    navigate(*location, false);
    return true;
}

void AppRouter::go(const QString& location) {
    navigate(asLocation(location), false);
}

void AppRouter::push(const QString& location) {
    navigate(asLocation(location), true);
}

void AppRouter::replaceLocation(const QUrl& location) {
    navigate(asLocation(location.toString(QUrl::FullyEncoded)), false);
}

void AppRouter::refresh() {
    // Uses the page's location, not the sheet's. If the chain still ends on the same identity, the
    // page is kept and an open sheet closes.
    if (!_location.isEmpty()) navigate(_location, false);
}

QUrl AppRouter::location() const {
    return _sheetShown ? _sheetLocation : _location;
}

QWidget* AppRouter::currentPage() const {
    PageEntry* entry = currentEntry();
    return entry ? entry->page() : nullptr;
}

PageEntry* AppRouter::build(const RouteState& state, const QString& identity) {
    // The entry comes before its page because the builder's context refers to it. The context
    // itself is local to this call, so a page must not keep a reference to it.
    auto* entry = new PageEntry(identity, state, this);
    PageContext context(*this, _services, *entry);
    const Route* route = routeOf(state);
    QWidget* page = nullptr;
    try {
        if (!state.invalidParams.isEmpty()) {
            if (_pages.notFound) page = _pages.notFound(context);
        } else if (route && route->page) {
            page = route->page(context);
        }
    } catch (const std::exception& error) {
        routerLog().error(QStringLiteral("Building the page of %1: %2")
                              .arg(state.path, QString::fromUtf8(error.what())));
        page = _pages.notFound ? _pages.notFound(context) : nullptr;
    }
    // An empty widget stands in when no builder gave a page, so the stack code has a widget to
    // show.
    if (!page) page = new QWidget;
    if (page->objectName().isEmpty()) page->setObjectName(QStringLiteral("page"));
    entry->setPage(page);
    _view->showPage(page);
    ++_built;
    return entry;
}

void AppRouter::showError(const QUrl& location) {
    routerLog().warning(QStringLiteral("No page for %1").arg(location.toString()));
    // _location and the stack stay as they are, which lets pop() return to the page by closing the
    // sheet.
    _sheetLocation = location;
    _sheetShown = true;
    if (_pages.error) _view->showSheet(_pages.error(*this));
    emit locationChanged();
}

void AppRouter::navigate(const QUrl& target, bool push) {
    if (_navigating) {
        // A page built during a navigation asked for another: it follows this one.
        _pending = std::make_pair(target, push);
        return;
    }
    _navigating = true;
    const Resolution resolution = resolve(target);
    if (resolution.outcome != Outcome::page) {
        // After too many redirects the sheet names the location first asked for, not the point
        // where the chain was cut.
        showError(resolution.outcome == Outcome::notFound ? resolution.location : target);
    } else {
        if (_sheetShown) {
            _sheetShown = false;
            _view->closeSheet();
        }
        const RouteState& state = *resolution.state;
        const QString identity = identityOf(state);
        PageEntry* current = currentEntry();
        // A push never reuses the page, even for the same identity, since pop() needs an entry of
        // its own to remove.
        if (!push && current && current->identity() == identity) {
            current->setState(state);
        } else {
            PageEntry* replaced = push ? nullptr : current;
            // Removed before the build, so until the new entry is appended currentEntry() gives
            // the entry under it, or null.
            if (replaced) _stack.removeLast();
            PageEntry* entry = build(state, identity);
            _stack.append(entry);
            if (replaced) {
                // The old page may be the one whose button asked for this move.
                if (replaced->page()) replaced->page()->hide();
                replaced->deleteLater();
            }
            emit pageShown(entry->page());
        }
        const bool moved = _location != resolution.location;
        _location = resolution.location;
        // A push reports a change even to the same location, because the stack has grown.
        if (moved || push) emit locationChanged();
    }
    // Cleared only after the signals, so a move asked for by their receivers also waits for its
    // turn below.
    _navigating = false;
    if (_pending) {
        const auto [next, nextPush] = *_pending;
        _pending.reset();
        navigate(next, nextPush);
    }
}

// Finds the route whose chain is this one without its last link, then cuts the current segments to
// its length. Parameters keep their values: from "/customers/5/orders" under "/customers/:id" it
// gives "/customers/5".
QString AppRouter::parentLocation() const {
    const QStringList segments = pathOf(_location).split(u'/', Qt::SkipEmptyParts);
    const Compiled* compiled = compiledOf(segments);
    if (!compiled || compiled->chain.size() < 2) return QStringLiteral("/");
    const QList<const Route*> parentChain = compiled->chain.mid(0, compiled->chain.size() - 1);
    for (const Compiled& parent : _compiled)
        if (parent.chain == parentChain)
            return u'/' + segments.mid(0, parent.segments.size()).join(u'/');
    return QStringLiteral("/");
}

void AppRouter::pop() {
    if (_sheetShown) {
        _sheetShown = false;
        _view->closeSheet();
        // The first location may have failed, which leaves no page under the sheet.
        if (_stack.isEmpty()) {
            go(QStringLiteral("/"));
            return;
        }
        emit locationChanged();
        return;
    }
    if (_stack.size() <= 1) {
        // Nothing under the page (it replaced the location): its parent route (the product
        // editor goes back to the product list), or the start of the application.
        go(parentLocation());
        return;
    }
    PageEntry* top = _stack.takeLast();
    if (top->page()) top->page()->hide();
    top->deleteLater();
    PageEntry* under = _stack.last();
    _view->showPage(under->page());
    // The location comes from the uncovered entry itself; its page was kept, so nothing is
    // resolved or built again.
    _location = under->state().location;
    emit pageShown(under->page());
    emit locationChanged();
}

}  // namespace kordavel
