#pragma once

#include "core/components/basics/text_views.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <any>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kordavel {

// A text field that finds records as the user types and lets the user pick one, or create one
// from the typed text when nothing matches. It knows nothing of the records: the host gives the
// search, the display text, the row drawing and the two ways of creating a record. The results
// show in a card right under the field. AutoComplete<T> is the typed face of it.
class AutoCompleteBase : public QWidget {
    Q_OBJECT
  public:
    using Record = std::any;
    using OnItemSelected = std::function<void(const Record&)>;

    struct Decoration {
        TextSource label = {};
        TextSource hint = {};
    };

    struct Callbacks {
        std::function<QCoro::Task<QList<Record>>(QString)> fetchRecords;
        std::function<void(const Record&)> onSelect;
        std::function<QWidget*(const Record&, OnItemSelected)> itemBuilder;
        std::function<QCoro::Task<std::optional<Record>>(QString)> onQuickAdd;
        std::function<QCoro::Task<std::optional<Record>>(QString)> onAddAndEdit;
        std::function<QString(const Record&, const QString&)> displayText;
        QString displayField;
        Decoration decoration = {};
        // Shown while searching; a centred progress indicator when none.
        std::function<QWidget*()> loadingIndicator = {};
        // Replaces the default no-results block.
        std::function<QWidget*()> noResultsView = {};
        std::optional<Record> initialValue = std::nullopt;
    };

    AutoCompleteBase(Callbacks callbacks, QWidget* parent = nullptr);

    QLineEdit* field() const { return _field; }
    QString text() const;
    bool isLoading() const { return _isLoading; }
    bool hasSelection() const { return _hasSelection; }
    int resultCount() const { return int(_records.size()); }
    // The result list's height (0 when it is not shown).
    int resultListHeight() const;
    bool showsNoResults() const;
    bool showsCreateButtons() const;

  private:
    void onSearch(const QString& text);
    void fetch(const QString& text);
    void select(const Record& record);
    void clearQuery();
    void quickAdd(const QString& text);
    void addAndEdit(const QString& text);
    void showSelection(const Record& record);
    void showSnackBar(const QString& key);
    void rebuild();
    void retranslate();
    void restyleField();

    Callbacks _cb;
    QList<Record> _records;
    bool _isLoading = false;
    bool _hasSelection = false;

    ElidedLabel* _label = nullptr;
    QLineEdit* _field;
    QToolButton* _clear;
    QFrame* _card;
    QVBoxLayout* _cardLayout;
    QList<QWidget*> _cardWidgets;
    QScrollArea* _results = nullptr;
    QPushButton* _create = nullptr;
    QPushButton* _createEdit = nullptr;
    ElidedLabel* _noResults = nullptr;
};

template <typename T>
class AutoComplete : public AutoCompleteBase {
  public:
    using OnTypedItemSelected = std::function<void(const T&)>;
    struct Options {
        std::function<QCoro::Task<QList<T>>(QString)> fetchRecords;
        std::function<void(const T&)> onSelect;
        std::function<QWidget*(const T&, OnTypedItemSelected)> itemBuilder;
        std::function<QCoro::Task<std::optional<T>>(QString)> onQuickAdd;
        std::function<QCoro::Task<std::optional<T>>(QString)> onAddAndEdit;
        std::function<QString(const T&, const QString&)> displayText;
        QString displayField;
        Decoration decoration = {};
        std::function<QWidget*()> loadingIndicator = {};
        std::function<QWidget*()> noResultsView = {};
        std::optional<T> initialValue = std::nullopt;
    };

    explicit AutoComplete(Options options, QWidget* parent = nullptr)
        : AutoCompleteBase(erase(std::move(options)), parent) {}

  private:
    static Callbacks erase(Options o) {
        Callbacks c;
        // g++ 12: the task is made in a statement of its own, then awaited (a temporary argument
        // inside the co_await expression was destroyed before the search read it).
        c.fetchRecords = [fetch = o.fetchRecords](QString text) -> QCoro::Task<QList<Record>> {
            QCoro::Task<QList<T>> pending = fetch(text);
            const QList<T> typed = co_await std::move(pending);
            QList<Record> records;
            for (const T& item : typed) records.append(Record(item));
            co_return records;
        };
        c.onSelect = [select = o.onSelect](const Record& r) {
            if (select) select(std::any_cast<const T&>(r));
        };
        c.itemBuilder = [build = o.itemBuilder](const Record& r, OnItemSelected picked) {
            return build(std::any_cast<const T&>(r),
                         [picked](const T& item) { picked(Record(item)); });
        };
        c.onQuickAdd = typedCreate(o.onQuickAdd);
        c.onAddAndEdit = typedCreate(o.onAddAndEdit);
        c.displayText = [show = o.displayText](const Record& r, const QString& field) {
            return show(std::any_cast<const T&>(r), field);
        };
        c.displayField = o.displayField;
        c.decoration = o.decoration;
        c.loadingIndicator = o.loadingIndicator;
        c.noResultsView = o.noResultsView;
        if (o.initialValue) c.initialValue = Record(*o.initialValue);
        return c;
    }
    static std::function<QCoro::Task<std::optional<Record>>(QString)> typedCreate(
        std::function<QCoro::Task<std::optional<T>>(QString)> create) {
        if (!create) return {};
        return [create](QString text) -> QCoro::Task<std::optional<Record>> {
            QCoro::Task<std::optional<T>> pending = create(text);
            const std::optional<T> made = co_await std::move(pending);
            std::optional<Record> record;
            if (made) record = Record(*made);
            co_return record;
        };
    }
};

}  // namespace kordavel
