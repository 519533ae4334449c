#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class QTabBar;

namespace kordavel {

class RouterLocation;

// A tabbed page whose selected tab lives in the "tab" query parameter of the router's location:
// opened at a location with a tab key it shows that tab, a later location with another key
// switches to it, and choosing a tab writes its key into the location (replacing it, other query
// parameters kept). A location without "tab", or with a key not in the list, shows the first tab
// and stays as it is until the user chooses one.
class UrlTabController : public QObject {
    Q_OBJECT
  public:
    // `tabs` is the page's tab bar (a QTabWidget's tabBar()); its tabs are in the keys' order.
    UrlTabController(QStringList keys, QTabBar* tabs, RouterLocation* router,
                     QObject* parent = nullptr);

    // The position of the location's "tab" value among the keys; 0 for none or an unknown key.
    static int indexIn(const QStringList& keys, const QUrl& location);
    int indexIn(const QUrl& location) const { return indexIn(_keys, location); }
    const QStringList& keys() const { return _keys; }

  private:
    void fromUrl();
    void toUrl(int index);

    QStringList _keys;
    QPointer<QTabBar> _tabs;
    QPointer<RouterLocation> _router;
    bool _applying = false;
};

}  // namespace kordavel
