#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QPushButton;

namespace kordavel {

class BusyIndicator;
struct ScreenServices;

// The erasing of all of the company's data, on the back end and on every device, behind a typed
// confirmation. Shown to the owner, and to a device with nobody signed in or no company.
class ResetCompanySection : public QWidget {
    Q_OBJECT
  public:
    ResetCompanySection(ScreenServices& services, std::optional<QString> companyName,
                        QWidget* parent = nullptr);

    // Whether the section is offered to the user now.
    static bool offered(ScreenServices& services);
    // The word to type: the trimmed company name, else the translated "RESET".
    static QString confirmationWord(const std::optional<QString>& companyName);

    void setCompanyName(std::optional<QString> companyName);
    bool resetting() const { return _resetting; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();
    void confirmAndReset();
    void setResetting(bool resetting);

    ScreenServices& _services;
    std::optional<QString> _companyName;
    bool _resetting = false;
    QLabel* _title;
    QLabel* _intro;
    QPushButton* _button;
    BusyIndicator* _spinner;
};

// The typed confirmation: true only when the user typed the word and pressed erase.
QCoro::Task<bool> confirmReset(QWidget* context, QString word);

}  // namespace kordavel
