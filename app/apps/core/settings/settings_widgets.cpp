/*
 * Holds the building blocks of the settings forms: a gate that enables writing controls by
 * permission, a labelled input with an error line, a parser for typed amounts, and styled titles,
 * cards and muted texts. The gate asks the permission service again on each permission event and
 * whenever a control is added. The input keeps translation keys rather than finished texts, so one
 * method can write its labels again after a change of language or of error.
 */
#include "apps/core/settings/settings_widgets.h"

#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/decimal/decimal.h"
#include "core/services/bus_service/events/permissions_changed_event.h"
#include "core/services/localization/localization.h"
#include "core/services/permissions/permission_service.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Takes the role as a function and not as a colour, so that each run of the lambda reads the shade
// of the mode then in force.
void colourText(QLabel* label, QColor (*role)()) {
    auto apply = [label, role] {
        label->setStyleSheet(QStringLiteral("color: %1;").arg(role().name()));
    };
    apply();
    followThemeMode(label, apply);
}

}  // namespace

SettingsWriteGate::SettingsWriteGate(const PermissionService& permissions, BusService& bus,
                                     QString permission, QObject* parent)
    : QObject(parent), _permissions(permissions), _permission(std::move(permission)) {
    _changes = bus.on<PermissionsChangedEvent>([this](const PermissionsChangedEvent&) { apply(); });
}

// The control is watched, not owned. It gets its state at once, without waiting for a permission
// event.
void SettingsWriteGate::guard(QWidget* control) {
    _controls.append(control);
    apply();
}

bool SettingsWriteGate::allows() const {
    return _permissions.hasPermission(_permission);
}

void SettingsWriteGate::apply() {
    // A guarded control may be deleted before the gate, which leaves a null pointer here; those go
    // before the loop dereferences them.
    _controls.removeIf([](const QPointer<QWidget>& c) { return c.isNull(); });
    const bool allowed = allows();
    for (const QPointer<QWidget>& control : _controls) {
        control->setEnabled(allowed);
        // The gate decides both the enabled state and the tooltip of a guarded control, and writes
        // over what was set before.
        control->setToolTip(allowed ? QString() : translate(QStringLiteral("page.not_allowed")));
    }
}

SettingsField::SettingsField(const QString& name, Texts texts, QWidget* parent)
    : QWidget(parent),
      _texts(std::move(texts)),
      _label(new PlainLabel),
      _edit(new QLineEdit),
      _suffix(new PlainLabel),
      _helper(new PlainLabel),
      _errorLine(new PlainLabel) {
    setObjectName(name + QStringLiteral("Field"));
    _edit->setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    AppFonts::apply(_label, 13);
    column->addWidget(_label);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_edit, 1);
    row->addWidget(_suffix);
    _suffix->setVisible(!_texts.suffix.isEmpty());
    column->addLayout(row);
    AppFonts::apply(_helper, 12);
    colourText(_helper, &AppColors::textSecondary);
    _helper->setVisible(!_texts.helper.isEmpty());
    column->addWidget(_helper);
    _errorLine->setObjectName(name + QStringLiteral("Error"));
    _errorLine->setWordWrap(true);
    AppFonts::apply(_errorLine, 12);
    colourText(_errorLine, &AppColors::danger);
    _errorLine->hide();
    column->addWidget(_errorLine);
    retranslate();
}

QString SettingsField::text() const {
    return _edit->text();
}

void SettingsField::setText(const QString& text) {
    _edit->setText(text);
}

// Keeps the key and not its translation, so that a visible error changes with the language.
// Passing none hides the line and empties it.
void SettingsField::setError(std::optional<QString> key) {
    _errorKey = std::move(key);
    _errorLine->setVisible(_errorKey.has_value());
    retranslate();
}

// The validator limits the characters, not their order: "1.2.3" can still be typed, and a minus
// sign cannot. Whether the text is a number is for typedAmount to say.
void SettingsField::acceptAmounts() {
    _edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), _edit));
    _edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

void SettingsField::retranslate() {
    _label->setText(translate(_texts.label));
    _edit->setAccessibleName(_label->text());
    // Units such as "DA" and "%" are written as they are.
    _suffix->setText(_texts.suffix);
    if (!_texts.helper.isEmpty()) _helper->setText(translate(_texts.helper));
    _errorLine->setText(_errorKey ? translate(*_errorKey) : QString());
}

void SettingsField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// For example " 1 250,50" is trimmed, becomes "1 250.50" and then "1250.50" before it is parsed.
// The Unicode option makes \s match no-break spaces as well. A caller that must tell an empty text
// from a malformed one has to test the text itself, since both give none.
std::optional<Decimal> typedAmount(const QString& text) {
    QString plain = text.trimmed();
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    plain.remove(
        QRegularExpression(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption));
    if (plain.isEmpty()) return std::nullopt;
    return Decimal::tryParse(plain);
}

QLabel* settingsTitle(double size) {
    auto* label = new PlainLabel;
    label->setWordWrap(true);
    AppFonts::apply(label, size, QFont::Bold);
    return label;
}

QFrame* settingsCard() {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("settingsCard"));
    frame->setProperty("settingsCard", true);
    // The application sheet's card: the theme's surface and border.
    frame->setProperty("variant", QStringLiteral("card"));
    return frame;
}

QLabel* settingsMuted(double size) {
    auto* label = new PlainLabel;
    label->setWordWrap(true);
    AppFonts::apply(label, size);
    colourText(label, &AppColors::textSecondary);
    return label;
}

}  // namespace kordavel
