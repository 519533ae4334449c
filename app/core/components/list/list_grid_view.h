#pragma once

#include <QList>
#include <QScrollArea>

class QGridLayout;
class QProgressBar;

namespace kordavel {

class ListController;

// The catalogue grid: three cards a row, each 1.5 times as wide as high, holding every column's
// cell from top to bottom. While the host has not delivered everything a progress indicator
// follows the last card, and scrolling to the end asks for more: request 1, 2, 3 ... counted
// from the grid's creation.
class ListGridView : public QScrollArea {
    Q_OBJECT
  public:
    static constexpr int kColumns = 3;

    explicit ListGridView(ListController& controller, QWidget* parent = nullptr);
    int requests() const { return _requests; }
    QProgressBar* loading() const { return _loading; }
    // Asks for the next page as reaching the end does.
    void askForMore();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    void rebuild();
    void sizeCards();

    ListController& _controller;
    QGridLayout* _grid = nullptr;
    QList<QWidget*> _cards;
    QProgressBar* _loading = nullptr;
    int _requests = 0;
    bool _waiting = false;
};

}  // namespace kordavel
