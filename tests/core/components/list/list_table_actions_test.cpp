#include "core/components/list/list_controller.h"
#include "core/components/list/list_table_view.h"
#include "core/services/localization/localization.h"
#include "tests/core/components/list/list_test_model.h"
#include "tests/support/row_actions.h"
#include "tests/support/temp_app_support.h"
#include "tests/support/widget_lookup.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QFontInfo>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace kordavel;
using kordavel::test::Row;

namespace {

// The table over rows with three actions: "open" everywhere, "print" disabled on the rows done
// (with the reason), "cancel" (no icon: its text) on the open rows only.
class ListTableActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Localization::instance().setLanguage("en");
        using Column = ListColumn<Row>;
        QList<Column> columns = test::rowColumns();
        Column& actions = columns.last();
        const auto ran = [this](const char* id) {
            return [this, id](const Row& r) {
                this->ran << QStringLiteral("%1 %2").arg(id).arg(r.id);
            };
        };
        actions.actions = {
            {{"open", "common.open", "document-open"}, ran("open")},
            {{"print", "common.print", "document-print"},
             ran("print"),
             [](const Row& r) {
                 return RowActionState{.enabled = r.state != "done", .reason = "Not yet"};
             }},
            {{"cancel", "common.cancel", QString()},
             ran("cancel"),
             [](const Row& r) { return RowActionState{.shown = r.state == "open"}; }},
        };
        model = std::make_unique<PagedTableModel<Row>>(columns, [](const Row& r) { return r.id; });
        controller =
            std::make_unique<ListController>(*model, ListOptions{}, [](const ListQuery&) {});
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        before = new QLineEdit(window.get());
        column->addWidget(before);
        view = new ListTableView(*controller, window.get());
        column->addWidget(view);
        window->resize(1100, 600);
        window->show();
        model->setPage(test::rows(1, 4), 4);
        test::settleWidgets();
    }
    void TearDown() override {
        window.reset();
        Localization::instance().setLanguage("fr");
    }
    std::optional<test::ShownRowAction> action(const QString& id, int row) {
        return test::shownRowAction(window.get(), id, row);
    }
    void key(Qt::Key k) { QTest::keyClick(view->table(), k); }

    test::TempAppSupport support;
    std::unique_ptr<PagedTableModel<Row>> model;
    std::unique_ptr<ListController> controller;
    std::unique_ptr<QWidget> window;
    QLineEdit* before = nullptr;
    ListTableView* view = nullptr;
    QStringList ran;
};

}  // namespace

TEST_F(ListTableActionsTest, EachActionAnswersItsClickWithItsTooltipAndTheRowsState) {
    // Row 0 is R1 ("open"), row 1 is R2 ("done").
    ASSERT_TRUE(action("open", 0));
    EXPECT_TRUE(action("cancel", 0));
    EXPECT_FALSE(action("cancel", 1)) << "hidden on a row done";
    EXPECT_EQ(action("open", 0)->accessibleName(), "Open");
    EXPECT_EQ(action("cancel", 0)->toolTip(), "Cancel");
    EXPECT_TRUE(action("print", 0)->isEnabled());
    EXPECT_FALSE(action("print", 1)->isEnabled());
    EXPECT_EQ(action("print", 1)->toolTip(), "Print\nNot yet");
    // The cell tells assistive technologies which actions it offers.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view->table());
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->tableInterface(), nullptr);
    QAccessibleInterface* cell = table->tableInterface()->cellAt(0, 3);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), "Open, Print, Cancel");

    action("open", 0)->click();
    action("cancel", 0)->click();
    action("print", 1)->click();
    action("print", 2)->click();
    EXPECT_EQ(ran, QStringList({"open 1", "cancel 1", "print 3"})) << "a disabled one does nothing";
    // Pressed on one action and let go off it, like a button: nothing runs.
    const test::ShownRowAction open = *action("open", 3);
    QTest::mousePress(open.target(), Qt::LeftButton, {}, open.rect().center());
    QTest::mouseRelease(open.target(), Qt::LeftButton, {},
                        open.rect().bottomRight() + QPoint(30, 0));
    EXPECT_EQ(ran.size(), 3);
    // A larger font (the application's follows the window's width) widens an action shown as
    // its text.
    const int narrow = action("cancel", 0)->rect().width();
    QFont larger = view->table()->font();
    larger.setPixelSize(QFontInfo(larger).pixelSize() * 3 / 2);
    view->table()->setFont(larger);
    test::settleWidgets();
    EXPECT_GT(action("cancel", 0)->rect().width(), narrow);
    // Actions on a new page are those of its rows.
    model->setPage(test::rows(2, 1), 1);
    test::settleWidgets();
    EXPECT_FALSE(action("cancel", 0));
    EXPECT_FALSE(action("open", 1));
}

// An action stands where it stands in the other rows, whatever its row hides beside it, in both
// directions.
TEST_F(ListTableActionsTest, EachActionKeepsItsPlaceFromRowToRow) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        window->setLayoutDirection(direction);
        test::settleWidgets();
        // R1 and R3 show "cancel", R2 and R4 do not.
        for (const char* id : {"open", "print"})
            for (int row = 1; row < 4; ++row) {
                ASSERT_TRUE(action(id, row)) << id << ' ' << row;
                EXPECT_EQ(action(id, row)->rect().x(), action(id, 0)->rect().x())
                    << id << " in row " << row;
            }
        EXPECT_EQ(action("cancel", 2)->rect().x(), action("cancel", 0)->rect().x());
    }
}

TEST_F(ListTableActionsTest, TheKeyboardReachesEachActionOfARowAndRunsIt) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        ran.clear();
        window->setLayoutDirection(direction);
        test::settleWidgets();
        const Qt::Key forward = direction == Qt::LeftToRight ? Qt::Key_Right : Qt::Key_Left;
        const Qt::Key back = direction == Qt::LeftToRight ? Qt::Key_Left : Qt::Key_Right;
        // The first action leads: on the right in a right-to-left layout.
        const QRect first = action("open", 0)->rect(), second = action("print", 0)->rect();
        EXPECT_EQ(first.center().x() < second.center().x(), direction == Qt::LeftToRight);

        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(view->table()->hasFocus());
        view->table()->setCurrentIndex(model->index(0, 0));
        // Across the cells to the actions, then from one action to the next.
        for (int i = 0; i < 3; ++i) key(forward);
        ASSERT_EQ(view->table()->currentIndex().column(), 3);
        key(Qt::Key_Return);
        key(forward);
        key(Qt::Key_Space);
        key(forward);
        key(Qt::Key_Enter);
        // Past the last one, nothing further.
        key(forward);
        EXPECT_EQ(view->table()->currentIndex().column(), 3);
        // The next row has no "cancel": the focus is on its last action, "print", disabled there.
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        key(back);
        key(Qt::Key_Return);
        EXPECT_EQ(ran, QStringList({"open 1", "print 1", "cancel 1", "open 2"}));
        // Back past the first action, the cell before.
        key(back);
        EXPECT_EQ(view->table()->currentIndex().column(), 2);
    }
}
