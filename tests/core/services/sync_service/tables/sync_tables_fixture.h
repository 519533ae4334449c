#pragma once

#include "core/services/database/connection/sql_session.h"
#include "tests/core/services/database/database_fixture.h"

#include <optional>
#include <utility>

namespace kordavel::test {

// A fresh database file and a way to run a configuration's operations as the engines do: on
// the connection's thread, inside one unit of work.
class SyncTablesFixture : public DatabaseFixture {
  protected:
    template <typename Work>
    auto session(Work work) {
        return await(db().unitOfWork(std::move(work)));
    }

    qint64 addAddress(const QString& line, const std::optional<QString>& remoteId) {
        return await(db().insert(
            "INSERT INTO \"Address\" (\"Address1\", \"Remote_ID\") VALUES (?, ?)", line, remoteId));
    }
    qint64 addTax(const QString& name, const std::optional<QString>& remoteId) {
        return await(db().insert(
            "INSERT INTO \"Tax\" (\"Name\", \"TaxType\", \"Remote_ID\") VALUES (?, 'selling', ?)",
            name, remoteId));
    }
};

}  // namespace kordavel::test
