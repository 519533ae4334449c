#pragma once

#include "tests/support/visible_texts.h"

#include <QAbstractButton>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTextLayout>
#include <QWidget>

namespace kordavel::test {

// The characters of `text` that no font on the machine draws in `font`: each would show as an
// empty box. Qt falls back through the installed fonts before it gives up, so a glyph of index 0
// is a box on screen.
inline QString charactersWithoutGlyph(const QString& text, const QFont& font) {
    auto boxes = [&font](const QString& part) {
        QTextLayout layout(part, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(1e6);
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns())
            for (const quint32 index : run.glyphIndexes())
                if (index == 0) return true;
        return false;
    };
    if (text.trimmed().isEmpty() || !boxes(text)) return QString();
    QString missing;
    for (const uint code : text.toUcs4()) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        if (!one.trimmed().isEmpty() && boxes(one)) missing += one;
    }
    return missing.isEmpty() ? text : missing;
}

// Every text on screen below `root` with a character drawn as a box: "name: 🔒 (U+1F512)".
inline QStringList missingGlyphs(QWidget* root) {
    QStringList faults;
    auto check = [&faults](const QWidget* w, const QString& text) {
        const QString missing = charactersWithoutGlyph(plain(text), w->font());
        if (missing.isEmpty()) return;
        QStringList codes;
        for (const uint code : missing.toUcs4())
            codes << QStringLiteral("U+%1").arg(code, 4, 16, QLatin1Char('0')).toUpper();
        faults << QStringLiteral("%1: %2 (%3) in \"%4\"")
                      .arg(w->objectName(), missing, codes.join(u' '), text);
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!w->isVisible()) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) check(w, label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) check(w, button->text());
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            check(w, edit->text());
            check(w, edit->placeholderText());
        }
    }
    return faults;
}

}  // namespace kordavel::test
