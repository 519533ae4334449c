#pragma once

// What a call throws, so that an expectation names the failure it expects.
#include "core/errors/app_exception.h"
#include "core/services/database/connection/sqlite_exception.h"

#include <QString>

#include <exception>

namespace kordavel::test {

// The extended SQLite code (SQLITE_CONSTRAINT_FOREIGNKEY, ...) of the failure `call` throws: 0
// when it throws nothing, -1 when what it throws is no SQLite failure.
template <typename Call>
int sqliteFailureOf(Call&& call) {
    try {
        call();
    } catch (const SqliteException& failure) {
        return failure.extendedCode();
    } catch (...) {
        return -1;
    }
    return 0;
}

// The log text (see AppException::detail) of the failure `call` throws; empty when it throws
// nothing, "unknown failure" for what is not a std::exception.
template <typename Call>
QString failureDetailOf(Call&& call) {
    try {
        call();
    } catch (const std::exception& failure) {
        return detailOf(failure);
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
    return {};
}

}  // namespace kordavel::test
