/*
 * Supplies the small widgets the cash pages are put together from: a text field with its own error
 * line, dense list rows, coloured glyphs and a menu button. A CashTextField says nothing about its
 * content until validate() runs its check, and typing then hides the message again. The free
 * functions return widgets without a parent, so the caller has to place them in a layout or give
 * them an owner.
 */
#include "apps/core/cash/pages/views/cash_admin_parts.h"

#include "apps/core/delivery/components/kept_looks.h"

#include "core/components/basics/plain_label.h"
#include "core/components/theme/kept_sheet.h"
#include "core/components/theme/tone.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

CashTextField::CashTextField(const QString& objectName, const QString& label, Check check,
                             QWidget* parent)
    : QWidget(parent), _check(std::move(check)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new PlainLabel(label));
    _edit = new QLineEdit;
    _edit->setObjectName(objectName);
    _edit->setAccessibleName(label);
    column->addWidget(_edit);
    _error = new PlainLabel;
    _error->setObjectName(objectName + QStringLiteral("Error"));
    _error->setWordWrap(true);
    setTone(_error, Tone::danger);
    _error->hide();
    column->addWidget(_error);
    // Typing hides the old error without running the check again; the field is judged anew only at
    // the next validate().
    connect(_edit, &QLineEdit::textChanged, _error, &QLabel::hide);
}

bool CashTextField::validate() {
    // A field made without a check accepts every text. The function is tested first because
    // calling an empty std::function throws.
    const std::optional<QString> error = _check ? _check(_edit->text()) : std::nullopt;
    _error->setVisible(error.has_value());
    if (error) _error->setText(*error);
    return !error;
}

// A hidden label still holds its last message, so the hidden state decides what counts. isHidden()
// looks at the label's own flag, which makes the answer right even while the surrounding dialog is
// not on screen; isVisible() would be false there.
QString CashTextField::errorText() const {
    return _error->isHidden() ? QString() : _error->text();
}

// Only the test uses the trimmed text: "   " is refused, while " Ana " passes and text() still
// returns it with its spaces, so trimming is left to whoever reads the field.
CashTextField::Check nameRequired() {
    return [](const QString& text) -> std::optional<QString> {
        if (text.trimmed().isEmpty()) return translate(QStringLiteral("cash.err.name_required"));
        return std::nullopt;
    };
}

QLabel* mutedLabel(const QString& text, bool secondary, double size) {
    auto* label = new PlainLabel(text);
    label->setWordWrap(true);
    AppFonts::apply(label, size);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText,
               secondary ? AppColors::textSecondary() : AppColors::textMuted());
    label->setPalette(p);
    return label;
}

QLabel* boldLabel(const QString& text, double size, QFont::Weight weight) {
    auto* label = new PlainLabel(text);
    AppFonts::apply(label, size, weight);
    return label;
}

QLabel* glyph(const QString& symbol, ColourRole colour, double size) {
    auto* label = new PlainLabel(symbol);
    AppFonts::apply(label, size);
    keepStyleSheet(label, [colour] { return QStringLiteral("color: %1;").arg(colour().name()); });
    // The fixed width keeps the titles of successive rows aligned whatever the symbol's own width:
    // size 18 gives 32, as 32.4 is cut to a whole number.
    label->setFixedWidth(int(size * 1.8));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* glyph(AppIcon icon, ColourRole colour, double size) {
    auto* label = new PlainLabel;
    // Same width rule as the text glyph, so rows of both kinds line up. The label has no text to
    // give it a height, hence the minimum that leaves room for the icon.
    label->setFixedWidth(int(size * 1.8));
    label->setMinimumHeight(int(size));
    auto* centre = new QHBoxLayout(label);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(new IconView(icon, int(size), std::move(colour), label), 0, Qt::AlignCenter);
    return label;
}

void leadingIcon(QAbstractButton* button, AppIcon icon) {
    keepIcon(
        button, icon, [button] { return button->palette().color(QPalette::ButtonText); }, 18);
}

DenseRow::DenseRow(QWidget* leading, const QString& title, const QString& subtitle,
                   const QList<QWidget*>& trailing, QWidget* parent)
    : QWidget(parent), _title(title), _subtitle(subtitle) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 3, 4, 3);
    if (leading) row->addWidget(leading);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    // Wrapping lines that lay their text out only when it is wider than the row: a card may
    // hold hundreds of rows, which every pass of the page's layout measures.
    _titleLabel = new ElidedLabel(title);
    _titleLabel->setObjectName(QStringLiteral("rowTitle"));
    _titleLabel->setMaxLines(0);
    texts->addWidget(_titleLabel);
    // An empty subtitle makes no label at all, which keeps such a row one text high.
    if (!subtitle.isEmpty()) {
        auto* small = new ElidedLabel(subtitle);
        small->setObjectName(QStringLiteral("rowSubtitle"));
        small->setMaxLines(0);
        AppFonts::apply(small, 12);
        small->setColour([] { return AppColors::textSecondary(); });
        texts->addWidget(small);
    }
    // The stretch gives the texts all the spare width and so pushes the trailing views to the
    // right edge.
    row->addLayout(texts, 1);
    for (QWidget* w : trailing) row->addWidget(w);
}

QToolButton* actionsMenuButton(const QString& objectName, const QString& tooltip,
                               std::function<QList<QPair<QString, QString>>()> entries,
                               std::function<void(const QString& value)> chosen) {
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setText(QStringLiteral("⋮"));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    auto* menu = new QMenu(button);
    menu->setObjectName(objectName + QStringLiteral("Menu"));
    // Opened with popup, not exec: no nested event loop.
    QObject::connect(button, &QToolButton::clicked, menu, [button, menu, entries, chosen] {
        // Clearing deletes the actions of the previous opening together with their connections.
        // The entries are asked for again at each click, so the menu follows the state of that
        // moment.
        menu->clear();
        for (const auto& [value, label] : entries()) {
            QAction* action = menu->addAction(label);
            action->setObjectName(value);
            // The action needs its own copy: the list returned by entries() is gone once the loop
            // ends, well before anything is chosen.
            const QString v = value;
            QObject::connect(action, &QAction::triggered, menu, [chosen, v] { chosen(v); });
        }
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    return button;
}

QWidget* divider() {
    auto* line = new QFrame;
    line->setProperty("variant", QStringLiteral("rule"));
    return line;
}

}  // namespace kordavel
