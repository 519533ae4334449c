/*
 * Checks the text twice, strictly as a URL and then through SafeUrl, and hands only the rebuilt
 * SafeUrl to the one opener shared by the whole process.
 */
#include "core/components/url_launcher/url_launcher_util.h"

#include "core/components/seams/url_opener.h"
#include "core/errors/app_exception.h"

namespace kordavel {

namespace {

QtUrlOpener& systemOpener() {
    static QtUrlOpener opener;
    return opener;
}

UrlOpener*& currentOpener() {
    static UrlOpener* opener = &systemOpener();
    return opener;
}

}  // namespace

QUrl UrlLauncherUtil::telUrl(const QString& phone) {
    const auto url = SafeUrl::phone(phone);
    return url ? url->url() : QUrl();
}

QUrl UrlLauncherUtil::mailtoUrl(const QString& address) {
    const auto url = SafeUrl::mail(address);
    return url ? url->url() : QUrl();
}

void UrlLauncherUtil::setOpener(UrlOpener* opener) {
    // Null falls back to the system opener, so launchURL can use the pointer without a check.
    currentOpener() = opener ? opener : &systemOpener();
}

QCoro::Task<void> UrlLauncherUtil::launchURL(QString text) {
    const QUrl parsed(text, QUrl::StrictMode);
    // Thrown inside a coroutine: the failure surfaces when the caller awaits the task, not at the
    // call.
    if (!parsed.isValid()) throw AppException(parsed.errorString());
    const auto url = SafeUrl::parse(text);
    if (!url || !currentOpener()->open(*url))
        throw AppException(QStringLiteral("Could not launch ") + text);
    co_return;
}

}  // namespace kordavel
