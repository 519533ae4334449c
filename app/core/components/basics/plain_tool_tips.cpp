#include "core/components/basics/plain_tool_tips.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

namespace kordavel {

namespace {

const char* const kName = "kordavelPlainToolTips";

// The tooltip an event asks for: an item view's cell under the pointer, else the widget's own.
QString toolTipFor(QWidget* widget, const QPoint& position) {
    if (auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
        view && view->viewport() == widget) {
        const QModelIndex index = view->indexAt(position);
        return index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
    }
    return widget->toolTip();
}

}  // namespace

PlainToolTips::PlainToolTips(QObject* parent) : QObject(parent) {
    setObjectName(QString::fromLatin1(kName));
}

PlainToolTips* PlainToolTips::install() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return nullptr;
    if (auto* existing = application->findChild<PlainToolTips*>(QString::fromLatin1(kName),
                                                                Qt::FindDirectChildrenOnly))
        return existing;
    auto* filter = new PlainToolTips(application);
    application->installEventFilter(filter);
    return filter;
}

QString PlainToolTips::shownAsIs(const QString& text) {
    // Rich text whose every character is escaped: what reads is the text itself, line breaks
    // kept.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

bool PlainToolTips::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = toolTipFor(widget, help->pos());
    if (text.isEmpty()) {
        // Nothing of ours to show: Qt's own handling (a parent's tooltip, none at all).
        return QObject::eventFilter(watched, event);
    }
    QToolTip::showText(help->globalPos(), shownAsIs(text), widget);
    return true;
}

}  // namespace kordavel
