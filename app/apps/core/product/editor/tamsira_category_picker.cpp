/*
 * Lets the user choose a category from a two-level tree through a button that opens a search
 * dialog. The dialog filters the tree with matchingCategories() on each change of the search text
 * and keeps the chosen id, or none when the choice is cleared. When it is accepted, the picker
 * passes that result to its callback but does not store it: the button shows a new category once
 * set() is called with it. Search text and category names go through the same folding, so case and
 * common accents do not matter.
 */
#include "apps/core/product/editor/tamsira_category_picker.h"
#include "apps/core/product/editor/editor_fields.h"

#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/helpers/async/detached.h"
#include "core/services/localization/localization.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

namespace kordavel {

namespace {

QString language() {
    return Localization::instance().language();
}

// Expects a search text that is already folded. The names in every language and the slug are
// tried, whatever the current language, so a French name is also found from an Arabic interface.
bool matches(const TamsiraCategory& c, const QString& folded) {
    if (folded.isEmpty()) return true;
    QStringList texts{c.nameFr(), c.slug()};
    if (c.nameEn()) texts << *c.nameEn();
    if (c.nameAr()) texts << *c.nameAr();
    for (const QString& text : texts)
        if (foldForSearch(text).contains(folded)) return true;
    return false;
}

int requiredCount(const QList<TamsiraCategory>& tree, qint64 id) {
    int count = 0;
    for (const TamsiraAttribute& a : TamsiraCategory::effectiveAttributes(tree, id))
        if (a.required()) ++count;
    return count;
}

}  // namespace

// The two strings run in parallel: a character found in the first is replaced by the one at the
// same position in the second, so they must keep equal length. "Électricité" becomes
// "electricite". Lower case comes first because the table has no capitals.
QString foldForSearch(const QString& text) {
    static const QString from = QStringLiteral("àâäáãåçéèêëíìîïñóòôöõúùûüýÿœæ");
    static const QString to = QStringLiteral("aaaaaaceeeeiiiinooooouuuuyyoa");
    QString folded = text.toLower();
    for (QChar& ch : folded) {
        const qsizetype at = from.indexOf(ch);
        if (at >= 0) ch = to[at];
    }
    return folded;
}

QList<CategoryRow> matchingCategories(const QList<TamsiraCategory>& tree, const QString& search) {
    const QString folded = foldForSearch(search.trimmed());
    QList<CategoryRow> rows;
    for (const TamsiraCategory& top : tree) {
        const bool topMatches = matches(top, folded);
        QList<CategoryRow> children;
        // A match on the top category brings in all its children; otherwise just the children that
        // match themselves are kept.
        for (const TamsiraCategory& child : top.children())
            if (topMatches || matches(child, folded)) children.append({child, true});
        // A top category that does not match stays as long as one child does, so that a child
        // never appears without its parent above it.
        if (!topMatches && children.isEmpty()) continue;
        rows.append({top, false});
        rows.append(children);
    }
    return rows;
}

// Gives "Top › Child" for a child and the plain name for a top category. No id, or an id that is
// not in the tree, gives none, and the picker then falls back to its general label.
std::optional<QString> categoryPath(const QList<TamsiraCategory>& tree, std::optional<qint64> id,
                                    const QString& lang) {
    if (!id) return std::nullopt;
    for (const TamsiraCategory& top : tree) {
        if (top.id() == *id) return top.name(lang);
        for (const TamsiraCategory& child : top.children())
            if (child.id() == *id) return top.name(lang) + QStringLiteral(" › ") + child.name(lang);
    }
    return std::nullopt;
}

TamsiraCategorySearchDialog::TamsiraCategorySearchDialog(QList<TamsiraCategory> tree,
                                                         std::optional<qint64> current,
                                                         QWidget* parent)
    : AppDialog(parent, trText(QStringLiteral("product.tamsira_category"))),
      _tree(std::move(tree)),
      _current(current) {
    setObjectName(QStringLiteral("tamsira_category_dialog"));
    auto* body = new QWidget(this);
    body->setMinimumSize(480, 520);
    auto* column = new QVBoxLayout(body);
    _search = new QLineEdit(body);
    _search->setObjectName(QStringLiteral("tamsira_category_search"));
    QLabel* searchName = editor_fields::fieldLabel(_search, body);
    searchName->setText(translate(QStringLiteral("product.tamsira_category_search")));
    _search->setAccessibleName(searchName->text());
    column->addWidget(searchName);
    column->addWidget(_search);
    auto* hint =
        new PlainLabel(translate(QStringLiteral("product.tamsira_category_other_hint")), body);
    hint->setWordWrap(true);
    column->addWidget(hint);
    _list = new QListWidget(body);
    _list->setObjectName(QStringLiteral("tamsira_category_list"));
    _list->setAccessibleName(translate(QStringLiteral("product.tamsira_category")));
    column->addWidget(_list, 1);
    _empty = new PlainLabel(translate(QStringLiteral("product.tamsira_category_no_match")), body);
    _empty->setObjectName(QStringLiteral("tamsira_category_no_match"));
    _empty->setAlignment(Qt::AlignCenter);
    column->addWidget(_empty, 1);
    setContent(body);
    addButton({.objectName = QStringLiteral("tamsira_category_clear"),
               .label = trText(QStringLiteral("product.tamsira_category_empty")),
               .onPressed = [this](AppDialog& d) {
                   // Clearing is an accepted result with nothing picked, which the picker reports
                   // as no category. Cancel rejects instead, and then nothing is reported.
                   _picked.reset();
                   d.finish(QDialog::Accepted);
               }});
    addButton({.objectName = QStringLiteral("tamsira_category_cancel"),
               .label = trText(QStringLiteral("common.cancel")),
               .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); },
               .isCancel = true});
    connect(_search, &QLineEdit::textChanged, this, &TamsiraCategorySearchDialog::render);
    connect(_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        _picked = item->data(Qt::UserRole).toLongLong();
        finish(QDialog::Accepted);
    });
    // A single click is passed on as an activation, since whether a click activates an item by
    // itself depends on the platform's style.
    connect(_list, &QListWidget::itemClicked, _list, &QListWidget::itemActivated);
    // Fills the list before anything is typed; it needs _search, _list and _empty to exist.
    render();
    _search->setFocus();
}

void TamsiraCategorySearchDialog::render() {
    _list->clear();
    const QString lang = language();
    for (const CategoryRow& row : matchingCategories(_tree, _search->text())) {
        QString text = row.category.name(lang);
        // Counted on the whole tree and not on the filtered rows, so the number does not change
        // with the search.
        const int required = requiredCount(_tree, row.category.id());
        if (required > 0)
            text += QStringLiteral("\n") +
                    translate(QStringLiteral("product.tamsira_category_required_count"),
                              {{QStringLiteral("count"), QString::number(required)}});
        auto* item = new QListWidgetItem(text, _list);
        // The id travels with the item and is read back on activation; the row number would not
        // do, as it shifts with each search.
        item->setData(Qt::UserRole, row.category.id());
        QFont font = item->font();
        font.setBold(!row.child);
        item->setFont(font);
        // Screen readers get the bare name, without the indent, the count line or the check mark
        // that the visible text carries.
        item->setData(Qt::AccessibleTextRole, row.category.name(lang));
        if (row.child) item->setText(QStringLiteral("    ") + text);
        if (_current == row.category.id()) {
            item->setSelected(true);
            item->setText(item->text() + QStringLiteral("  ✓"));
        }
    }
    // The list and the message swap places: exactly one of them is visible.
    _empty->setVisible(_list->count() == 0);
    _list->setVisible(_list->count() > 0);
}

TamsiraCategoryPicker::TamsiraCategoryPicker(Changed onChanged, QWidget* parent)
    : QPushButton(parent), _onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("product_tamsira_category"));
    setProperty("variant", "outlined");
    connect(this, &QPushButton::clicked, this, &TamsiraCategoryPicker::open);
}

// Brings the button in line with the state of the caller and does not call _onChanged, so the
// caller can use it to answer a change without starting a loop.
void TamsiraCategoryPicker::set(QList<TamsiraCategory> tree, std::optional<qint64> value,
                                bool locked) {
    _tree = std::move(tree);
    _value = value;
    _locked = locked;
    const std::optional<QString> path = categoryPath(_tree, _value, language());
    setText(path.value_or(translate(QStringLiteral("product.tamsira_category"))));
    // A locked choice shows a lock; a pixmap drawn once keeps its colour, so it is drawn again.
    setIcon(_locked ? appIcon(AppIcon::lock, palette().color(QPalette::ButtonText), 16) : QIcon());
    setAccessibleName(translate(QStringLiteral("product.tamsira_category")));
    setToolTip(helpText());
    // A disabled button still has the tooltip set above, which tells whether the lock or an empty
    // tree is the cause. The lock is named first when both hold.
    setEnabled(!_locked && !_tree.isEmpty());
}

QString TamsiraCategoryPicker::helpText() const {
    if (_locked) return translate(QStringLiteral("product.tamsira_category_locked"));
    if (_tree.isEmpty()) return translate(QStringLiteral("product.tamsira_category_none"));
    return translate(QStringLiteral("product.tamsira_category_hint"));
}

void TamsiraCategoryPicker::open() {
    if (_locked || _tree.isEmpty()) return;
    auto* dialog = new TamsiraCategorySearchDialog(_tree, _value, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TamsiraCategoryPicker> self(this);
    // open() below returns at once, so the result arrives through this signal. The dialog deletes
    // itself after closing, and picked() is read while it still exists.
    connect(dialog, &QDialog::accepted, this, [self, dialog] {
        if (self && self->_onChanged) self->_onChanged(dialog->picked());
    });
    dialog->open();
}

}  // namespace kordavel
