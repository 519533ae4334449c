/*
 * Runs SQL text through the console against the fixture's database and checks what comes back as
 * text, what is refused and what is left in the table. Statements go through run(), which is
 * read-only unless the caller passes true. partners() counts rows over the same path, so the tests
 * can tell whether a failed statement left anything behind.
 */
#include "core/services/database/console/sql_console.h"
#include "tests/core/services/database/database_fixture.h"

#include <gtest/gtest.h>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class SqlConsoleTest : public DatabaseFixture {
  protected:
    ConsoleResult run(const char* sql, bool allowWrite = false) {
        return await(runConsoleStatement(service, QString::fromUtf8(sql), allowWrite));
    }
    // A missing row or cell reads as 0, because value() returns an empty default and toInt() turns
    // that into 0.
    int partners() {
        return run("SELECT COUNT(*) AS n FROM \"Partner\"").rows.value(0).value(0).toInt();
    }
};

}  // namespace

TEST_F(SqlConsoleTest, AReadAnswersItsFirstRowsColumnsAndNullAsText) {
    run("INSERT INTO \"Partner\" (\"FirstName\", \"LastName\") VALUES ('Nadia', NULL)", true);
    const ConsoleResult read = run("SELECT \"FirstName\", \"LastName\", 7 AS n FROM \"Partner\"");
    EXPECT_EQ(read.columns, (QStringList{"FirstName", "LastName", "n"}));
    ASSERT_EQ(read.rows.size(), 1);
    // Cells arrive as text: SQL NULL becomes the word "null" and the number 7 becomes "7".
    EXPECT_EQ(read.rows[0], (QStringList{"Nadia", "null", "7"}));
    EXPECT_FALSE(read.wrote);
    // No row: no columns either (they come from the first row).
    const ConsoleResult none = run("SELECT * FROM \"Partner\" WHERE 0");
    EXPECT_TRUE(none.columns.isEmpty());
    EXPECT_TRUE(none.rows.isEmpty());
}

TEST_F(SqlConsoleTest, AWriteRunsOnlyWithLeaveAndTheRefusalChangesNothing) {
    struct Case {
        const char* sql;
    };
    for (const Case c : {Case{"INSERT INTO \"Partner\" (\"FirstName\") VALUES ('Karim')"},
                         Case{"DELETE FROM \"Partner\""}, Case{"CREATE TABLE scratch (x)"},
                         Case{"UPDATE \"Partner\" SET \"FirstName\" = 'x'"}}) {
        const int before = partners();
        EXPECT_THROW(run(c.sql), ConsoleWriteRefused) << c.sql;
        EXPECT_EQ(partners(), before) << c.sql;
    }
    EXPECT_TRUE(run("INSERT INTO \"Partner\" (\"FirstName\") VALUES ('Karim')", true).wrote);
    // One row, not two: the same INSERT was refused in the loop above and must not have stored its
    // own Karim.
    EXPECT_EQ(partners(), 1);
}

TEST_F(SqlConsoleTest, EmptyTextOrTwoStatementsFailBeforeAnythingRuns) {
    // Leave to write is given here, so a throw comes from the text itself and not from the write
    // refusal.
    for (const char* sql : {"", "   ",
                            "INSERT INTO \"Partner\" (\"FirstName\") VALUES ('A'); "
                            "INSERT INTO \"Partner\" (\"FirstName\") VALUES ('B')",
                            "SELEC 1", "SELECT * FROM nowhere"}) {
        EXPECT_THROW(run(sql, true), std::exception) << sql;
    }
    EXPECT_EQ(partners(), 0);
    try {
        run("SELECT * FROM nowhere");
    } catch (const std::exception& failure) {
        EXPECT_TRUE(QString::fromUtf8(failure.what()).contains("nowhere")) << failure.what();
    }
}
