#pragma once

#include "core/components/dialogs/app_dialog.h"
#include "core/models/decimal/decimal.h"
#include "core/services/carriers/yalidine_api.h"

#include <QCoro/QCoroTask>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kordavel {

struct YalidineParcelInputs {
    std::optional<Decimal> weight;
    QString fromWilaya;
    QString orderId;
    QString recipientName;
    QString recipientPhone;
    QString address;
    QString city;
    QString state;
    QString products;
    qint64 amountToCollect = 0;
};

// Creates one parcel at Yalidine: the recipient, the wilaya, commune and office matched on the
// carrier's own lists, the products and amounts. The amount to collect and the declared value
// are whole dinars: a decimal amount is a field error, never sent as 0.
class YalidineParcelDialog : public AppDialog {
    Q_OBJECT
  public:
    YalidineParcelDialog(QWidget* parent, YalidineApi api, YalidineParcelInputs inputs);
    static QCoro::Task<std::optional<YalidineParcel>> show(QWidget* parent, YalidineApi api,
                                                           YalidineParcelInputs inputs);
    // "Ali  Ben  Salah" -> ("Ali", "Ben Salah").
    static QPair<QString, QString> split(const QString& name);

    const std::optional<YalidineParcel>& result() const { return _result; }
    bool busy() const { return _busy; }
    bool complete() const;
    QString errorText() const { return _error; }
    std::optional<YalidinePlace> wilaya() const { return _wilaya; }
    std::optional<YalidinePlace> commune() const { return _commune; }
    std::optional<YalidineCenter> office() const { return _office; }
    // The request the create button sends now; none while an amount is not whole.
    std::optional<YalidineParcelRequest> request() const;
    QCoro::Task<void> pickWilaya(YalidinePlace wilaya);
    void pickCommune(const YalidinePlace& commune);

  private:
    void run(std::function<QCoro::Task<void>()> step);
    QCoro::Task<void> firstLoad();
    QCoro::Task<void> create();
    QList<YalidineCenter> offered() const;
    void render();

    YalidineApi _api;
    YalidineParcelInputs _inputs;
    QList<YalidinePlace> _wilayas;
    QList<YalidinePlace> _communes;
    QList<YalidineCenter> _offices;
    std::optional<YalidinePlace> _wilaya;
    std::optional<YalidinePlace> _commune;
    std::optional<YalidineCenter> _office;
    bool _busy = true;
    QString _error;
    std::optional<YalidineParcel> _result;
    bool _rendering = false;

    QLineEdit* _firstName;
    QLineEdit* _lastName;
    QLineEdit* _phone;
    QLineEdit* _address;
    QLineEdit* _products;
    QLineEdit* _price;
    QLineEdit* _declared;
    QLineEdit* _weight;
    QComboBox* _wilayaBox;
    QComboBox* _communeBox;
    QComboBox* _officeBox;
    QCheckBox* _stopDesk;
    QCheckBox* _freeShipping;
    QCheckBox* _insurance;
    QLabel* _priceError;
    QLabel* _errorLabel;
    QPushButton* _cancel;
    QPushButton* _create;
};

}  // namespace kordavel
