/*
 * Keeps the latest load of the current company as one State and emits `changed` whenever it is
 * replaced. The constructor starts the first load, and bus events about the company start further
 * ones; their results pass through `set`.
 */
#include "core/components/images/current_company_holder.h"

#include "core/helpers/async/detached.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/management/company/company_service.h"

namespace kordavel {

CurrentCompanyHolder::CurrentCompanyHolder(CompanyService& companies, BusService& bus,
                                           QObject* parent)
    : QObject(parent), _companies(companies) {
    _changes = bus.on<DataChangedEvent>([this](const DataChangedEvent& event) {
        if (event.touches({QStringLiteral("company")})) reload();
    });
    reload();
}

void CurrentCompanyHolder::reload() {
    const int generation = ++_generation;
    // The old company and error stay in the state during a reload. The first load skips this, as
    // State starts out loading.
    if (!_state.loading) {
        State loading = _state;
        loading.loading = true;
        set(std::move(loading));
    }
    startDetached(
        this, [&companies = _companies] { return companies.getCompany(); },
        QStringLiteral("Loading the current company"),
        [this, generation](Outcome<std::optional<CompanyModel>> outcome) {
            // If load 2 starts before load 1 answers, 1 no longer equals `_generation` and that
            // answer is dropped.
            if (generation != _generation) return;
            State next;
            next.loading = false;
            if (outcome.ok())
                next.company = std::move(outcome).value();
            else
                next.error = failureMessage(outcome.failure());
            set(std::move(next));
        });
}

void CurrentCompanyHolder::set(State state) {
    _state = std::move(state);
    emit changed();
}

}  // namespace kordavel
