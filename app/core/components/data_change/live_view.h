#pragma once

#include <QVariant>
#include <QWidget>

#include <exception>

class QVBoxLayout;

namespace kordavel {

class DatabaseService;

// The frame of a view whose data loads asynchronously and loads again after every write to any
// table of the local database, with no delay: a progress indicator until the first run ends,
// then the view of the last value or the failure's text. Each run takes a ticket; only the
// newest run's outcome is shown, and the shown view stays while a later run goes on.
class LiveViewBase : public QWidget {
  public:
    LiveViewBase(DatabaseService& database, QVariantList keys, QWidget* parent);
    // Keys that differ from the last ones (in length or by value) start a run.
    void setKeys(QVariantList keys);
    // Runs the loader again (a change of language redraws the view so).
    void reload() { run(); }
    bool loaded() const { return _loaded; }
    int runs() const { return _counter; }

  protected:
    virtual void run() = 0;
    virtual QString failureText(const std::exception_ptr& failure) const = 0;
    // Replaces the shown view (none: the progress indicator); the view already shown stays.
    void showView(QWidget* view);
    void showError(const std::exception_ptr& failure);
    int nextTicket() { return ++_counter; }
    bool current(int ticket) const { return ticket == _counter; }
    void markLoaded() { _loaded = true; }

  private:
    QVBoxLayout* _layout;
    QWidget* _view = nullptr;
    QVariantList _keys;
    int _counter = 0;
    bool _loaded = false;
};

}  // namespace kordavel
