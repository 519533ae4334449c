/*
 * Gives the document pages their common frame in two layers. DocumentsRoutedPage hands one
 * page-building function to a ResponsiveLayoutBuilder for phone, tablet and desktop, and that
 * function is told the device size it must build for. DocumentListDevicePage is the widget such
 * functions return for lists: it stacks title, header, status line and list from top to bottom,
 * and takes the form of the list from documentListLayout.
 */
#include "apps/core/my_documents/presentation/documents_routed_page.h"

#include "core/components/basics/plain_label.h"
#include "core/components/list/list_controller.h"
#include "core/components/list/list_page.h"
#include "core/components/list/paged_list_holder.h"
#include "core/components/screen/status_bar.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/localization/localization.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordavel {

DocumentsRoutedPage::DocumentsRoutedPage(const QString& name, DevicePage page, QWidget* parent)
    : QWidget(parent) {
    setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // One function serves the three widths; it tells them apart by its DeviceSize argument.
    column->addWidget(new ResponsiveLayoutBuilder(page, page, page, this));
}

void DocumentsRoutedPage::keyPressEvent(QKeyEvent* event) {
    // The system's back action stays on the page.
    if (event->key() == Qt::Key_Back) {
        // An accepted key event is not passed on to the parent widget; other keys get QWidget's
        // default handling.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

ListLayout documentListLayout(DeviceSize size) {
    switch (size) {
        case DeviceSize::mobile:
            return ListLayout::cards;
        case DeviceSize::tablet:
            return ListLayout::cardColumns;
        case DeviceSize::desktop:
            break;
    }
    // Desktop leaves the switch to end here, so a value outside the three cases would give a table
    // too.
    return ListLayout::table;
}

DocumentListDevicePage::DocumentListDevicePage(const QString& name, DeviceSize size,
                                               ListHolderBase& holder, ListController& list,
                                               Header header, QWidget* parent)
    : QWidget(parent) {
    setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(4);
    // The title and a lone leading part keep the page's margins as the headers do.
    const auto inMargins = [column](QWidget* widget) {
        auto* row = new QVBoxLayout;
        row->setContentsMargins(kListPageMargin, 0, kListPageMargin, 0);
        row->addWidget(widget);
        column->addLayout(row);
    };
    if (header.title) inMargins(header.title);
    // Without a primary action no header bar is built: `more` is then not shown, and a leading
    // part stands alone.
    if (header.primary) {
        if (size == DeviceSize::mobile)
            column->addWidget(
                new ListPageHeaderMobile(header.leading, *header.primary, header.more, this));
        else
            column->addWidget(
                new ListPageHeader(header.leading, *header.primary, header.more, {}, this));
    } else if (header.leading) {
        inMargins(header.leading);
    }
    // The list shows its own loading rows: the line says only what failed.
    column->addWidget(StatusBar::boundTo(holder, name, this, {.showBusy = false}));
    // Stretch 1 gives the list the height that the title, header and status line leave over.
    column->addWidget(new ListPage(list, documentListLayout(size), this), 1);
}

}  // namespace kordavel
