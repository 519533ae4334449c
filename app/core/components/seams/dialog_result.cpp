/*
 * Turns a dialog's closing, or its destruction, into one result that a coroutine can await.
 */
#include "core/components/seams/dialog_result.h"

#include "core/helpers/async/latch.h"

#include <QDialog>

#include <memory>

namespace kordavel {

QCoro::Task<int> dialogResult(QDialog* dialog) {
    // Shared with the lambdas, which may run after this coroutine's frame is gone.
    auto closed = std::make_shared<Latch>();
    auto result = std::make_shared<int>(QDialog::Rejected);
    QObject::connect(dialog, &QDialog::finished, dialog, [closed, result](int code) {
        *result = code;
        closed->finish();
    });
    QObject::connect(dialog, &QObject::destroyed, [closed] { closed->finish(); });
    dialog->open();
    co_await closed->wait();
    co_return *result;
}

}  // namespace kordavel
