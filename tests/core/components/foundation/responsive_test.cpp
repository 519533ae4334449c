/*
 * Widths, wheel turns and drags are fed to the responsive and shared widgets, and the tests check
 * which layout, geometry or refresh follows. The layout tests show real widgets, resize them and
 * run the pending events before they read a result, because a layout settles only while events are
 * handled. The refresh test holds its refresh open with a latch, so that it can act while one is
 * running.
 */
#include "core/components/responsive/responsive_tiles.h"
#include "core/components/responsive/wide_content.h"
#include "core/helpers/async/latch.h"
#include "norvane_shared/components/double_back_to_close_app.h"
#include "norvane_shared/components/empty_list_view.h"
#include "norvane_shared/components/pull_to_refresh_wrapper.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace kordavel;

// Both limits belong to the smaller size: 480 is still mobile and 1024 still tablet, and half a
// pixel more crosses over. NaN compares false with every number, so a test such as width > 480
// lets it fall through to mobile, while width <= 480 would not.
TEST(DeviceSize, BreakpointsAt480And1024) {
    struct Case {
        double width;
        DeviceSize size;
    };
    for (const Case& c : {Case{0, DeviceSize::mobile}, Case{480, DeviceSize::mobile},
                          Case{480.5, DeviceSize::tablet}, Case{481, DeviceSize::tablet},
                          Case{1024, DeviceSize::tablet}, Case{1024.5, DeviceSize::desktop},
                          Case{1025, DeviceSize::desktop}, Case{std::nan(""), DeviceSize::mobile}})
        EXPECT_EQ(deviceSizeForWidth(c.width), c.size) << c.width;
}

TEST(ResponsiveLayoutBuilder, TheWindowsWidthPicksTheLayoutAndASwitchKeepsWhatLivesAbove) {
    // What a page keeps above its layouts (its state holder) and what each layout reads of it.
    QObject holder;
    holder.setProperty("typed", "CMD/12");
    QList<DeviceSize> built;
    // One function serves all three sizes and records each call, so the list shows how often a
    // layout was built. The label reads its text from the holder when it is built, which is how a
    // new layout proves that the state above it survived.
    auto variant = [&](DeviceSize size) {
        built << size;
        auto* label = new QLabel(holder.property("typed").toString());
        label->setObjectName(size == DeviceSize::mobile   ? "phone"
                             : size == DeviceSize::tablet ? "tablet"
                                                          : "desktop");
        return label;
    };
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The builder is given less room than the window: the window's width still decides.
    layout->setContentsMargins(200, 0, 200, 0);
    auto* builder = new ResponsiveLayoutBuilder(variant, variant, variant);
    layout->addWidget(builder);
    // The margins take 400 of the width: at 1280 the builder itself has only 880, which would be a
    // tablet by its own width, yet desktop is expected.
    window.resize(1280, 800);
    window.show();
    struct Case {
        int width;
        const char* shown;
    };
    // Seven widths cross a limit only three times: 1025 to 1024, 481 to 480 and 400 to 1100. With
    // the first build that makes four.
    for (const Case& c :
         {Case{1280, "desktop"}, Case{1025, "desktop"}, Case{1024, "tablet"}, Case{481, "tablet"},
          Case{480, "phone"}, Case{400, "phone"}, Case{1100, "desktop"}}) {
        window.resize(c.width, 800);
        QCoreApplication::processEvents();
        ASSERT_NE(builder->currentLayout(), nullptr);
        EXPECT_EQ(builder->currentLayout()->objectName(), c.shown) << c.width;
        EXPECT_EQ(qobject_cast<QLabel*>(builder->currentLayout())->text(), "CMD/12");
    }
    // A layout is built once per crossing, not per resize.
    EXPECT_EQ(built, QList<DeviceSize>({DeviceSize::desktop, DeviceSize::tablet, DeviceSize::mobile,
                                        DeviceSize::desktop}));
    EXPECT_EQ(holder.property("typed").toString(), "CMD/12");
}

TEST(ResponsiveTiles, TwoARowOnAPhoneAndAWrappingRowElsewhere) {
    QList<QWidget*> tiles;
    for (int i = 0; i < 3; ++i) tiles << new QLabel(QString::number(i));
    ResponsiveTiles phone(DeviceSize::mobile, tiles);
    auto* grid = qobject_cast<QGridLayout*>(phone.layout());
    ASSERT_NE(grid, nullptr);
    // Three tiles at two a row need two rows, with the third tile alone in the second.
    EXPECT_EQ(phone.rowCount(), 2);
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->itemAtPosition(1, 0)->widget(), tiles[2]);
    // An item that spans columns is found at every cell it covers, so null here also shows that
    // the last tile is not stretched over the row.
    EXPECT_EQ(grid->itemAtPosition(1, 1), nullptr);
    EXPECT_EQ(grid->horizontalSpacing(), 12);
    EXPECT_EQ(grid->verticalSpacing(), 12);

    QList<QWidget*> wide;
    for (int i = 0; i < 3; ++i) {
        auto* tile = new QLabel(QString::number(i));
        // Fixed sizes make the positions below predictable.
        tile->setFixedSize(100, 40);
        wide << tile;
    }
    ResponsiveTiles desktop(DeviceSize::desktop, wide);
    desktop.resize(230, 200);
    desktop.show();
    QCoreApplication::processEvents();
    // Rows are counted for the phone's grid only; the wrapping row reports 0 even when it breaks
    // into two lines.
    EXPECT_EQ(desktop.rowCount(), 0);
    // 100 + 12 + 100 fit in 230; the third tile goes to a second line 12 below.
    EXPECT_EQ(wide[1]->x() - wide[0]->x(), 112);
    // One tile's height and one gap: 40 + 12 = 52.
    EXPECT_EQ(wide[2]->y() - wide[0]->y(), 52);
}

TEST(WideContent, ScrollsSidewaysOnlyWhenNarrowerThanItsMinimum) {
    auto* child = new QLabel("wide");
    WideContent content(1000, child);
    content.resize(1000, 300);
    content.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(content.horizontalScrollBar()->isVisible());
    // At exactly the minimum the child gets the full 1000, so a frame or margin that took even one
    // pixel would fail here. Below the minimum the child keeps 1000 and the bar appears; above it
    // the child grows along.
    EXPECT_EQ(child->width(), 1000);
    content.resize(999, 300);
    QCoreApplication::processEvents();
    EXPECT_TRUE(content.horizontalScrollBar()->isVisible());
    EXPECT_EQ(child->width(), 1000);
    content.resize(1400, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(child->width(), 1400);
}

TEST(EmptyListView, TheTitleOnlyWhenThereIsOne) {
    EmptyListView empty("No items found.");
    auto* title = empty.findChild<QLabel*>("empty_list_title");
    ASSERT_NE(title, nullptr);
    // A widget counts as visible only once its parent is shown, so this has to come before the
    // check.
    empty.show();
    EXPECT_TRUE(title->isVisible());
    EXPECT_TRUE(title->font().bold());
    empty.setTitle(QString());
    EXPECT_FALSE(title->isVisible());
}

TEST(PullToRefreshWrapper, PullingPastTheTopRefreshesOnceUntilTheRefreshEnds) {
    auto* list = new QListWidget;
    // Fifty rows overflow the height of 200, which gives the list room to be scrolled away from
    // its top.
    for (int i = 0; i < 50; ++i) list->addItem(QString::number(i));
    auto gate = std::make_shared<Latch>();
    int refreshes = 0;
    PullToRefreshWrapper wrapper(list, [&refreshes, gate]() -> QCoro::Task<void> {
        ++refreshes;
        // The refresh stays suspended here until the test finishes the gate, which keeps the
        // wrapper refreshing for the checks in between.
        co_await gate->wait();
    });
    wrapper.resize(300, 200);
    wrapper.show();
    auto* indicator = wrapper.findChild<QProgressBar*>("pull_to_refresh_indicator");
    ASSERT_NE(indicator, nullptr);
    EXPECT_FALSE(indicator->isVisible());
    // A positive delta is a turn up, and 120 is one notch of a common wheel. The event is sent
    // directly, so its effect can be checked as soon as the call returns.
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(10, 10), list->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list->viewport(), &event);
    };
    // Scrolled down, a turn up does not refresh.
    list->verticalScrollBar()->setValue(10);
    wheel(240);
    EXPECT_EQ(refreshes, 0);
    list->verticalScrollBar()->setValue(0);
    // One notch is not enough, but the next brings the pull to 240 and starts the refresh. The 240
    // turned while scrolled down must not count towards it, or this first notch would already
    // refresh.
    wheel(120);
    EXPECT_EQ(refreshes, 0);
    wheel(120);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(indicator->isVisible());
    // A pull during the refresh does nothing.
    wheel(240);
    EXPECT_EQ(refreshes, 1);
    gate->finish();
    // The end of the refresh is waited for, since the coroutine need not have completed when
    // finish() returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wrapper.isRefreshing(); }, 2000));
    EXPECT_FALSE(indicator->isVisible());
    // A drag down from the top refreshes too.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    // The drag covers 80 pixels, from 10 down to 90.
    QTest::mouseMove(list->viewport(), QPoint(20, 90));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, QPoint(20, 90));
    EXPECT_EQ(refreshes, 2);
}

// The very same pointer comes back, with no widget put around it, so the child can live on the
// stack.
TEST(DoubleBackToCloseApp, OnTheDesktopTheChildIsShownUnchanged) {
    QLabel child("page");
    EXPECT_EQ(DoubleBackToCloseApp::wrap(&child, "Press back again to exit"), &child);
}
