#pragma once

#include <QWidget>

#include <functional>

namespace kordavel {

class SalesJournalHolder;
struct ScreenServices;

// The routed sales journal: the journal laid out for the window's width (phone, tablet,
// desktop) over the page's holder, loaded when the page opens.
class SalesJournalPage : public QWidget {
    Q_OBJECT
  public:
    SalesJournalPage(SalesJournalHolder& holder, ScreenServices& services,
                     std::function<void(qint64)> openOrder, QWidget* parent = nullptr);
};

}  // namespace kordavel
