#pragma once

#include "core/components/list/paged_list_holder.h"
#include "core/components/routing/page_navigation.h"
#include "core/models/enums/enums.h"
#include "core/models/partner/partner_model.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace kordavel {

class PartnerProvider;
struct ScreenServices;

// The partner state holder of the whole application: made, and its first page asked for, on
// first use; kept as long as its owner (the router).
PartnerProvider& partnerProvider(QObject& owner, ScreenServices& services);

// The list's state over the partner state holder: the page it shows is the holder's, for one
// partner type or for all; the selection is mirrored into the holder's ticked partners.
class PartnerListHolder : public PagedListHolder<PartnerModel> {
    Q_OBJECT
  public:
    PartnerListHolder(PartnerProvider& provider, std::optional<PartnerType> type,
                      QObject* parent = nullptr);
    std::optional<PartnerType> type() const { return _type; }

  signals:
    // A row's action: "delete" or "edit".
    void rowAction(const QString& action, const PartnerModel& partner);

  private:
    void follow();
    void mirrorSelection();
    PartnerProvider& _provider;
    std::optional<PartnerType> _type;
};

// The partner list page (routes "partners", "clients" and "suppliers"): the header's actions
// above the list, by device.
class PartnerListPage : public QWidget {
    Q_OBJECT
  public:
    PartnerListPage(PartnerListHolder& holder, PartnerProvider& provider, ScreenServices& services,
                    PageNavigation navigation, QWidget* parent = nullptr);

    QCoro::Task<void> deletePartner(PartnerModel partner);
    QCoro::Task<void> deleteSelected();
    QCoro::Task<void> editPartner(PartnerModel partner);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void placeHeader();
    bool allowed();
    void run(QCoro::Task<void> task);

    PartnerListHolder& _holder;
    PartnerProvider& _provider;
    ScreenServices& _services;
    PageNavigation _navigation;
    QWidget* _wideHeader = nullptr;
    QWidget* _phoneHeader = nullptr;
};

}  // namespace kordavel
