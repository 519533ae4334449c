#pragma once

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

namespace kordavel {

class UrlOpener;

// Opens addresses in the system's application for their scheme, through SafeUrl: only an https
// address with a host, a "tel:" number and a "mailto:" of one address are opened, each built again
// from its parts; anything else, a text from data as it stands included, is refused.
class UrlLauncherUtil {
  public:
    // Fails with "Could not launch <url>" when the address is refused or the system cannot open
    // it, and with the parser's message when it is no address at all.
    static QCoro::Task<void> launchURL(QString url);

    // "tel:" with the digits of a phone number (and its leading "+"); invalid when the text is
    // not a number (SafeUrl::phone).
    static QUrl telUrl(const QString& phone);
    // "mailto:" with one address; invalid when the text is not one address (SafeUrl::mail).
    static QUrl mailtoUrl(const QString& address);

    // What hands an address to the system: the desktop services, unless a test gives its own
    // (none puts the desktop services back). The opener must outlive its use.
    static void setOpener(UrlOpener* opener);
};

}  // namespace kordavel
