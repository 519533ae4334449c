#pragma once

#include <QScrollArea>

namespace kordavel {

// A desktop layout that needs a minimum width (1000 or 1100): when the space is at least that
// wide the child fills it; when it is narrower the child keeps the minimum width and the space
// scrolls sideways, its scroll bar shown.
class WideContent : public QScrollArea {
    Q_OBJECT
  public:
    WideContent(int minimumWidth, QWidget* child, QWidget* parent = nullptr);
    int minimumContentWidth() const { return _minimum; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    int _minimum;
};

}  // namespace kordavel
