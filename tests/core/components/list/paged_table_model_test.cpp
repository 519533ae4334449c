/*
 * Checks a paged table model on its own, without a view: how pages replace and extend its rows,
 * what its headers, tick boxes and row actions answer, and which signals it sends. The tests drive
 * it through the calls a Qt view would make, with generated rows whose key is their id. Cell texts
 * are compared in English, so the language is set before a test and put back after it, as it lives
 * in one shared instance.
 */
#include "core/components/list/paged_table_model.h"
#include "core/services/localization/localization.h"
#include "tests/core/components/list/list_test_model.h"
#include "tests/support/temp_app_support.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kordavel;
using kordavel::test::Row;

namespace {

class PagedTableModelTest : public ::testing::Test {
  protected:
    void SetUp() override { Localization::instance().setLanguage("en"); }
    void TearDown() override { Localization::instance().setLanguage("fr"); }
    // Declared before the model, so it is built first and destroyed last.
    test::TempAppSupport support;
    PagedTableModel<Row> model{test::rowColumns(), [](const Row& r) { return r.id; }};
};

}  // namespace

TEST_F(PagedTableModelTest, PagesReplaceAndAppendUnderTheModelTester) {
    // Fatal mode ends the run at the first inconsistent signal or index, so the calls below
    // without an expectation of their own are checked too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setMultiselect(true);
    model.setPage(test::rows(1, 10), 25);
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.totalCount(), 25);
    model.appendPage(test::rows(11, 10), 25);
    EXPECT_EQ(model.rowCount(), 20);
    // An empty page adds no rows. Announced as an insertion, its last row would come before its
    // first, which Qt's item models do not allow.
    model.appendPage({}, 25);
    model.setPage(test::rows(21, 5), 25);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "R21");
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "R21-note");
    EXPECT_EQ(model.data(model.index(0, 0), PagedTableModelBase::RowKeyRole).toLongLong(), 21);
    // Key 21 is on the page and key 3 is not; the page is then emptied while both have been asked
    // for.
    model.select({21, 3});
    model.setPage({}, 0);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(PagedTableModelTest, HeadersAreTranslatedAndReannouncedOnALanguageChange) {
    model.setPage(test::rows(1, 3), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Ref.");
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), "Action");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, PagedTableModelBase::FieldRole).toString(),
              "state");
    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
    Localization::instance().setLanguage("ar");
    ASSERT_EQ(headers.size(), 1);
    // Arguments 1 and 2 are the first and last section, so a single signal covers all four
    // columns.
    EXPECT_EQ(headers[0][1].toInt(), 0);
    EXPECT_EQ(headers[0][2].toInt(), 3);
    EXPECT_EQ(cells.size(), 1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("المرجع"));
}

TEST_F(PagedTableModelTest, TheTickBoxOfTheFirstColumnIsTheSelectionKeptByKeyAcrossPages) {
    model.setPage(test::rows(1, 3), 6);
    // Without multiselect there is no tick box.
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::CheckStateRole).isValid());
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));

    model.setMultiselect(true);
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable);
    // Watched only from here, so the count leaves out whatever setMultiselect may send.
    QSignalSpy selection(&model, &PagedTableModelBase::selectionChanged);
    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.data(model.index(1, 0), Qt::CheckStateRole).value<Qt::CheckState>(),
              Qt::Checked);
    EXPECT_EQ(selection.size(), 1);
    // The selection survives the next page and shows again when the row comes back.
    model.setPage(test::rows(4, 3), 6);
    // The page now holds keys 4 to 6. Key 2, ticked in row 1 of the page before, is kept though no
    // row shows it.
    EXPECT_EQ(model.selectedKeys(), QSet<qint64>({2}));
    model.setPage(test::rows(1, 3), 6);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::CheckStateRole).value<Qt::CheckState>(),
              Qt::Checked);
    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(model.selectedKeys().isEmpty());
    // Selecting what is selected, or unselecting what is not, announces nothing.
    model.unselect({9});
    // The two are the tick and the untick of key 2; changing pages added none.
    EXPECT_EQ(selection.size(), 2);
}

TEST_F(PagedTableModelTest, AnActionRunsOnItsRowsItem) {
    QList<qint64> opened;
    QList<ListColumn<Row>> columns = test::rowColumns();
    columns[3].actions[0].run = [&opened](const Row& r) { opened << r.id; };
    PagedTableModel<Row> withAction(columns, [](const Row& r) { return r.id; });
    withAction.setPage(test::rows(7, 2), 2);
    ASSERT_EQ(withAction.actions(3).size(), 1);
    EXPECT_EQ(withAction.actions(3)[0].id, "open");
    EXPECT_TRUE(withAction.actions(0).isEmpty());
    // Row 1 of rows(7, 2) is R8, hence the single 8 expected below.
    withAction.trigger(1, 3, "open");
    withAction.trigger(5, 3, "open");    // no such row
    withAction.trigger(1, 3, "delete");  // no such action
    EXPECT_EQ(opened, QList<qint64>({8}));
}
