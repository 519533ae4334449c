#include "core/components/url_launcher/url_launcher_util.h"

#include "core/errors/app_exception.h"

#include <QDesktopServices>
#include <QRegularExpression>

namespace kordavel {

namespace {

std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> open = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    return open;
}

const QRegularExpression& phonePattern() {
    static const QRegularExpression pattern(QStringLiteral("^\\+?[0-9]{1,20}$"));
    return pattern;
}

// One address: no spaces, no second "@", nothing that would add headers or recipients.
const QRegularExpression& addressPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9.!#$%'*+/=^_`{|}~-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"));
    return pattern;
}

}  // namespace

bool UrlLauncherUtil::isAllowed(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return !url.host().isEmpty() && url.userInfo().isEmpty();
    if (scheme == QLatin1String("tel"))
        return !url.hasQuery() && !url.hasFragment() && phonePattern().match(url.path()).hasMatch();
    if (scheme == QLatin1String("mailto"))
        return !url.hasQuery() && !url.hasFragment() &&
               addressPattern().match(url.path()).hasMatch();
    return false;
}

QUrl UrlLauncherUtil::telUrl(const QString& phone) {
    const QString trimmed = phone.trimmed();
    QString digits;
    if (trimmed.startsWith(u'+')) digits += u'+';
    for (const QChar c : trimmed)
        if (c >= u'0' && c <= u'9') digits += c;
    if (!phonePattern().match(digits).hasMatch()) return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    url.setPath(digits);
    return url;
}

QUrl UrlLauncherUtil::mailtoUrl(const QString& address) {
    const QString trimmed = address.trimmed();
    if (!addressPattern().match(trimmed).hasMatch()) return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(trimmed);
    return url;
}

void UrlLauncherUtil::setOpener(std::function<bool(const QUrl&)> open) {
    opener() =
        open ? std::move(open) : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QCoro::Task<void> UrlLauncherUtil::launchURL(QString text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) throw AppException(url.errorString());
    if (!isAllowed(url) || !opener()(url))
        throw AppException(QStringLiteral("Could not launch ") + text);
    co_return;
}

}  // namespace kordavel
