#pragma once

#include "core/components/routing/page_navigation.h"
#include "core/models/resources/country_model.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kordavel {

class AddressPointField;
class PartnerProvider;
struct ScreenServices;

// The full form that creates a customer, supplier or carrier (route "addpartner"): a person or
// a company with its identifiers, contact details, a first address with its map point, and a
// picture. The company choice is the partner state's; the picture is stored with the partner.
// One widget for the three sizes: its blocks stand side by side above the phone width.
class AddPartnerPage : public QWidget {
    Q_OBJECT
  public:
    AddPartnerPage(PartnerProvider& provider, ScreenServices& services, PageNavigation navigation,
                   QWidget* parent = nullptr);

    // Checks every field on show and stores the partner; completes when done.
    QCoro::Task<void> submit();
    const QList<CountryModel>& countries() const { return _countries; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Field {
        QString key;
        QWidget* box = nullptr;
        QLabel* caption = nullptr;
        QLineEdit* edit = nullptr;
        QLabel* error = nullptr;
        std::function<std::optional<QString>()> bound;
        std::function<std::optional<QString>()> check;
        QString captionText;
    };
    Field& addField(QLayout* row, const QString& name, const QString& key, const QString& hint,
                    std::function<std::optional<QString>(const QString&)> check,
                    const QString& plainCaption = {});
    void retranslate();
    void placeBlocks();
    void placeCompany();
    void pickPicture();
    bool validate();
    QString text(const QString& name) const;

    PartnerProvider& _provider;
    ScreenServices& _services;
    PageNavigation _navigation;
    QList<Field> _fields;
    QList<CountryModel> _countries;
    std::optional<QByteArray> _picture;
    std::optional<double> _latitude;
    std::optional<double> _longitude;
    bool _moreDetails = false;
    bool _detailsShown = false;

    QBoxLayout* _blocks = nullptr;
    QBoxLayout* _placeRow = nullptr;
    QPushButton* _pictureButton = nullptr;
    QLabel* _pictureTitle = nullptr;
    QLabel* _pictureHint = nullptr;
    QLabel* _title = nullptr;
    QLabel* _companyCaption = nullptr;
    QRadioButton* _yes = nullptr;
    QRadioButton* _no = nullptr;
    QWidget* _companyBlock = nullptr;
    QComboBox* _legal = nullptr;
    QLabel* _legalCaption = nullptr;
    QLabel* _legalError = nullptr;
    QPushButton* _detailsButton = nullptr;
    QWidget* _details = nullptr;
    QLabel* _typesCaption = nullptr;
    QList<QCheckBox*> _types;
    QComboBox* _country = nullptr;
    QLabel* _countryCaption = nullptr;
    QLabel* _countryError = nullptr;
    AddressPointField* _point = nullptr;
    QPushButton* _save = nullptr;
};

}  // namespace kordavel
