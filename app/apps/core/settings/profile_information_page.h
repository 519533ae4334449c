#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace kordavel {

class RouterLocation;
class SettingsField;
class UserAvatar;
struct ScreenServices;

// The personal details of the person using this device, kept in the company context only.
class ProfileInformationPage : public QWidget {
    Q_OBJECT
  public:
    ProfileInformationPage(ScreenServices& services, RouterLocation& router,
                           QWidget* parent = nullptr);

    bool saving() const { return _saving; }
    UserAvatar* avatar() const { return _avatar; }

    // Names may be written in any script: letters and their marks, digits, "_", ".", the
    // typographic apostrophes, "-" and spaces.
    static bool validFullName(const QString& text);
    static bool validPhone(const QString& text);
    static bool validEmail(const QString& text);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();
    void pickPhoto();
    bool validate();
    void save();
    void setSaving(bool saving);

    ScreenServices& _services;
    QLabel* _caption;
    UserAvatar* _avatar;
    QPushButton* _changePhoto;
    SettingsField* _fullName;
    SettingsField* _phone;
    SettingsField* _email;
    SettingsField* _address;
    QPushButton* _save;
    bool _saving = false;
    std::optional<QString> _pickedPath;
    std::optional<QByteArray> _pickedBytes;
};

}  // namespace kordavel
