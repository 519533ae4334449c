#pragma once

#include "apps/core/my_documents/application/sales_journal_state.h"
#include "core/components/responsive/device_size.h"
#include "core/components/seams/date_picker.h"

#include <QFrame>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class CurrentContextService;

// One row of the journal: a click, Enter or Space opens it.
class SalesJournalRow : public QFrame {
    Q_OBJECT
  public:
    explicit SalesJournalRow(std::function<void()> open, QWidget* parent = nullptr);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::function<void()> _open;
};

// The sales journal laid out for one device size: the top bar, the filters, the four figures and
// the rows of the page on show with their pager. Orders open through `openOrder`; tickets in a
// dialog of their lines.
class SalesJournalView : public QWidget {
    Q_OBJECT
  public:
    SalesJournalView(SalesJournalHolder& holder, DeviceSize size, DatePicker& dates,
                     CurrentContextService& context, std::function<void(qint64)> openOrder,
                     QWidget* parent = nullptr);

    DeviceSize size() const { return _size; }
    void open(const SaleEntry& entry);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QWidget* buildFilters();
    void pickRange();
    void render();
    void renderFilters();
    QWidget* buildCards(const SalesJournalFigures& figures);
    QWidget* buildList();
    QWidget* buildHeader();
    QWidget* buildRow(const SaleEntry& entry);
    void showTicket(const SaleEntry& entry, const QList<TicketLineData>& lines);

    SalesJournalHolder& _holder;
    DeviceSize _size;
    DatePicker& _dates;
    std::function<void(qint64)> _openOrder;
    QList<QPushButton*> _periodChips;
    QList<QPushButton*> _kindButtons;
    QLineEdit* _search = nullptr;
    QPushButton* _includeCancelled = nullptr;
    QPushButton* _refresh = nullptr;
    QVBoxLayout* _body = nullptr;
    QWidget* _content = nullptr;
};

}  // namespace kordavel
