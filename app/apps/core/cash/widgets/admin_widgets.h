#pragma once

#include "core/components/basics/text_views.h"
#include "core/components/responsive/device_size.h"

#include <QList>
#include <QScrollArea>
#include <QWidget>

class QVBoxLayout;

namespace kordavel {

// Hands a device size down to the views below it: the cash administration's phone, tablet and
// desktop pages each set their own.
class DeviceSizeScope : public QWidget {
    Q_OBJECT
  public:
    DeviceSizeScope(DeviceSize size, QWidget* child, QWidget* parent = nullptr);
    DeviceSize size() const { return _size; }
    // The size of the nearest scope above the widget; desktop when there is none.
    static DeviceSize of(const QWidget* widget);

  private:
    DeviceSize _size;
};

// A scrolling column of views stretched to the width there is, centred and no wider than the
// maximum; the outer margin is 12 on phones and 16 otherwise.
class PageBody : public QScrollArea {
    Q_OBJECT
  public:
    explicit PageBody(int maximumWidth, QWidget* parent = nullptr);
    void add(QWidget* child, int stretch = 0);
    QVBoxLayout* column() const { return _column; }
    int margin() const { return _margin; }
    int maximumContentWidth() const { return _maximumWidth; }

  protected:
    bool event(QEvent* event) override;

  private:
    void applyMargin();
    int _maximumWidth;
    int _margin = 16;
    QWidget* _inner;
    QVBoxLayout* _column;
};

// A page's heading: the title (24, bold) and the subtitle in the secondary colour at the start,
// the actions at the end; the two groups wrap onto two rows when the width is short.
class AdminHeader : public QWidget {
    Q_OBJECT
  public:
    AdminHeader(TextSource title, TextSource subtitle, const QList<QWidget*>& actions = {},
                QWidget* parent = nullptr);
    QString title() const;
    QString subtitle() const;
    // Reads the title and subtitle again (a subtitle that counts what was loaded).
    void refresh();

  private:
    TextSource _titleText;
    TextSource _subtitleText;
    ElidedLabel* _title;
    ElidedLabel* _subtitle;
};

}  // namespace kordavel
