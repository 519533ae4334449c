#include "core/components/data_change/data_change_listener.h"

#include "core/components/data_change/live_view.h"
#include "core/helpers/theme/app_colors.h"

#include "core/components/basics/plain_label.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "norvane_shared/helpers/logger/console_logger.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kordavel {

DataChangeListener::DataChangeListener(BusService& bus, DatabaseService& database, Watched watched,
                                       std::function<void()> onDataChanged, QObject* page,
                                       std::chrono::milliseconds quiet)
    : QObject(page), _watched(std::move(watched)), _onDataChanged(std::move(onDataChanged)) {
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(quiet);
    connect(&_timer, &QTimer::timeout, this, [this] {
        if (_disposed || !_onDataChanged) return;
        try {
            _onDataChanged();
        } catch (const std::exception& error) {
            ConsoleLogger(QStringLiteral("Screens"))
                .error(QStringLiteral("Reload after a data change: ") +
                       QString::fromUtf8(error.what()));
        }
    });
    if (!_watched.keys.isEmpty())
        _subscription = bus.on<DataChangedEvent>([this](const DataChangedEvent& event) {
            if (event.touches(_watched.keys)) noticed();
        });
    if (!_watched.tables.isEmpty()) {
        Database& db = database.database();
        _tables = connect(&db, &Database::tablesChanged, this, [this](const TableSet& tables) {
            if (tables.intersects(_watched.tables)) noticed();
        });
    }
}

DataChangeListener::~DataChangeListener() {
    dispose();
}

void DataChangeListener::noticed() {
    if (_disposed) return;
    _timer.start();
}

void DataChangeListener::dispose() {
    _disposed = true;
    _timer.stop();
    _subscription.cancel();
    disconnect(_tables);
}

}  // namespace kordavel

// ---- LiveViewBase (live_view.h) ----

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
    text->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::danger().name()));
    showView(text);
}

}  // namespace kordavel
