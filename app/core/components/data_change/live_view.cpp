/*
 * Swaps the single view a host shows while its data loads: a progress bar, then the view of the
 * value or a failure label. Changed keys and database writes both lead to run(), which the
 * subclass supplies and which reports back through showView() or showError(). The constructor
 * starts no run, since run() is still pure virtual there, so the first load has to be started
 * afterwards.
 */
#include "core/components/data_change/live_view.h"

#include "core/components/basics/plain_label.h"
#include "core/components/theme/tone.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kordavel {

LiveViewBase::LiveViewBase(DatabaseService& database, QVariantList keys, QWidget* parent)
    : QWidget(parent), _keys(std::move(keys)) {
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    showView(nullptr);
    // Every write to any table: which tables changed is not looked at.
    connect(&database.database(), &Database::tablesChanged, this, [this] { run(); });
}

void LiveViewBase::setKeys(QVariantList keys) {
    if (keys == _keys) return;
    _keys = std::move(keys);
    run();
}

void LiveViewBase::showView(QWidget* view) {
    // The view already shown (a builder that kept its page) stays as it is.
    if (view && view == _view) return;
    // Noted before the bar is made, because view is no longer null when the alignment is chosen
    // below.
    const bool placeholder = view == nullptr;
    if (placeholder) {
        auto* busy = new QProgressBar;
        busy->setObjectName(QStringLiteral("liveViewProgress"));
        busy->setRange(0, 0);
        busy->setMaximumWidth(160);
        view = busy;
    }
    if (_view) {
        _layout->removeWidget(_view);
        // Deleted from the event loop, as the old view may be handling the very event that led
        // here.
        _view->deleteLater();
    }
    _view = view;
    if (placeholder)
        _layout->addWidget(_view, 0, Qt::AlignCenter);
    else
        _layout->addWidget(_view);
}

void LiveViewBase::showError(const std::exception_ptr& failure) {
    auto* text = new PlainLabel(failureText(failure));
    text->setObjectName(QStringLiteral("liveViewError"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    setTone(text, Tone::danger);
    showView(text);
}

}  // namespace kordavel
