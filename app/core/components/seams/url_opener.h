#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kordavel {

// An address the application may hand to the system: an https address with a host, or a tel:
// or mailto: address built from a phone number's digits or an e-mail address. A text from data
// never reaches the system as it stands: it is parsed and built again here, or refused.
class SafeUrl {
  public:
    // "https://..." with a host and no user or password in it; any other scheme (http, file,
    // javascript, a custom one) is none.
    static std::optional<SafeUrl> https(const QString& text);
    // Digits with an optional leading "+"; blanks, "-", "." and brackets between them are
    // dropped ("+213 (0)555-12.34" -> "tel:+21305551234"); 3 to 20 digits, else none.
    static std::optional<SafeUrl> phone(const QString& number);
    // "name@domain.tld" of letters, digits and ._%+- ; anything else (a second "@", "?", blanks,
    // a header) is none.
    static std::optional<SafeUrl> mail(const QString& address);

    // An address as text, as data or a link gives it: "https://...", "tel:<number>" or
    // "mailto:<address>", each read by the rule of its kind above (a tel: or mailto: with a
    // query or a fragment is none); anything else is none.
    static std::optional<SafeUrl> parse(const QString& text);

    const QUrl& url() const { return _url; }

  private:
    explicit SafeUrl(QUrl url) : _url(std::move(url)) {}
    QUrl _url;
};

// Opens an address with the system's application for it.
class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    // Whether the system took it.
    virtual bool open(const SafeUrl& url) = 0;
};

// QDesktopServices.
class QtUrlOpener : public UrlOpener {
  public:
    bool open(const SafeUrl& url) override;
};

}  // namespace kordavel
