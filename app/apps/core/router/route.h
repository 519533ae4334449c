#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <optional>

class QWidget;

namespace kordavel {

class PageContext;

// A matched location: its path and query, the path parameters by name (decoded), and the names
// of the matched routes from the top to the deepest one.
struct RouteState {
    QUrl location;
    QString path;
    QMap<QString, QString> params;
    QStringList names;
    // A parameter that does not have its route's form (an id that is not a number, a reference
    // with other characters): the route shows the not-found page.
    QStringList invalidParams;
    // A route outside the shell's frame (the till's pages).
    bool outsideShell = false;

    std::optional<QString> deepestName() const;
    QString param(const QString& name) const { return params.value(name); }
    // The parameter read as a decimal integer, none when it does not read as one.
    std::optional<qint64> intParam(const QString& name) const;
    // A query parameter, none when absent.
    std::optional<QString> query(const QString& name) const;
};

// One route of the tree: a path pattern ("/orders", ":couponId", "delivery_edit/:deliveryId",
// a segment starting with ":" being a parameter), an optional name (unique in the tree), the
// page builder, an optional route-level redirect, the page's identity and its children.
struct Route {
    using PageBuilder = std::function<QWidget*(PageContext& context)>;
    using Redirect = std::function<std::optional<QString>(const RouteState& state)>;
    using Identity = std::function<QString(const RouteState& state)>;

    QString pattern;
    QString name{};
    PageBuilder page{};
    Redirect redirect{};
    // Navigations that keep the key keep the page (and its state holders); a new key builds a
    // fresh page. Without one, the key is the route's name with its path parameters.
    Identity identity{};
    // Parameters that must read as decimal integers (record ids).
    QStringList integerParams{};
    // Parameters that must be references: letters, digits, "-" and "_" only.
    QStringList referenceParams{};
    // Outside the shell's frame (the till's pages fill the window).
    bool outsideShell = false;
    QList<Route> children{};
};

// Letters, digits, "-" and "_": the only references a route takes from a location or from data.
bool isRouteReference(const QString& text);
// The full path of a child: the parent's path and the child's segments, empty ones dropped,
// behind one leading "/".
QString joinRoutePath(const QString& parent, const QString& child);

}  // namespace kordavel
