/*
 * Drives the SQL console page from the outside: queries run through the provider or the page's own
 * button, and the results are read back from widgets found by object name. The provider reads and
 * writes the fixture's database, and the test listens on the same bus for the change a write
 * announces. The steps of the first test build on one another, since the refused delete is the
 * statement later confirmed. The second test builds the page without ownership and looks for what
 * is left out.
 */
#include "apps/core/sql_query/sql_query_page.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class SqlQueryTest : public ScreenFixture {
  protected:
    QString header(QWidget* page, int column) {
        return shown<QTableWidget>(page, "sql-result")->horizontalHeaderItem(column)->text();
    }
};

}  // namespace

TEST_F(SqlQueryTest, ReadsShowTheirTableAWriteNeedsLeaveAndAConfirmation) {
    SqlParserProvider console(services->database, services->bus);
    auto* page = own(new SqlQueryPage(console, true));
    page->resize(900, 700);
    page->show();
    int changes = 0;
    const auto subscription = services->bus.on<DataChangedEvent>(
        [&changes](const DataChangedEvent& e) { changes += e.touches({"partner"}) ? 1 : 0; });

    await(db().execute("INSERT INTO \"Partner\" (\"FirstName\") VALUES ('Nadia')"));
    // The literal NULL gives row 0 a second cell, which the table must spell out as "null" rather
    // than leave blank.
    await(console.execute_query("SELECT \"FirstName\", NULL AS missing FROM \"Partner\""));
    settleWidgets();
    ASSERT_FALSE(console.state().failure.has_value())
        << console.state().failure->text.toStdString();
    EXPECT_EQ(header(page, 0), "FirstName");
    EXPECT_EQ(shown<QTableWidget>(page, "sql-result")->item(0, 1)->text(), "null");
    EXPECT_TRUE(shown<QLabel>(page, "sql-failure")->text().isEmpty());

    // A write without leave is refused and the last table stays.
    EXPECT_TRUE(await(console.execute_query("DELETE FROM \"Partner\"")));
    settleWidgets();
    EXPECT_FALSE(shown<QLabel>(page, "sql-failure")->text().isEmpty());
    EXPECT_EQ(header(page, 0), "FirstName");

    // With leave, the page asks first; confirmed, the write runs and the screens are told.
    shown<QCheckBox>(page, "sql-allow-writes")->setChecked(true);
    // Nothing is typed before this click: the run takes up the DELETE refused above, which is why
    // the table ends with 0 rows.
    QTest::mouseClick(shown<QPushButton>(page, "sql-run"), Qt::LeftButton);
    QWidget* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (dialog = shown<QWidget>(page, "sql-write-dialog")) != nullptr; }, 3000));
    QTest::mouseClick(shown<QPushButton>(dialog, "sql-write-confirm"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 3000));
    EXPECT_TRUE(shown<QLabel>(page, "sql-failure")->text().isEmpty());
    EXPECT_EQ(header(page, 0), "test");
    EXPECT_EQ(
        await(db().select("SELECT COUNT(*) AS n FROM \"Partner\"")).value(0).value("n").toInt(), 0);
}

TEST_F(SqlQueryTest, OnlyTheOwnerGetsTheConsole) {
    SqlParserProvider console(services->database, services->bus);
    auto* page = own(new SqlQueryPage(console, false));
    page->show();
    EXPECT_NE(shown<QLabel>(page, "sql-owner-only"), nullptr);
    // findChild also sees hidden widgets, so the button must be absent, not just invisible.
    EXPECT_EQ(page->findChild<QPushButton*>("sql-run"), nullptr);
}
