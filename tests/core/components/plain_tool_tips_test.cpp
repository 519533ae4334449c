/*
 * Checks that tooltip text holding angle brackets and an ampersand is displayed character for
 * character, both for a plain widget and for a cell of a list. The test installs the tooltip
 * handling, sends each target the help event that a resting mouse would cause, and compares the
 * text of the visible tooltip label with the text that was set.
 */
#include "core/components/basics/plain_tool_tips.h"
#include "tests/core/components/component_support.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

using namespace kordavel;
using kordavel::test::ComponentTest;

namespace {

using PlainToolTipsTest = ComponentTest;

// What the tooltip on screen reads, as its label renders it.
QString shownToolTip() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() != QLatin1String("qtooltip_label") || !widget->isVisible())
            continue;
        auto* label = qobject_cast<QLabel*>(widget);
        if (!label) continue;
        if (label->textFormat() == Qt::PlainText) return label->text();
        // Rendering the label's text and taking the plain text back makes the two kinds of markup
        // differ: an escaped tag reads as it was typed, while a live tag would vanish and fail the
        // comparison.
        QTextDocument rendered;
        rendered.setHtml(label->text());
        return rendered.toPlainText();
    }
    return {};
}

// A widget's tooltip and a list cell's tooltip that look like markup read as they are.
TEST_F(PlainToolTipsTest, ADataToolTipReadsAsItIsNeverAsMarkup) {
    ASSERT_TRUE(PlainToolTips::install());
    EXPECT_EQ(PlainToolTips::install(), PlainToolTips::install());
    const QString name = QStringLiteral("<b>RELPROBE</b> <img src=\"/etc/passwd\"> & co");
    QWidget window;
    window.resize(400, 300);
    auto* button = new QWidget(&window);
    button->setGeometry(0, 0, 100, 30);
    button->setToolTip(name);
    auto* list = new QListWidget(&window);
    list->setGeometry(0, 40, 300, 200);
    auto* item = new QListWidgetItem(QStringLiteral("Sarl"), list);
    item->setToolTip(name + QStringLiteral("\nline two"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        const char* what;
        QWidget* target;
        QPoint at;
        QString reads;
    };
    // The rectangle of an item is in viewport coordinates, so the list case sends its event to the
    // viewport and not to the list. The list must have been laid out first.
    const QPoint cell = list->visualItemRect(item).center();
    const Case cases[] = {
        {"a widget", button, QPoint(5, 5), name},
        {"a list cell", list->viewport(), cell, name + QStringLiteral("\nline two")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QToolTip::hideText();
        QHelpEvent event(QEvent::ToolTip, c.at, c.target->mapToGlobal(c.at));
        QApplication::sendEvent(c.target, &event);
        ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
        EXPECT_EQ(shownToolTip(), c.reads);
    }
    QToolTip::hideText();
}

}  // namespace
