#pragma once

#include "core/components/dialogs/app_dialog.h"
#include "core/models/decimal/decimal.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kordavel {

struct ScreenServices;

enum class QuickVat { vat19, vat9, none };

// What the quick sheet collects, as typed.
struct QuickProductForm {
    QString name{};
    QString sellPrice{};
    QString buyPrice{};
    QString stock{};
    QString code{};
    bool isService = false;
    QuickVat vat = QuickVat::vat19;

    // A typed amount: blanks removed, "," read as "."; none when it does not read.
    static std::optional<Decimal> amount(const QString& text);
    // The translation key of the first problem, none when the form is valid.
    std::optional<QString> validate() const;
    // Stores one catalogue without options holding one variant; its id. A code another product
    // already answers to fails with the key "quickprod.err.code_taken".
    QCoro::Task<qint64> save(ScreenServices& services) const;
};

// The small sheet that adds a simple product: a name, prices, an opening stock, a code and the
// VAT. Closes with the new catalogue's id.
class QuickProductSheet : public AppDialog {
    Q_OBJECT
  public:
    QuickProductSheet(ScreenServices& services, std::optional<QString> initialCode,
                      QWidget* parent = nullptr);

    std::optional<qint64> createdId() const { return _created; }
    const QuickProductForm& form() const { return _form; }
    bool isIfu() const { return _isIfu; }
    QCoro::Task<void> saveNow();

  private:
    void render();
    ScreenServices& _services;
    QuickProductForm _form;
    bool _isIfu = false;
    bool _saving = false;
    QString _error;
    std::optional<qint64> _created;
    QLineEdit* _name = nullptr;
    QCheckBox* _service = nullptr;
    QLineEdit* _sell = nullptr;
    QLineEdit* _buy = nullptr;
    QWidget* _stockRow = nullptr;
    QLineEdit* _stock = nullptr;
    QLineEdit* _code = nullptr;
    QWidget* _vatRow = nullptr;
    QButtonGroup* _vat = nullptr;
    QLabel* _errorLabel = nullptr;
    QPushButton* _save = nullptr;
};

// Opens the sheet and answers the new catalogue's id, none when closed without saving.
QCoro::Task<std::optional<qint64>> showQuickProductSheet(QWidget* context, ScreenServices& services,
                                                         std::optional<QString> initialCode = {});

}  // namespace kordavel
