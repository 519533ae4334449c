#pragma once

#include "core/services/bus_service/bus_service.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QFrame;
class QLineEdit;

namespace kordavel {

class Decimal;
class PermissionService;

// Writes of the company's settings inside a page: each control that writes is enabled only while
// the member holds the permission, as the permission service says now and after each change.
class SettingsWriteGate : public QObject {
    Q_OBJECT
  public:
    SettingsWriteGate(const PermissionService& permissions, BusService& bus, QString permission,
                      QObject* parent);
    void guard(QWidget* control);
    bool allows() const;
    void apply();

  private:
    const PermissionService& _permissions;
    QString _permission;
    BusSubscription _changes;
    QList<QPointer<QWidget>> _controls;
};

// A labelled line of text with an optional unit after it and an error line under it; the label,
// the unit and the helper are translation keys, set again when the language changes.
class SettingsField : public QWidget {
    Q_OBJECT
  public:
    struct Texts {
        QString label;
        QString suffix{};
        QString helper{};
    };
    SettingsField(const QString& name, Texts texts, QWidget* parent = nullptr);

    QLineEdit* edit() const { return _edit; }
    QString text() const;
    void setText(const QString& text);
    // The error line under the field, hidden when empty (a translation key, or none).
    void setError(std::optional<QString> key);
    std::optional<QString> error() const { return _errorKey; }
    // Only digits, "." and "," can be typed.
    void acceptAmounts();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();

    Texts _texts;
    QLabel* _label;
    QLineEdit* _edit;
    QLabel* _suffix;
    QLabel* _helper;
    QLabel* _errorLine;
    std::optional<QString> _errorKey;
};

// A typed amount: trimmed, "," read as ".", blanks removed; none for an empty text or one that
// is no decimal number.
std::optional<Decimal> typedAmount(const QString& text);

// A bold title and a muted line of text, in the page's colours whatever the mode.
QLabel* settingsTitle(double size);
// A rounded card in the mode's surface and border colours.
QFrame* settingsCard();
QLabel* settingsMuted(double size = 13);

}  // namespace kordavel
