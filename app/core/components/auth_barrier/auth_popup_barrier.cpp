/*
 * Keeps one process-wide sign-in popup request and a stacked widget that runs rebuild when the
 * request is set. Whatever the request holds, the stack shows just the child page given at
 * construction.
 */
#include "core/components/auth_barrier/auth_popup_barrier.h"

#include <QStackedLayout>

namespace kordavel {

AuthPopup& AuthPopup::current() {
    // Made on the first call and not destroyed at exit, so the reference stays valid for late
    // callers.
    static AuthPopup* popup = new AuthPopup;
    return *popup;
}

void AuthPopup::set(std::optional<AuthPopupRequest> request) {
    _request = request;
    emit changed();
}

AuthPopupBarrier::AuthPopupBarrier(QWidget* child, QWidget* parent)
    : QWidget(parent), _child(child), _stack(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("auth_popup_barrier"));
    _stack->setStackingMode(QStackedLayout::StackAll);
    _stack->setContentsMargins(0, 0, 0, 0);
    if (child) _stack->addWidget(child);
    connect(&AuthPopup::current(), &AuthPopup::changed, this, &AuthPopupBarrier::rebuild);
    rebuild();
}

int AuthPopupBarrier::layerCount() const {
    return _stack->count();
}

void AuthPopupBarrier::rebuild() {
    // What a pending request would show above the page is not settled: the page stays alone.
    if (_child) _stack->setCurrentWidget(_child);
}

}  // namespace kordavel
