#pragma once

#include "core/models/company/company_model.h"
#include "core/services/bus_service/bus_service.h"

#include <QObject>
#include <QString>

#include <optional>

namespace kordavel {

class CompanyService;

// The current company as the screens show it: loaded from the company service, and loaded again
// whenever a data change touches the company while the holder lives.
class CurrentCompanyHolder : public QObject {
    Q_OBJECT
  public:
    struct State {
        bool loading = true;
        std::optional<CompanyModel> company{};
        // The failure of the last load, empty when it succeeded.
        QString error{};
    };

    CurrentCompanyHolder(CompanyService& companies, BusService& bus, QObject* parent = nullptr);

    const State& state() const { return _state; }
    // Starts a load; an answer overtaken by a later load is dropped.
    void reload();

  signals:
    void changed();

  private:
    void set(State state);

    CompanyService& _companies;
    BusSubscription _changes;
    State _state;
    int _generation = 0;
};

}  // namespace kordavel
