#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

namespace kordavel {

// What a component may know of the router: the location on screen, its changes, and a move to
// another location that replaces the current one (no new page on top). The application's router
// is one; components never reach the pages' tree.
class RouterLocation : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // The current location: path and query ("/financials/cash_journal?tab=gaps"); empty before
    // the first navigation.
    virtual QUrl location() const = 0;
    // Goes to the location in place of the current one.
    virtual void replaceLocation(const QUrl& location) = 0;
    // Goes to a named route with its path parameters (each one segment, percent-encoded) and
    // query parameters; false, and no move, when the name is unknown, a parameter is missing or
    // an id or a reference does not have its form. Pages reach the router through this, so that
    // the router may include them.
    virtual bool goNamed(const QString& name, const QMap<QString, QString>& params = {},
                         const QMap<QString, QString>& query = {}) = 0;

  signals:
    void locationChanged();
};

}  // namespace kordavel
