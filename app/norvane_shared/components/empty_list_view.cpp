/*
 * Builds a scrollable column with an optional title at its top, for a list with nothing in it.
 */
#include "norvane_shared/components/empty_list_view.h"

#include "core/helpers/theme/app_theme_data.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kordavel {

EmptyListView::EmptyListView(const QString& title, QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("empty_list"));
    setFrameShape(QFrame::NoFrame);
    // Makes the content follow the area's width, which the title's word wrap depends on.
    setWidgetResizable(true);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("empty_list_content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(8);
    _title = new QLabel(content);
    _title->setObjectName(QStringLiteral("empty_list_title"));
    _title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _title->setWordWrap(true);
    // The small-headline style.
    AppFonts::apply(_title, 24, QFont::Bold);
    column->addWidget(_title);
    column->addSpacing(12);
    column->addSpacing(18);
    // Takes up all the spare height, which keeps the title at the top.
    column->addStretch(1);
    // The area takes ownership here; until then content has no parent.
    setWidget(content);
    setTitle(title);
}

void EmptyListView::setTitle(const QString& title) {
    _title->setText(title);
    // A hidden label takes no room in the layout, but the fixed gaps stay: 8 + 12 + 18 = 38
    // pixels.
    _title->setVisible(!title.isEmpty());
}

QString EmptyListView::title() const {
    return _title->text();
}

}  // namespace kordavel
