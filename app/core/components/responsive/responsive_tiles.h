#pragma once

#include "core/components/responsive/device_size.h"

#include <QList>
#include <QWidget>

namespace kordavel {

// Tiles of a dashboard or a settings page: two a row on a phone (equal widths, a 12 gap, both as
// high as the taller, rows 12 apart, an empty half after an odd last tile); elsewhere a wrapping
// row with 12 between tiles both ways.
class ResponsiveTiles : public QWidget {
    Q_OBJECT
  public:
    ResponsiveTiles(DeviceSize size, const QList<QWidget*>& tiles, QWidget* parent = nullptr);

    DeviceSize size() const { return _size; }
    // The rows of the phone arrangement (0 elsewhere).
    int rowCount() const { return _rows; }

  private:
    DeviceSize _size;
    int _rows = 0;
};

}  // namespace kordavel
