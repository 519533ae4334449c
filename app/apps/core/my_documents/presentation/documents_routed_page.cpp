#include "apps/core/my_documents/presentation/documents_routed_page.h"

#include "core/components/basics/plain_label.h"
#include "core/components/list/list_controller.h"
#include "core/components/list/list_page.h"
#include "core/components/list/paged_list_holder.h"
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
    column->addWidget(new ResponsiveLayoutBuilder(page, page, page, this));
}

void DocumentsRoutedPage::keyPressEvent(QKeyEvent* event) {
    // The system's back action stays on the page.
    if (event->key() == Qt::Key_Back) {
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
    return ListLayout::table;
}

DocumentListDevicePage::DocumentListDevicePage(const QString& name, DeviceSize size,
                                               ListHolderBase& holder, ListController& list,
                                               Header header, QWidget* parent)
    : QWidget(parent), _holder(holder), _list(list) {
    setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(4);
    if (header.primary) {
        if (size == DeviceSize::mobile)
            column->addWidget(
                new ListPageHeaderMobile(header.leading, *header.primary, header.more, this));
        else
            column->addWidget(
                new ListPageHeader(header.leading, *header.primary, header.more, {}, this));
    } else if (header.leading) {
        column->addWidget(header.leading);
    }
    _errorRow = new QWidget(this);
    auto* errorLine = new QHBoxLayout(_errorRow);
    errorLine->setContentsMargins(16, 0, 16, 0);
    _error = new PlainLabel(_errorRow);
    _error->setObjectName(name + QStringLiteral("_error"));
    _error->setWordWrap(true);
    _retry = new QPushButton(_errorRow);
    _retry->setObjectName(name + QStringLiteral("_retry"));
    _retry->setProperty("variant", "outlined");
    connect(_retry, &QPushButton::clicked, this, [this] { _list.refresh(); });
    errorLine->addWidget(_error, 1);
    errorLine->addWidget(_retry);
    column->addWidget(_errorRow);
    column->addWidget(new ListPage(list, documentListLayout(size), this), 1);
    connect(&holder, &ListHolderBase::changed, this, &DocumentListDevicePage::render);
    render();
}

void DocumentListDevicePage::render() {
    const QString& error = _holder.loadState().error;
    _error->setText(error);
    QPalette p = _error->palette();
    p.setColor(QPalette::WindowText, AppColors::danger());
    _error->setPalette(p);
    _retry->setText(translate(QStringLiteral("common.retry")));
    _errorRow->setVisible(!error.isEmpty());
}

void DocumentListDevicePage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) render();
    QWidget::changeEvent(event);
}

}  // namespace kordavel
