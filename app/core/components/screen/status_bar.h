#pragma once

#include "core/components/basics/text_views.h"
#include "core/components/theme/tone.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QHBoxLayout;

namespace kordavel {

class BusyIndicator;
class LoadingHolder;

// A button of a status line: "<prefix>_<id>" as its object name, its label read again at every
// change of language.
struct StatusAction {
    QString id;
    TextSource label;
    std::function<void()> onPressed;
    Tone tone = Tone::neutral;
};

// One line under a page's header that says how its data stands: a text in a tone (the failure's
// text in danger), the actions that answer it (Retry) and a busy indicator while work runs.
// Hidden when it has nothing to say. Its parts are named from a prefix: the line
// "<prefix>_status", the text "<prefix>_error", the indicator "<prefix>_busy" and each action
// "<prefix>_<id>"; each has an accessible name. Its colours come from the tone and the theme in
// force, so a change of theme restyles it in place.
class StatusBar : public QWidget {
    Q_OBJECT
  public:
    explicit StatusBar(QString prefix, QWidget* parent = nullptr);

    // The text (read again at every change of language) in its tone; an empty text hides it.
    void setMessage(TextSource text, Tone tone = Tone::danger);
    void setMessage(const QString& text, Tone tone = Tone::danger) {
        setMessage(plainText(text), tone);
    }
    void setActions(QList<StatusAction> actions);
    void setBusy(bool busy);
    // No text, no action, not busy: hidden.
    void clear();

    QString text() const;
    Tone tone() const { return _tone; }
    bool isBusy() const { return _busy; }
    QLabel* label() const { return _text; }
    QPushButton* action(const QString& id) const;

    struct Binding {
        // The indicator while a load or an operation runs (a list that shows its own loading
        // rows leaves it off).
        bool showBusy = true;
        // The Retry action beside a failure, which asks the holder again.
        bool retry = true;
        // The page's own words for a failure, given the failure's text; the failure's text
        // itself when none. Read again at every change of language.
        std::function<QString(const QString& failure)> failureText = {};
    };
    // Follows the holder from now on: its failure in danger with Retry, its busy state, nothing
    // once it loaded well. One call per line.
    void bind(LoadingHolder& holder, Binding binding);
    void bind(LoadingHolder& holder) { bind(holder, Binding{}); }
    // A line named from `prefix` bound to the holder.
    // (Overloads, not a default argument: the struct is not complete inside its class.)
    static StatusBar* boundTo(LoadingHolder& holder, const QString& prefix, QWidget* parent,
                              Binding binding);
    static StatusBar* boundTo(LoadingHolder& holder, const QString& prefix, QWidget* parent) {
        return boundTo(holder, prefix, parent, Binding{});
    }

  private:
    void retranslate();
    void restyle();
    void refresh();
    void follow(LoadingHolder& holder, const Binding& binding);

    QString _prefix;
    QLabel* _icon;
    QLabel* _text;
    BusyIndicator* _indicator;
    QHBoxLayout* _row;
    TextSource _source;
    Tone _tone = Tone::danger;
    bool _busy = false;
    QList<StatusAction> _actions;
    QList<QPushButton*> _buttons;
};

}  // namespace kordavel
