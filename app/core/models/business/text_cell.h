#pragma once

#include <QString>

#include <functional>
#include <utility>

namespace kordavel {

// The text of one editable cell, shared by the editor row and the widget bound to it. The widget
// writes what the user types with setText and follows changes through the listener.
class TextCell {
  public:
    explicit TextCell(QString text = {}) : _text(std::move(text)) {}

    const QString& text() const { return _text; }
    void setText(const QString& text) {
        if (text == _text) return;
        _text = text;
        if (_listener) _listener(_text);
    }
    void clear() { setText(QString()); }
    void setListener(std::function<void(const QString&)> listener, const void* owner = nullptr) {
        _listener = std::move(listener);
        _owner = owner;
    }
    // Only the widget that set the listener drops it: the page that replaces it may already have
    // put its own.
    void dropListener(const void* owner) {
        if (_owner != owner) return;
        _listener = {};
        _owner = nullptr;
    }

  private:
    QString _text;
    std::function<void(const QString&)> _listener;
    const void* _owner = nullptr;
};

}  // namespace kordavel
