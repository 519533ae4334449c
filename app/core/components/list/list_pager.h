#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QToolButton;

namespace kordavel {

class ListController;

// The table's pager row: the page-size selector with "items per page" at the start, and at the
// end first, previous, "Page n of N", next and last. Shown while the page size is below the total.
class ListPagerRow : public QWidget {
    Q_OBJECT
  public:
    explicit ListPagerRow(ListController& controller, QWidget* parent = nullptr);
    void render();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    ListController& _controller;
    QComboBox* _size = nullptr;
    QLabel* _perPage = nullptr;
    QToolButton* _first = nullptr;
    QToolButton* _previous = nullptr;
    QLabel* _page = nullptr;
    QToolButton* _next = nullptr;
    QToolButton* _last = nullptr;
};

// The card lists' pager line: previous, "n / N", next.
class ListPagerLine : public QWidget {
    Q_OBJECT
  public:
    explicit ListPagerLine(ListController& controller, QWidget* parent = nullptr);
    void render();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    ListController& _controller;
    QToolButton* _previous = nullptr;
    QLabel* _page = nullptr;
    QToolButton* _next = nullptr;
};

// A tool button of the pager; its translated tooltip and accessible name.
QToolButton* pagerButton(QWidget* parent, const QString& name);
void setPagerTexts(QToolButton* button, const QString& key);

}  // namespace kordavel
