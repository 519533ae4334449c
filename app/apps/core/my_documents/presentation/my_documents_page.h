#pragma once

#include "apps/core/my_documents/presentation/documents_routed_page.h"

namespace kordavel {

// The routed documents hub ("mydocuments"): the hub's view at every width; the system's back
// action stays on it.
class MyDocumentsPage : public DocumentsRoutedPage {
    Q_OBJECT
  public:
    explicit MyDocumentsPage(QWidget* parent = nullptr);
};

}  // namespace kordavel
