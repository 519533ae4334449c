#pragma once

#include <QObject>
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

  signals:
    void locationChanged();
};

}  // namespace kordavel
