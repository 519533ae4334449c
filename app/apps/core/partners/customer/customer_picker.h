#pragma once

#include "apps/core/partners/address/address_point_field.h"
#include "core/models/enums/enums.h"
#include "core/models/partner/partner_model.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace kordavel {

class PartnerService;
struct ScreenServices;

// The small search-and-pick dialog over every partner (customers, suppliers and carriers alike),
// with the quick customer form to create one on the spot.
class CustomerPicker {
  public:
    // How long typing pauses before the search runs.
    static constexpr std::chrono::milliseconds kSearchPause{300};
    // How many partners one search shows.
    static constexpr int kPageSize = 20;

    struct Options {
        // A grey text above the search field; none when empty.
        QString help{};
        // The type of a partner created from the picker (the list is not limited to it).
        PartnerType type = PartnerType::customer;
        // The map of the customer form's address point; the application's when none is given.
        std::optional<AddressMap> map{};
    };

    // The partner tapped or created; none when the dialog is cancelled. The title is shown as
    // given, or read again from its source when the language changes.
    static QCoro::Task<std::optional<PartnerModel>> show(QWidget* context, ScreenServices& services,
                                                         QString title, Options options);
    static QCoro::Task<std::optional<PartnerModel>> show(QWidget* context, ScreenServices& services,
                                                         std::function<QString()> title,
                                                         Options options);
    // The first page of partners whose first or last name contains the trimmed text (all for a
    // blank text).
    static QCoro::Task<QList<PartnerModel>> find(PartnerService& partners, QString text);
    // The row's second line: the phone and "NIF <nif>", the present ones joined by "  ·  ".
    static QString subtitleOf(const PartnerModel& partner);
};

}  // namespace kordavel
