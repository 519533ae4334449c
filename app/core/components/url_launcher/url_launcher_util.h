#pragma once

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>

namespace kordavel {

// Opens addresses in the system's application for their scheme. Only three kinds are opened: an
// https address with a host, a "tel:" number of digits (with an optional leading "+") and a
// "mailto:" of one address; anything else, a text from data as it stands included, is refused.
class UrlLauncherUtil {
  public:
    // Fails with "Could not launch <url>" when the address is refused or the system cannot open
    // it, and with the parser's message when it is no address at all.
    static QCoro::Task<void> launchURL(QString url);

    // Whether the address may be opened.
    static bool isAllowed(const QUrl& url);
    // "tel:" with the digits of a phone number (and its leading "+"); invalid without digits.
    static QUrl telUrl(const QString& phone);
    // "mailto:" with one address; invalid when the text is not one address.
    static QUrl mailtoUrl(const QString& address);

    // What hands an address to the system (the desktop services unless a test gives its own);
    // it answers whether the system took it.
    static void setOpener(std::function<bool(const QUrl&)> opener);
};

}  // namespace kordavel
