#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kordavel {

class BackendClient;
class DatabaseService;

// The series in which this device numbers its documents within the bound company, so that two
// devices working offline never take the same reference: the device bound first numbers plainly
// ("INV/1/2026"), every other one with its code in the prefix ("INV-2/1/2026"). The back end
// gives the code when the device binds; it is kept with the binding, and a new binding asks again.
class DeviceSeries {
  public:
    // The back-end side, reached only when a code is asked for.
    struct Collaborators {
        std::function<BackendClient&()> backend = {};
    };

    DeviceSeries(DatabaseService& database, Collaborators collaborators)
        : _database(database), _collaborators(std::move(collaborators)) {}

    // None while no series is given yet, the empty text for the plain series.
    QCoro::Task<std::optional<QString>> code();
    // Asks the back end for this device's series while it has none; whether one is held now. A
    // back end that gives none leaves the choice to the owner (setCode).
    QCoro::Task<bool> ensure(qint64 companyId);
    // The owner's choice: one to six letters or digits, not a document prefix ("CMD", "AV"...).
    // Refused (ArgumentError, translated) for any other text, and for a code whose references
    // another device of the company has made.
    QCoro::Task<void> setCode(QString code);

  private:
    DatabaseService& _database;
    Collaborators _collaborators;
};

}  // namespace kordavel
