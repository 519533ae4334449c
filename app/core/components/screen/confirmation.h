#pragma once

#include "core/components/basics/text_views.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

namespace kordavel {

// A question asked before an action: its texts (read again at every change of language) and
// whether the action destroys something.
struct Confirmation {
    // The object names' prefix: "<name>Dialog", "<name>Message", "<name>Ok", "<name>Cancel".
    QString name = QStringLiteral("confirm");
    TextSource title = {};
    TextSource message = {};
    // "generic_confirm" and "generic_cancel" when none.
    TextSource confirmLabel = {};
    TextSource cancelLabel = {};
    // The danger body: the large error icon above the message, and the confirm button in the
    // danger tone.
    bool danger = false;
    // The message's object name when it is not "<name>Message".
    QString messageName = {};
};

// The body of a confirmation: the message (centred under the error icon in the danger body).
QWidget* confirmationBody(const Confirmation& confirmation);

// Asks and answers true only when the confirm button closed the dialog (Enter presses it,
// Escape cancels, and so does a dialog destroyed before an answer).
QCoro::Task<bool> confirm(QWidget* context, Confirmation confirmation);

// Asks over UIHelper's action dialog and runs `action` on confirm, with the button busy: a
// failure shows its text in the dialog, which stays open; true once the action succeeded.
QCoro::Task<bool> confirmAndRun(QWidget* context, Confirmation confirmation,
                                std::function<QCoro::Task<void>()> action);

}  // namespace kordavel
