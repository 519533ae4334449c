#pragma once

#include "core/components/screen/record_holder.h"

#include "core/components/seams/image_picker.h"
#include "core/models/company/company_model.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class CompanyIdentityPanel;
class CompanyLogo;
class ResetCompanySection;
class RouterLocation;
struct ScreenServices;

// The settings tab "company": the local company's name, contacts, identifiers, logo and address,
// its account code and tax regime (read only), the IFU figures of a flat-rate company; then the
// identity panel and the reset section. Saving writes the local row and queues it for the back
// end.
class CompanyInformationPage : public QWidget {
    Q_OBJECT
  public:
    CompanyInformationPage(ScreenServices& services, RouterLocation& router,
                           QWidget* parent = nullptr);

    // The form's field of that name ("Company Name", "NIF", "IFU threshold", ...), or null.
    QLineEdit* field(const QString& name) const;
    // No answer yet (a failure is one).
    bool loading() const;
    bool saving() const { return _saving; }
    // The company read or saved last; none before, or when none is stored.
    const std::optional<CompanyModel>& company() const;

    // The check of the e-mail field (empty accepted), and of the two IFU amounts.
    static bool validEmail(const QString& text);
    static bool validAmount(const QString& text);

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  signals:
    // A save ended, successfully or not.
    void saved(bool ok);

  private:
    struct Field {
        QString name;
        QString labelKey;
        QLabel* label = nullptr;
        QLineEdit* edit = nullptr;
        QLabel* error = nullptr;
    };

    void loadCompany();
    void showCompany();
    void buildForm();
    QWidget* makeField(const QString& name, const QString& labelKey, bool fixedLabel = false);
    QWidget* accountCodeBlock(const QString& code);
    QWidget* taxRegimeBlock();
    void retranslate();
    bool validate();
    void pickLogo();
    void save();
    void setSaving(bool saving);
    bool allowed() const;
    void applyRight();
    void layoutIdentifiers();
    static QCoro::Task<CompanyModel> store(ScreenServices& services, CompanyModel model,
                                           std::optional<AddressModel> address);

    ScreenServices& _services;
    RecordHolder<std::optional<CompanyModel>>* _holder = nullptr;
    bool _saving = false;
    std::optional<PickedImage> _pickedLogo;
    QVBoxLayout* _column;
    QWidget* _content = nullptr;
    QLabel* _spinnerHolder = nullptr;
    QMap<QString, Field> _fields;
    QLabel* _logoCaption = nullptr;
    CompanyLogo* _logo = nullptr;
    QPushButton* _changeLogo = nullptr;
    QPushButton* _save = nullptr;
    QVBoxLayout* _extras = nullptr;
    CompanyIdentityPanel* _identity = nullptr;
    ResetCompanySection* _reset = nullptr;
    QGridLayout* _identifiers = nullptr;
    QList<QWidget*> _identifierBoxes;
    std::optional<bool> _identifiersNarrow;
};

}  // namespace kordavel
