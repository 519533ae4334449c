#pragma once

#include <QFrame>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

class QLineEdit;
class QListWidget;

namespace kordavel {

// One choice of a search select: its text and its key.
struct SearchChoice {
    QString text;
    QVariant key;
};

// A drop-down with a search box: pressing the field opens a list under it whose items come
// from `search` for the typed text, asked again a short pause after the last keystroke (older
// answers are dropped). Enter or a click picks an item; Escape closes the list.
class SearchSelect : public QPushButton {
    Q_OBJECT

  public:
    using Search = std::function<QCoro::Task<QList<SearchChoice>>(QString)>;

    SearchSelect(QString hint, Search search, QWidget* parent = nullptr,
                 std::chrono::milliseconds pause = std::chrono::milliseconds(300));

    // The choice shown in the field; an invalid key shows the hint.
    void setCurrent(const SearchChoice& choice);
    QVariant currentKey() const { return _current.key; }
    // The list under the field, while it is open.
    QFrame* popup() const { return _popup; }
    QLineEdit* searchBox() const { return _search; }
    QListWidget* choices() const { return _list; }
    bool searching() const { return _searching; }

    void open();
    void close();

  signals:
    void chosen(QVariant key);

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showCurrent();
    void ask(const QString& text);
    void pick(int row);

    QString _hint;
    Search _search_;
    std::chrono::milliseconds _pause;
    SearchChoice _current;
    QFrame* _popup = nullptr;
    QLineEdit* _search = nullptr;
    QListWidget* _list = nullptr;
    QList<SearchChoice> _shown;
    int _asked = 0;
    bool _searching = false;
};

}  // namespace kordavel
