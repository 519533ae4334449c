#pragma once

#include <QLayout>
#include <QList>

namespace kordavel {

// Items side by side, each at its preferred size, wrapping onto a new line when the width is
// used up; lines run from the start of the reading direction (right in Arabic).
class FlowLayout : public QLayout {
  public:
    explicit FlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 12,
                        int verticalSpacing = 12);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;
    // Lines start at the start of the reading direction (Qt::AlignLeading) or end at its end
    // (Qt::AlignTrailing).
    void setLineAlignment(Qt::Alignment alignment) { _trailing = alignment & Qt::AlignTrailing; }

  private:
    // The height the items take in `rect`; places them when `place` is set.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> _items;
    int _horizontal;
    int _vertical;
    bool _trailing = false;
};

}  // namespace kordavel
