/*
 * Stacks message widgets in a column above a footer row. A caller finds its window's dock with of
 * and hands a message over with take; holds then answers from the parent pointer, the only record
 * kept.
 */
#include "core/components/feedback_dock/feedback_dock.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kordavel {

FeedbackDock::FeedbackDock(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("feedback_dock"));
    // The fixed height policy ties the strip to its content's height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 10, 4);
    column->setSpacing(8);
    _messages = new QVBoxLayout;
    _messages->setContentsMargins(0, 0, 0, 0);
    _messages->setSpacing(8);
    column->addLayout(_messages);
    _footer = new QHBoxLayout;
    _footer->setContentsMargins(0, 0, 0, 0);
    _footer->addStretch(1);
    column->addLayout(_footer);
}

FeedbackDock* FeedbackDock::of(const QWidget* host) {
    if (!host) return nullptr;
    const QWidget* window = host->window();
    // isVisibleTo also accepts a dock whose window is not on screen yet.
    for (FeedbackDock* dock : window->findChildren<FeedbackDock*>())
        if (dock->isVisibleTo(const_cast<QWidget*>(window))) return dock;
    return nullptr;
}

void FeedbackDock::take(QWidget* message, Qt::Alignment side) {
    message->setParent(this);
    _messages->addWidget(message, 0, side);
    // setParent hides a widget, so it has to be shown again.
    message->show();
}

bool FeedbackDock::holds(const QWidget* message) const {
    return message && message->parentWidget() == this;
}

}  // namespace kordavel
