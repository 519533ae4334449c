#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace kordavel {

// A column of rows kept between the drawings of a live list: a row whose key (what it shows)
// comes again is moved into place instead of being made again, so a change that adds one row
// lays out and shapes the text of that row alone. Rows are made by `make` and owned by the
// column's widget.
class KeptRows : public QWidget {
  public:
    struct Row {
        QString key;
        std::function<QWidget*()> make;
    };
    explicit KeptRows(QWidget* parent = nullptr);
    // Shows `rows` in this order; the rows no longer asked for are deleted at once.
    void place(const QList<Row>& rows);
    qsizetype count() const { return _shown.size(); }

  private:
    QVBoxLayout* _column;
    QList<QPair<QString, QWidget*>> _shown;
};

}  // namespace kordavel
