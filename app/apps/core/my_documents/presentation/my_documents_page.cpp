/*
 * Puts a MyDocumentsView, built for the current device size, edge to edge inside the shared routed
 * page, which supplies the responsive switching and the back key handling.
 */
#include "apps/core/my_documents/presentation/my_documents_page.h"

#include "apps/core/my_documents/componenets/my_documents_view.h"

#include <QVBoxLayout>

namespace kordavel {

MyDocumentsPage::MyDocumentsPage(QWidget* parent)
    : DocumentsRoutedPage(
          QStringLiteral("my_documents_page"),
          [](DeviceSize size) -> QWidget* {
              // The order must match the DeviceSize values, since int(size) is the index.
              const char* names[] = {"my_documents_mobile", "my_documents_tablet",
                                     "my_documents_desktop"};
              auto* page = new QWidget;
              page->setObjectName(QString::fromLatin1(names[int(size)]));
              auto* column = new QVBoxLayout(page);
              column->setContentsMargins(0, 0, 0, 0);
              // The view is told the size, so one class serves the three layouts.
              column->addWidget(new MyDocumentsView(size, page));
              return page;
          },
          parent) {}

}  // namespace kordavel
