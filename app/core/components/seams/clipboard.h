/*
 * Puts reading and writing clipboard text behind an interface, so that callers need not depend on
 * Qt's clipboard directly.
 */
#pragma once

#include <QString>

namespace kordavel {

// The system clipboard's text.
class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
    virtual QString text() const = 0;
};

class QtClipboard : public Clipboard {
  public:
    void setText(const QString& text) override;
    QString text() const override;
};

}  // namespace kordavel
