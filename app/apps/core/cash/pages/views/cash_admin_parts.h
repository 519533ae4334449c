#pragma once

#include "core/components/basics/app_icons.h"
#include "core/components/basics/text_views.h"

#include <QLineEdit>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

class QAbstractButton;

namespace kordavel {

// A labelled text field whose check gives the error text to show under it (none: valid).
class CashTextField : public QWidget {
    Q_OBJECT
  public:
    using Check = std::function<std::optional<QString>(const QString& text)>;
    CashTextField(const QString& objectName, const QString& label, Check check = {},
                  QWidget* parent = nullptr);
    QLineEdit* edit() const { return _edit; }
    QString text() const { return _edit->text(); }
    bool validate();
    QString errorText() const;

  private:
    QLineEdit* _edit;
    QLabel* _error;
    Check _check;
};

// The check of a required name: "cash.err.name_required" for blanks only.
CashTextField::Check nameRequired();

// A label in the muted (or secondary) colour at a small size.
QLabel* mutedLabel(const QString& text, bool secondary = false, double size = 12);
QLabel* boldLabel(const QString& text, double size = 14, QFont::Weight weight = QFont::DemiBold);
// A glyph in a colour, standing for an icon.
QLabel* glyph(const QString& symbol, ColourRole colour, double size = 18);
// A drawn icon in the same place: the pictures that fonts do not carry everywhere (a lock, a
// shield, a shop) would show as empty boxes.
QLabel* glyph(AppIcon icon, ColourRole colour, double size = 18);
// A drawn icon before a button's text, in the text's colour.
void leadingIcon(QAbstractButton* button, AppIcon icon);

// One dense list row: a leading view, a title, a subtitle and trailing views.
class DenseRow : public QWidget {
    Q_OBJECT
  public:
    DenseRow(QWidget* leading, const QString& title, const QString& subtitle,
             const QList<QWidget*>& trailing = {}, QWidget* parent = nullptr);
    QString title() const { return _title; }
    QString subtitle() const { return _subtitle; }
    ElidedLabel* titleLabel() const { return _titleLabel; }

  private:
    QString _title;
    QString _subtitle;
    ElidedLabel* _titleLabel;
};

// A "⋮" button whose menu is made when it opens: entries of (value, label), the chosen value
// handed to `chosen`.
QToolButton* actionsMenuButton(const QString& objectName, const QString& tooltip,
                               std::function<QList<QPair<QString, QString>>()> entries,
                               std::function<void(const QString& value)> chosen);

// A thin horizontal line.
QWidget* divider();

}  // namespace kordavel
