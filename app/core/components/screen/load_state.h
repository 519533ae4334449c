#pragma once

#include <QObject>
#include <QString>

namespace kordavel {

// Where a holder's data stands, replaced whole: a load in flight, or the text of the last failure
// (in the current language; empty after a success). Lists and records share it.
struct LoadState {
    bool loading = false;
    QString error;
    bool operator==(const LoadState&) const = default;
};

// What the status line of a page binds to, whatever the holder holds: its load state, the one
// signal that tells it changed, and the way to try again after a failure.
class LoadingHolder : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    const LoadState& loadState() const { return _loadState; }
    // Asks for the data again (the status line's Retry).
    virtual void retry() = 0;
    // An operation of the page runs (a save, a removal), apart from the loads.
    virtual bool busy() const { return false; }

  signals:
    void changed();

  protected:
    void replaceLoadState(LoadState state) {
        if (state == _loadState) return;
        _loadState = std::move(state);
        emit changed();
    }

  private:
    LoadState _loadState;
};

}  // namespace kordavel
