/*
 * Runs a drop-down field whose popup searches asynchronously. A click calls open(), which builds
 * the popup once and asks for the empty text; typing asks again after a pause. ask() fills _list
 * and _shown in the same order, so the row that pick() receives is an index into both. The counter
 * _asked ties the steps together: keystrokes and requests raise it, and a timer or an answer that
 * carries an older number is ignored.
 */
#include "apps/core/sales_editor/search_select.h"

#include "core/components/timing/ui_timer.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/services/localization/localization.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace kordavel {

SearchSelect::SearchSelect(QString hint, Search search, QWidget* parent,
                           std::chrono::milliseconds pause)
    : QPushButton(parent), _hint(std::move(hint)), _search_(std::move(search)), _pause(pause) {
    // The accessible name stays the hint, because the button's text changes to the chosen item.
    setAccessibleName(translate(_hint));
    // Drawn as a field, not as an action.
    setProperty("variant", "outlined");
    setStyleSheet(QStringLiteral("text-align: left; padding: 6px 8px; font-weight: normal;"));
    showCurrent();
    connect(this, &QPushButton::clicked, this, &SearchSelect::open);
}

void SearchSelect::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        setAccessibleName(translate(_hint));
        showCurrent();
        if (_search) _search->setPlaceholderText(translate(QStringLiteral("common.search")));
    }
    QPushButton::changeEvent(event);
}

void SearchSelect::setCurrent(const SearchChoice& choice) {
    _current = choice;
    showCurrent();
}

// The key decides, not the text: a choice with a text but an invalid key still shows the hint.
void SearchSelect::showCurrent() {
    const bool chosen = _current.key.isValid();
    setText(chosen ? _current.text : translate(_hint));
    setToolTip(chosen ? _current.text : QString());
}

void SearchSelect::open() {
    if (!_popup) {
        _popup = new QFrame(this, Qt::Popup);
        _popup->setObjectName(objectName() + QStringLiteral("-popup"));
        _popup->setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(_popup);
        column->setContentsMargins(4, 4, 4, 4);
        _search = new QLineEdit(_popup);
        _search->setObjectName(objectName() + QStringLiteral("-search"));
        _search->setAccessibleName(translate(_hint));
        _search->setPlaceholderText(translate(QStringLiteral("common.search")));
        _search->setClearButtonEnabled(true);
        _search->installEventFilter(this);
        column->addWidget(_search);
        _list = new QListWidget(_popup);
        _list->setObjectName(objectName() + QStringLiteral("-choices"));
        _list->setAccessibleName(translate(_hint));
        column->addWidget(_list);
        // textEdited reports the user's edits only, so the clear() in open() starts no search of
        // its own.
        connect(_search, &QLineEdit::textEdited, this, [this](const QString& text) {
            // Typing "a" then "ab" within the pause may take numbers 3 and 4; the timer for "a"
            // then finds 4 and does nothing.
            const int asked = ++_asked;
            UIHelper::timer().after(_pause, _popup, [this, asked, text] {
                if (asked == _asked) ask(text);
            });
        });
        connect(_list, &QListWidget::itemActivated, this,
                [this](QListWidgetItem* item) { pick(_list->row(item)); });
        connect(_list, &QListWidget::itemClicked, this,
                [this](QListWidgetItem* item) { pick(_list->row(item)); });
    }
    _search->clear();
    _popup->setMinimumWidth(std::max(width(), 240));
    _popup->resize(_popup->minimumWidth(), 280);
    const QPoint below = mapToGlobal(QPoint(0, height()));
    // In a right-to-left layout the right edges are aligned: a popup of 240 under a field of 100
    // moves 140 to the left.
    _popup->move(layoutDirection() == Qt::RightToLeft ? below - QPoint(_popup->width() - width(), 0)
                                                      : below);
    _popup->show();
    _search->setFocus();
    ++_asked;
    ask(QString());
}

void SearchSelect::close() {
    if (_popup) _popup->hide();
}

void SearchSelect::ask(const QString& text) {
    const int asked = ++_asked;
    _searching = true;
    startDetached(this, _search_(text), QStringLiteral("Searching the choices"),
                  [this, asked](Outcome<QList<SearchChoice>> outcome) {
                      // A stale answer leaves before _searching is cleared, because a newer
                      // request is still due.
                      if (asked != _asked) return;
                      _searching = false;
                      // A failed search empties the list instead of leaving the choices of another
                      // text.
                      _shown = outcome.ok() ? outcome.value() : QList<SearchChoice>();
                      _list->clear();
                      for (const SearchChoice& choice : _shown) {
                          auto* item = new QListWidgetItem(choice.text, _list);
                          if (choice.key == _current.key && choice.key.isValid())
                              _list->setCurrentItem(item);
                      }
                      // When the current key is not among the answers, the first row is selected,
                      // so Enter can pick at once.
                      if (!_list->currentItem() && _list->count() > 0) _list->setCurrentRow(0);
                  });
}

void SearchSelect::pick(int row) {
    // Row -1 means that no item is current, as in an empty list.
    if (row < 0 || row >= _shown.size()) return;
    const SearchChoice choice = _shown.at(row);
    close();
    setCurrent(choice);
    emit chosen(choice.key);
}

// The focus stays in the search box, so the keys that steer the list are caught here; returning
// true keeps them from the line edit.
bool SearchSelect::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _search && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            const int step = key->key() == Qt::Key_Down ? 1 : -1;
            const int row = std::clamp(_list->currentRow() + step, 0, int(_list->count()) - 1);
            _list->setCurrentRow(row);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            pick(_list->currentRow());
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QPushButton::eventFilter(watched, event);
}

}  // namespace kordavel
