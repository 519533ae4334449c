/*
 * Implements the readers of a matched location and the two text helpers for references and paths.
 * Values that are absent or malformed come back as none.
 */
#include "apps/core/router/route.h"

#include <QRegularExpression>

namespace kordavel {

std::optional<QString> RouteState::deepestName() const {
    // An unnamed deepest route gives none, not its parent's name.
    if (names.isEmpty() || names.last().isEmpty()) return std::nullopt;
    return names.last();
}

std::optional<qint64> RouteState::intParam(const QString& name) const {
    // Eighteen digits always fit in qint64, so the conversion cannot overflow. Signs and empty
    // text fail.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    const QString text = params.value(name);
    if (!digits.match(text).hasMatch()) return std::nullopt;
    return text.toLongLong();
}

std::optional<QString> RouteState::query(const QString& name) const {
    const QUrlQuery q(location);
    // A parameter present without a value gives an empty string, not none.
    if (!q.hasQueryItem(name)) return std::nullopt;
    return q.queryItemValue(name, QUrl::FullyDecoded);
}

bool isRouteReference(const QString& text) {
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return shape.match(text).hasMatch();
}

QString joinRoutePath(const QString& parent, const QString& child) {
    QStringList segments = parent.split(u'/', Qt::SkipEmptyParts);
    segments.append(child.split(u'/', Qt::SkipEmptyParts));
    return u'/' + segments.join(u'/');
}

}  // namespace kordavel
