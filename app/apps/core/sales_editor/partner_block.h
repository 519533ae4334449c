#pragma once

#include "core/components/responsive/device_size.h"
#include "core/models/enums/enums.h"
#include "core/models/partner/partner_model.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QVBoxLayout;

namespace kordavel {

class OrderProvider;
class PartnerService;

// How the partner block finds, creates and edits partners; the customer screens bring the real
// picker and form, the editor only asks through this.
class PartnerPicker {
  public:
    virtual ~PartnerPicker() = default;
    virtual QCoro::Task<std::optional<PartnerModel>> pick(QWidget* context, QString title,
                                                          PartnerType type) = 0;
    virtual QCoro::Task<std::optional<PartnerModel>> create(QWidget* context, PartnerType type) = 0;
    virtual QCoro::Task<std::optional<PartnerModel>> edit(QWidget* context,
                                                          PartnerModel partner) = 0;
};

// A picker over the partner service: a list of the partners of the type to choose from; no form
// of its own (creating and editing belong to the customer screens).
class ListPartnerPicker : public QObject, public PartnerPicker {
    Q_OBJECT

  public:
    explicit ListPartnerPicker(PartnerService& partners, QObject* parent = nullptr)
        : QObject(parent), _partners(partners) {}
    QCoro::Task<std::optional<PartnerModel>> pick(QWidget* context, QString title,
                                                  PartnerType type) override;
    QCoro::Task<std::optional<PartnerModel>> create(QWidget* context, PartnerType type) override;
    QCoro::Task<std::optional<PartnerModel>> edit(QWidget* context, PartnerModel partner) override;

  private:
    PartnerService& _partners;
};

// The document's customer or supplier: shown with its contact lines; chosen, created, edited,
// changed or removed while the document may still change hands. Choosing one sets the
// document's invoice and delivery addresses to its default address.
class ClientDetail : public QWidget {
    Q_OBJECT

  public:
    ClientDetail(OrderProvider& editor, PartnerService& partners, PartnerPicker& picker,
                 DeviceSize size, QWidget* parent = nullptr);

    const std::optional<PartnerModel>& partner() const { return _partner; }
    void select(const PartnerModel& partner);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    bool purchase() const;
    bool changeable() const;
    void sync();
    void loadPartner();
    void choose();
    void create();
    void edit();
    void remove();
    void addressOnOrder(std::optional<qint64> id);

    OrderProvider& _editor;
    PartnerService& _partners;
    PartnerPicker& _picker;
    std::optional<PartnerModel> _partner;
    std::optional<qint64> _shownFor;
    QString _shown;
    QVBoxLayout* _lines;
};

}  // namespace kordavel
