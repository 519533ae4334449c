#pragma once

#include "core/components/screen/record_holder.h"
#include "core/models/tamsira/tamsira_category.h"

#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedLayout;

namespace kordavel {

class SettingsWriteGate;
class RouterLocation;
class SettingsField;
struct ScreenServices;

// What a marketplace customer pays for delivery from the store and how the customer may pay,
// read from and written to the company on the back end.
class TamsiraDeliverySettingPage : public QWidget {
    Q_OBJECT
  public:
    TamsiraDeliverySettingPage(ScreenServices& services, RouterLocation& router,
                               QWidget* parent = nullptr);

    // No answer yet (a failure is one).
    bool loading() const;
    bool saving() const { return _saving; }
    // The sentence of the preview box.
    QString preview() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void load();
    void fill(const TamsiraDeliverySettings& settings);
    void build();
    void showState();
    void retranslate();
    void save();
    void paymentToggled();

    ScreenServices& _services;
    SettingsWriteGate* _gate;
    RecordHolder<TamsiraDeliverySettings>* _holder = nullptr;
    bool _saving = false;
    bool _signedOut = false;
    bool _storeDisabled = false;
    std::optional<QString> _disabledReason;

    QStackedLayout* _stack = nullptr;
    QLabel* _signIn = nullptr;
    QWidget* _form = nullptr;
    QLabel* _title = nullptr;
    QLabel* _intro = nullptr;
    QWidget* _banner = nullptr;
    QLabel* _bannerText = nullptr;
    QRadioButton* _charged = nullptr;
    QWidget* _chargedBlock = nullptr;
    SettingsField* _fee = nullptr;
    QCheckBox* _freeAbove = nullptr;
    SettingsField* _freeFrom = nullptr;
    QRadioButton* _included = nullptr;
    QLabel* _includedHint = nullptr;
    QLabel* _preview = nullptr;
    QLabel* _appliesNote = nullptr;
    QLabel* _paymentTitle = nullptr;
    QLabel* _paymentIntro = nullptr;
    QCheckBox* _card = nullptr;
    QLabel* _cardHint = nullptr;
    QCheckBox* _cash = nullptr;
    QLabel* _cashHint = nullptr;
    QLabel* _paymentNote = nullptr;
    QPushButton* _save = nullptr;
};

}  // namespace kordavel
