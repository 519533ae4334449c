#pragma once

#include <QStringList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace kordavel {

class RouterLocation;
class LoadingHolder;
struct ScreenServices;

// A key or token field shown masked, with an eye button that shows it while asked; it masks
// again whenever the owner says so (after a save), so a stored secret never stays on screen.
class SecretField : public QWidget {
    Q_OBJECT
  public:
    SecretField(const QString& name, QString labelKey, QString hintKey = {},
                QWidget* parent = nullptr);
    QLineEdit* edit() const { return _edit; }
    QToolButton* eye() const { return _eye; }
    bool obscured() const;
    void setObscured(bool obscured);

  signals:
    void edited();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();
    QString _labelKey;
    QString _hintKey;
    QLabel* _label;
    QLabel* _hint = nullptr;
    QLineEdit* _edit;
    QToolButton* _eye;
};

// The parts both carrier sections are made of: the header, the perishable-goods rule, the Test
// and Save buttons and the test's result line.
class CarrierSection : public QWidget {
    Q_OBJECT
  public:
    QPushButton* testButton() const { return _test; }
    QPushButton* saveButton() const { return _save; }
    QCheckBox* enabledSwitch() const { return _enabled; }
    // No answer yet: the indicator stands in place of the section.
    bool loading() const;
    bool saving() const { return _saving; }
    bool testing() const { return _testing; }
    std::optional<QString> testResult() const { return _result; }
    bool testPassed() const { return _passed; }

  protected:
    CarrierSection(ScreenServices& services, const QString& name, QString titleKey,
                   QString introKey, QString switchKey, QString carrier, QWidget* parent);
    void changeEvent(QEvent* event) override;

    // The fields of the section go here, between the rule and the buttons.
    QVBoxLayout* fieldsLayout() const { return _fields; }
    virtual bool credentialsComplete() const = 0;
    virtual void save() = 0;
    virtual void test() = 0;
    virtual void retranslateFields() {}

    // The section's read: its failure on the status line under the intro with Retry; the form
    // shows from the first answer on.
    void followLoad(LoadingHolder& holder);
    void setSaving(bool saving);
    void setTesting(bool testing);
    void setResult(std::optional<QString> text, bool passed);
    void refresh();
    // Writes of the settings need the company's settings permission.
    bool maySave() const;

    ScreenServices& _services;

  private:
    void retranslate();

    QString _titleKey;
    QString _introKey;
    QString _switchKey;
    QString _carrier;
    bool _saving = false;
    bool _testing = false;
    std::optional<QString> _result;
    bool _passed = false;
    QStackedLayout* _stack;
    QVBoxLayout* _column;
    QLabel* _title;
    QLabel* _intro;
    QCheckBox* _enabled;
    QLabel* _ruleTitle;
    QLabel* _ruleSubtitle;
    QLabel* _ruleChip;
    QVBoxLayout* _fields;
    QPushButton* _test;
    QPushButton* _save;
    QLabel* _resultIcon;
    QLabel* _resultText;
    QWidget* _resultLine;
};

// The delivery platform Velkar: the business API key.
class DeliveryAccessSection : public CarrierSection {
    Q_OBJECT
  public:
    DeliveryAccessSection(ScreenServices& services, QWidget* parent = nullptr);
    SecretField* keyField() const { return _key; }

  protected:
    bool credentialsComplete() const override;
    void save() override;
    void test() override;

  private:
    SecretField* _key;
};

// The carrier Yalidine: the API id and token and the shipping wilaya.
class YalidineAccessSection : public CarrierSection {
    Q_OBJECT
  public:
    YalidineAccessSection(ScreenServices& services, QWidget* parent = nullptr);
    QLineEdit* idField() const { return _id; }
    SecretField* tokenField() const { return _token; }
    QComboBox* wilayaBox() const { return _wilaya; }
    // The names offered, in order, and the chosen one.
    QStringList wilayaChoices() const;
    std::optional<QString> fromWilaya() const { return _fromWilaya; }

  protected:
    bool credentialsComplete() const override;
    void save() override;
    void test() override;
    void retranslateFields() override;

  private:
    void rebuildWilayas();
    QLineEdit* _id;
    QLabel* _idLabel;
    SecretField* _token;
    QLabel* _wilayaLabel;
    QComboBox* _wilaya;
    QLabel* _wilayaHint;
    QStringList _tested;
    std::optional<QString> _fromWilaya;
};

// The carriers tab of the settings: the platform's section over Yalidine's.
class DeliveryPlatformSettingPage : public QWidget {
    Q_OBJECT
  public:
    DeliveryPlatformSettingPage(ScreenServices& services, RouterLocation& router,
                                QWidget* parent = nullptr);
    DeliveryAccessSection* delivery() const { return _delivery; }
    YalidineAccessSection* yalidine() const { return _yalidine; }

  private:
    DeliveryAccessSection* _delivery;
    YalidineAccessSection* _yalidine;
};

}  // namespace kordavel
