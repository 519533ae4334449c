#pragma once

#include <QLayout>
#include <QList>

namespace kordavel {

// Items side by side at their preferred sizes, in rows that wrap when the width runs out, in
// reading order (from the right in a right-to-left layout). Each row is placed by the
// justification, its items centred vertically in it; an item narrower than its hint takes the
// height it needs at the width it gets.
class FlowLayout : public QLayout {
  public:
    // start and end: packed at the start or the end of the reading direction; center; and
    // spaceBetween: the free width shared between the items of a row.
    enum class Justify { start, center, end, spaceBetween };

    explicit FlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 12,
                        int verticalSpacing = 12);
    ~FlowLayout() override;

    void setJustify(Justify justify);
    Justify justify() const { return _justify; }
    int horizontalSpacing() const { return _horizontal; }
    int verticalSpacing() const { return _vertical; }
    // The number of rows of the last layout.
    int rowCount() const { return _rows; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // At least the widest item; preferably all in one row.
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    // The height the items take in `rect`; places them when `place` is set.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> _items;
    int _horizontal;
    int _vertical;
    Justify _justify = Justify::start;
    mutable int _rows = 0;
};

}  // namespace kordavel
