/*
 * Test base that pairs a database service with a temporary support folder and gathers the
 * statement log in a list; set-up installs the log sink, and tear-down closes the service before
 * the previous sink goes back.
 */
#pragma once

#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "tests/support/async.h"
#include "tests/support/temp_app_support.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace kordavel::test {

// A database service on a fresh application-support folder, with the statement log captured.
class DatabaseFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        _previousSink = StatementLog::setSink([this](const QString& line) { log.append(line); });
    }
    void TearDown() override {
        test::settleDetached();
        await(service.close());
        StatementLog::setSink(std::move(_previousSink));
    }

    AppDatabase& db() { return service.database(); }

    // Declared before the service, so the folder is made first and outlives it.
    TempAppSupport support;
    DatabaseServiceImpl service;
    QStringList log;

  private:
    StatementLog::Sink _previousSink;
};

}  // namespace kordavel::test
