/*
 * Keeps a tab bar and the router's location in step. Location changes reach the bar through
 * fromUrl, and tab changes reach the location through toUrl. Selections made from the location are
 * marked by _applying, so toUrl ignores them.
 */
#include "core/components/url_tabs/url_tab_controller.h"

#include "core/components/routing/router_location.h"

#include <QTabBar>
#include <QUrlQuery>

namespace kordavel {

UrlTabController::UrlTabController(QStringList keys, QTabBar* tabs, RouterLocation* router,
                                   QObject* parent)
    : QObject(parent ? parent : tabs), _keys(std::move(keys)), _tabs(tabs), _router(router) {
    setObjectName(QStringLiteral("url_tabs"));
    if (_tabs && _router) {
        _applying = true;
        _tabs->setCurrentIndex(indexIn(_router->location()));
        _applying = false;
    }
    if (_tabs) connect(_tabs, &QTabBar::currentChanged, this, &UrlTabController::toUrl);
    if (_router)
        connect(_router, &RouterLocation::locationChanged, this, &UrlTabController::fromUrl);
}

int UrlTabController::indexIn(const QStringList& keys, const QUrl& location) {
    if (location.isEmpty()) return 0;
    const QString key =
        QUrlQuery(location).queryItemValue(QStringLiteral("tab"), QUrl::FullyDecoded);
    // With keys {a, b}, "?tab=b" gives 1; "?tab=x" gives -1 here and so 0.
    const int at = int(keys.indexOf(key));
    return at < 0 ? 0 : at;
}

void UrlTabController::fromUrl() {
    if (!_tabs || !_router) return;
    const int index = indexIn(_router->location());
    if (index == _tabs->currentIndex()) return;
    _applying = true;
    // Emits currentChanged before returning, so toUrl runs while the flag is still set.
    _tabs->setCurrentIndex(index);
    _applying = false;
}

void UrlTabController::toUrl(int index) {
    if (_applying || !_router || index < 0 || index >= _keys.size()) return;
    const QUrl current = _router->location();
    if (current.isEmpty()) return;
    // The location names this tab already: the two directions do not feed each other.
    if (indexIn(current) == index) return;
    QUrlQuery query(current);
    // addQueryItem appends without replacing: a leftover old "tab" would come first and be the one
    // indexIn reads.
    query.removeAllQueryItems(QStringLiteral("tab"));
    query.addQueryItem(QStringLiteral("tab"), _keys[index]);
    QUrl next = current;
    next.setQuery(query);
    _router->replaceLocation(next);
}

}  // namespace kordavel
