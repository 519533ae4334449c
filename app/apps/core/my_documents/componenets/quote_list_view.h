#pragma once

#include "core/components/responsive/device_size.h"
#include "core/models/business/quote_model.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class DataChangeListener;
class RouterLocation;
struct ScreenServices;

// Where a quote stands: open, expired (open, past its validity), accepted or declined.
enum class QuoteStanding { open, expired, accepted, declined };
QuoteStanding quoteStanding(const QuoteModel& quote, const QDateTime& now);
QString quoteStandingKey(QuoteStanding standing);

// The quote list: newest first, 20 to a page, one search over the quote number, the customer
// and the resulting order (applied on Enter, and by every later load), each quote with its
// standing, print and, unless accepted, delete; a tap opens it in the editor. The page on show
// is loaded again 400 ms after a change of the quotes, their lines, partners or orders.
class QuoteListView : public QWidget {
    Q_OBJECT
  public:
    // On phones a quote's figures and buttons go on a line of their own below its texts.
    QuoteListView(ScreenServices& services, RouterLocation& router,
                  DeviceSize size = DeviceSize::desktop, QWidget* parent = nullptr);

    int page() const { return _page; }
    int total() const { return _total; }
    int pageCount() const;
    const QList<QuoteModel>& items() const { return _items; }
    bool loading() const { return _loading; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void load();
    void render();
    QWidget* tile(const QuoteModel& quote, int row);
    QCoro::Task<void> print(QuoteModel quote);
    QCoro::Task<void> remove(QuoteModel quote);

    ScreenServices& _services;
    RouterLocation& _router;
    DeviceSize _size;
    int _page = 0;
    int _total = 0;
    QList<QuoteModel> _items;
    bool _loading = true;
    int _generation = 0;
    QLabel* _title = nullptr;
    QLineEdit* _search = nullptr;
    QPushButton* _new = nullptr;
    QWidget* _spinner = nullptr;
    QLabel* _none = nullptr;
    QWidget* _card = nullptr;
    QVBoxLayout* _rows = nullptr;
    QWidget* _pager = nullptr;
    QPushButton* _previous = nullptr;
    QLabel* _pageText = nullptr;
    QPushButton* _next = nullptr;
    DataChangeListener* _listener = nullptr;
};

// The routed quote list ("quotes"): the view at every width.
class QuoteListPage : public QWidget {
    Q_OBJECT
  public:
    QuoteListPage(ScreenServices& services, RouterLocation& router, QWidget* parent = nullptr);
};

}  // namespace kordavel
