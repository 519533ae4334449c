#pragma once

#include "core/components/responsive/device_size.h"
#include "core/models/accounting/ifu_declaration_model.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <memory>

class QComboBox;
class QPushButton;

namespace kordavel {

class ReportSlot;
class TaxDeclarationProviders;
struct ScreenServices;
template <typename T>
class AsyncValue;

// The entries of a register as the screen writes them: number, date, document, partner and
// amount with two decimals; a last total row.
class IfuRegisterModelView : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRegister(const IfuRegisterModel& reg);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // The cells of an entry row (the total row is the last one).
    QStringList cells(int row) const;
    bool sales() const { return _sales; }

  private:
    QList<QStringList> _rows;
    bool _sales = true;
};

// The IFU sales or purchases register of a year, as a table (tablet, desktop) or a list
// (phone); exports "registre_ventes_<year>.pdf" or "registre_achats_<year>.pdf".
class IfuRegisterReport : public QWidget {
    Q_OBJECT
  public:
    IfuRegisterReport(TaxDeclarationProviders& providers, ScreenServices& services, DeviceSize size,
                      QWidget* parent = nullptr);
    int year() const { return _year; }
    bool sales() const { return _sales; }
    IfuRegisterModelView* model() const { return _model; }

  private:
    void watch();
    void render();
    void exportPdf();

    TaxDeclarationProviders& _providers;
    ScreenServices& _services;
    DeviceSize _size;
    int _year;
    bool _sales = true;
    std::shared_ptr<AsyncValue<IfuRegisterModel>> _value;
    IfuRegisterModelView* _model;
    QWidget* _view;
    QPushButton* _salesButton;
    QPushButton* _purchasesButton;
    QComboBox* _years;
    QPushButton* _export;
    ReportSlot* _body;
};

QWidget* ifuRegisterPage(TaxDeclarationProviders& providers, ScreenServices& services);

}  // namespace kordavel
