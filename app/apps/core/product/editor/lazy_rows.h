#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace kordavel {

// A column of rows of one height, each made when it first comes near the part of the page on
// screen (or the focus comes near it): a product of hundreds of variants opens without making
// and laying out hundreds of rows. The rows are made in order from the first, so that the focus
// chain keeps the reading order; the first is made at once.
class LazyRows : public QWidget {
    Q_OBJECT
  public:
    // Makes row `index` as a child of `parent`.
    using Make = std::function<QWidget*(int index, QWidget* parent)>;

    LazyRows(int count, Make make, int spacing, QWidget* parent = nullptr);

    int count() const { return _count; }
    // How many rows are made (always the first ones).
    int made() const { return int(_rows.size()); }
    // Makes every row up to `index`.
    void makeUpTo(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void followScrollArea();
    void makeWhatIsNear();
    void place();

    int _count;
    Make _make;
    int _spacing;
    int _rowHeight = 0;
    int _rowWidth = 0;
    QList<QWidget*> _rows;
    QPointer<QScrollArea> _scroll;
};

}  // namespace kordavel
