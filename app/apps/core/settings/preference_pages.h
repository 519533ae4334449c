#pragma once

#include <QWidget>

class QButtonGroup;
class QLabel;
class QRadioButton;

namespace kordavel {

class BusinessProfilePicker;
class RouterLocation;
struct ScreenServices;

// The language of the application on this device. A choice switches it at once: the root
// retranslates every open window and lays Arabic out right to left.
class LanguageSettingPage : public QWidget {
    Q_OBJECT
  public:
    LanguageSettingPage(ScreenServices& services, RouterLocation& router,
                        QWidget* parent = nullptr);
    QRadioButton* row(const QString& language) const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();
    void showCurrent();

    QLabel* _title;
    QLabel* _hint;
    QButtonGroup* _group;
};

// Light, dark or the device's theme, kept in the company context.
class AppearanceSettingPage : public QWidget {
    Q_OBJECT
  public:
    AppearanceSettingPage(ScreenServices& services, RouterLocation& router,
                          QWidget* parent = nullptr);
    QRadioButton* row(const QString& mode) const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();
    void showCurrent();

    ScreenServices& _services;
    QLabel* _title;
    QLabel* _hint;
    QButtonGroup* _group;
};

// The company's business profile, shown and never changed here (only a reset changes it).
class BusinessProfileSettingPage : public QWidget {
    Q_OBJECT
  public:
    BusinessProfileSettingPage(ScreenServices& services, RouterLocation& router,
                               QWidget* parent = nullptr);
    BusinessProfilePicker* picker() const { return _picker; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();

    QLabel* _title;
    QLabel* _locked;
    BusinessProfilePicker* _picker;
};

}  // namespace kordavel
