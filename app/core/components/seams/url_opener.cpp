/*
 * Turns text into an address only when it matches one of three strict forms, and opens such
 * addresses with the desktop's handler. SafeUrl's constructor is private, so these factories are
 * the way from a text to open().
 */
#include "core/components/seams/url_opener.h"

#include <QDesktopServices>
#include <QRegularExpression>

namespace kordavel {

std::optional<SafeUrl> SafeUrl::https(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
        !url.userInfo().isEmpty())
        return std::nullopt;
    return SafeUrl(url);
}

std::optional<SafeUrl> SafeUrl::phone(const QString& number) {
    QString digits = number.trimmed();
    static const QRegularExpression separators(QStringLiteral(R"([\s\-\.\(\)])"));
    digits.remove(separators);
    static const QRegularExpression shape(QStringLiteral(R"(^\+?[0-9]{3,20}$)"));
    // Checked after the separators are gone, so "12-3" passes as 123 while "12" is too short.
    if (!shape.match(digits).hasMatch()) return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    url.setPath(digits);
    return SafeUrl(url);
}

std::optional<SafeUrl> SafeUrl::mail(const QString& address) {
    const QString trimmed = address.trimmed();
    static const QRegularExpression shape(
        QStringLiteral(R"(^[A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,}$)"));
    if (!shape.match(trimmed).hasMatch()) return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(trimmed);
    return SafeUrl(url);
}

// The tel: and mailto: forms are rebuilt from the path alone. path() decodes escapes first, so
// "tel:+213%20555" reaches phone() as "+213 555" and becomes "tel:+213555".
std::optional<SafeUrl> SafeUrl::parse(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return https(text);
    if (url.hasQuery() || url.hasFragment()) return std::nullopt;
    if (scheme == QLatin1String("tel")) return phone(url.path());
    if (scheme == QLatin1String("mailto")) return mail(url.path());
    return std::nullopt;
}

bool QtUrlOpener::open(const SafeUrl& url) {
    return QDesktopServices::openUrl(url.url());
}

}  // namespace kordavel
