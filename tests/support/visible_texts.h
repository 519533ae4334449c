#pragma once

#include "core/components/errors/error_text.h"
#include "core/services/localization/codegen_loader.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTabBar>
#include <QTextDocument>
#include <QWidget>

namespace kordavel::test {

// One text on screen and where it is.
struct ShownText {
    QString where;
    QString text;
};

inline QString plain(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Every text a user sees below `root`: labels, buttons, placeholders, tab titles, header titles
// and the cells of the item views, and the tooltips and accessible names of what is visible.
inline QList<ShownText> visibleTexts(QWidget* root) {
    QList<ShownText> texts;
    auto add = [&texts](const QWidget* w, const QString& kind, const QString& text) {
        if (!text.trimmed().isEmpty()) texts.append({w->objectName() + u'.' + kind, plain(text)});
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!w->isVisible()) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) add(w, "text", label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) add(w, "text", button->text());
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            add(w, "placeholder", edit->placeholderText());
        if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i) add(w, "tab", tabs->tabText(i));
        if (auto* header = qobject_cast<QHeaderView*>(w); header && header->model())
            for (int i = 0; i < header->count(); ++i)
                add(w, "header", header->model()->headerData(i, header->orientation()).toString());
        if (auto* view = qobject_cast<QAbstractItemView*>(w);
            view && view->model() && !qobject_cast<QHeaderView*>(w))
            for (int r = 0; r < view->model()->rowCount(); ++r)
                for (int c = 0; c < view->model()->columnCount(); ++c)
                    add(w, "cell", view->model()->index(r, c).data().toString());
        add(w, "tooltip", w->toolTip());
        add(w, "accessible", w->accessibleName());
    }
    return texts;
}

// The texts of one language's tables.
inline QSet<QString> tableTexts(const QString& language) {
    QSet<QString> texts;
    const auto table = CodegenLoader::load(QString(), language);
    if (table)
        for (auto it = table->cbegin(); it != table->cend(); ++it) texts.insert(it.value());
    return texts;
}

// What is wrong with the texts shown in `language`: a raw key, or a text of another language's
// table that this language's table does not have (a text not translated again).
inline QStringList untranslated(const QList<ShownText>& shown, const QString& language,
                                const QString& before) {
    static const QRegularExpression keyShape(
        QStringLiteral(R"(^[a-z][a-z0-9_]*(\.[A-Za-z0-9_]+)+$)"));
    const QSet<QString> mine = tableTexts(language);
    const QSet<QString> previous = tableTexts(before);
    QStringList faults;
    for (const ShownText& t : shown) {
        if (keyShape.match(t.text).hasMatch() || isTranslationKey(t.text))
            faults << t.where + ": raw key " + t.text;
        else if (previous.contains(t.text) && !mine.contains(t.text))
            faults << t.where + ": still " + t.text;
    }
    return faults;
}

}  // namespace kordavel::test
