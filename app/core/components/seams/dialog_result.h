#pragma once

#include <QCoro/QCoroTask>

class QDialog;

namespace kordavel {

// Opens a dialog without a nested event loop and completes with its result once it closes
// (QDialog::Rejected when it is destroyed first), so that a coroutine can wait for the user.
QCoro::Task<int> dialogResult(QDialog* dialog);

}  // namespace kordavel
