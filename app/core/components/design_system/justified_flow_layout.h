#pragma once

#include <QLayout>
#include <QList>

namespace kordavel {

// Lays its items out in rows that wrap when the width runs out, in reading order (from the right
// in a right-to-left layout). Each row is placed by the justification, its items centred
// vertically in it.
class JustifiedFlowLayout : public QLayout {
  public:
    enum class Justify { start, center, spaceBetween };

    explicit JustifiedFlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 8,
                                 int verticalSpacing = 8);
    ~JustifiedFlowLayout() override;

    void setJustify(Justify justify);
    Justify justify() const { return _justify; }
    int horizontalSpacing() const { return _hSpace; }
    int verticalSpacing() const { return _vSpace; }
    // The number of rows of the last layout.
    int rowCount() const { return _rows; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    int doLayout(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
    int _hSpace;
    int _vSpace;
    Justify _justify = Justify::start;
    mutable int _rows = 0;
};

}  // namespace kordavel
