#include "apps/core/router/page_entry.h"

namespace kordavel {

PageEntry::PageEntry(QString identity, RouteState state, QObject* parent)
    : QObject(parent), _identity(std::move(identity)), _state(std::move(state)) {}

PageEntry::~PageEntry() {
    // The page goes before its holders: it reads them until its last moment.
    delete _page.data();
}

void PageEntry::setState(RouteState state) {
    _state = std::move(state);
    emit stateChanged();
}

}  // namespace kordavel
