#pragma once

#include "core/components/dialogs/app_dialog.h"
#include "core/models/tamsira/tamsira_category.h"

#include <QList>
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QListWidget;
class QLabel;

namespace kordavel {

// A text as the category search compares it: lower case, accented Latin letters and the
// ligatures œ and æ folded to one plain letter each.
QString foldForSearch(const QString& text);

// One row of the search's list: a category and whether it is a child of the row before.
struct CategoryRow {
    TamsiraCategory category;
    bool child = false;
};

// The rows a search shows, in tree order: a matching top category with all its children, or a
// top category as the header of its matching children. A blank search shows everything.
QList<CategoryRow> matchingCategories(const QList<TamsiraCategory>& tree, const QString& search);

// The category path shown for an id: "Top › Child", the top's name alone, none when not found.
std::optional<QString> categoryPath(const QList<TamsiraCategory>& tree, std::optional<qint64> id,
                                    const QString& language);

// The searchable list of marketplace categories. Accepted with `picked()` (none: "No category");
// rejected: cancelled.
class TamsiraCategorySearchDialog : public AppDialog {
    Q_OBJECT
  public:
    TamsiraCategorySearchDialog(QList<TamsiraCategory> tree, std::optional<qint64> current,
                                QWidget* parent = nullptr);
    const std::optional<qint64>& picked() const { return _picked; }
    QListWidget* list() const { return _list; }
    QLineEdit* search() const { return _search; }

  private:
    void render();
    QList<TamsiraCategory> _tree;
    std::optional<qint64> _current;
    std::optional<qint64> _picked;
    QLineEdit* _search = nullptr;
    QListWidget* _list = nullptr;
    QLabel* _empty = nullptr;
};

// The category field of the editor: the chosen category's path; opening it (unless locked or
// without a tree) searches the tree and reports the choice.
class TamsiraCategoryPicker : public QPushButton {
    Q_OBJECT
  public:
    using Changed = std::function<void(std::optional<qint64>)>;
    TamsiraCategoryPicker(Changed onChanged, QWidget* parent = nullptr);
    void set(QList<TamsiraCategory> tree, std::optional<qint64> value, bool locked);
    QString helpText() const;

  private:
    void open();
    Changed _onChanged;
    QList<TamsiraCategory> _tree;
    std::optional<qint64> _value;
    bool _locked = false;
};

}  // namespace kordavel
