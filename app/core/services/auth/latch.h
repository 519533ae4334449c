#pragma once

#include <QObject>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>

namespace kordavel {

// A one-time outcome that any number of coroutines can wait for: the first finish() or fail()
// decides it; later ones are ignored.
class Latch : public QObject {
    Q_OBJECT
  public:
    bool done() const { return _done; }
    void finish() { settle(nullptr); }
    void fail(std::exception_ptr error) { settle(std::move(error)); }
    // Completes when the latch is settled; rethrows its failure.
    static QCoro::Task<void> wait(std::shared_ptr<Latch> latch) {
        if (!latch->_done) co_await qCoro(latch.get(), &Latch::settled);
        if (latch->_error) std::rethrow_exception(latch->_error);
    }

  signals:
    void settled();

  private:
    void settle(std::exception_ptr error) {
        if (_done) return;
        _done = true;
        _error = std::move(error);
        emit settled();
    }
    bool _done = false;
    std::exception_ptr _error;
};

}  // namespace kordavel
