#pragma once

#include "core/components/responsive/device_size.h"

#include <QWidget>

namespace kordavel {

// The documents hub at "/mydocuments": a placeholder with fixed sample content and no data, the
// same at every size. Its texts are fixed and not translated.
class MyDocumentsView : public QWidget {
    Q_OBJECT
  public:
    explicit MyDocumentsView(DeviceSize size, QWidget* parent = nullptr);
    DeviceSize size() const { return _size; }

  private:
    DeviceSize _size;
};

}  // namespace kordavel
