#pragma once

#include "core/components/list/list_definitions.h"
#include "core/components/list_page_header/list_page_header.h"
#include "core/components/responsive/device_size.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace kordavel {

class ListController;
class ListHolderBase;

// The routed page of the documents area: it lays out the device page for the window's width
// (phone up to 480, tablet up to 1024, desktop above; built again across a breakpoint) and
// refuses the system's back action, which never leaves it.
class DocumentsRoutedPage : public QWidget {
    Q_OBJECT
  public:
    using DevicePage = std::function<QWidget*(DeviceSize size)>;
    DocumentsRoutedPage(const QString& name, DevicePage page, QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The list's layout on a device: cards on phones, cards two a row on tablets, a table above.
ListLayout documentListLayout(DeviceSize size);

// A list's device page: its title, its header (the phone one on phones: the leading part on its own
// line, the primary action as a wide button, the others behind "More actions"), the failure of the
// last load with a retry, and the list in the device's layout. `name` is the page's object name
// ("order_list_desktop").
class DocumentListDevicePage : public QWidget {
    Q_OBJECT
  public:
    struct Header {
        // The list's name above everything else (`listPageTitle`).
        QWidget* title = nullptr;
        QWidget* leading = nullptr;
        std::optional<ListAction> primary{};
        QList<ListAction> more{};
    };
    DocumentListDevicePage(const QString& name, DeviceSize size, ListHolderBase& holder,
                           ListController& list, Header header, QWidget* parent = nullptr);
};

}  // namespace kordavel
