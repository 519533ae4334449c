/*
 * Builds the filter bar shared by the cash lists, along with the period bounds and the name
 * lookups that go with it. Choices leave the bar through the callbacks of its FilterBarSpec, where
 * no value means that nothing is filtered. The spec is read only while the bar is being built: the
 * period button's text and its clear button stay as they were made, so a new period shows in a bar
 * built anew. The date picker and the clock are kept by reference and have to outlive the bar.
 */
#include "apps/core/cash/pages/views/cash_filters.h"

#include "core/components/basics/plain_label.h"
#include "core/components/responsive/flow_layout.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cash/cash_admin_reads.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_store.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordavel {

std::optional<QDateTime> startOf(const CashPeriod& period) {
    if (!period) return std::nullopt;
    return QDateTime(period->start, QTime(0, 0), Qt::LocalTime);
}

// The bound is exclusive, so rows are to be compared with "less than". A period from 01/03 to
// 03/03 ends at 04/03 00:00, and a sale at 23:59 on 03/03 still falls inside. Adding a calendar
// day rather than 24 hours keeps the bound at midnight when the clocks change.
std::optional<QDateTime> endOf(const CashPeriod& period) {
    if (!period) return std::nullopt;
    return QDateTime(period->end.addDays(1), QTime(0, 0), Qt::LocalTime);
}

// Reads both lists, then indexes each by uuid: the lists keep the order the drop-downs show, the
// hashes find the name of a row. The state is held by reference across both reads and must outlive
// them.
QCoro::Task<Lookups> Lookups::load(CashAppState& cash) {
    CashServices& services = cash.services();
    Lookups lookups;
    // The table's own order, as the cashier drop-down lists them.
    lookups.userList = co_await cash_admin::usersInTableOrder(services);
    for (const CashUser& user : lookups.userList) lookups.users.insert(user.uuid, user);
    lookups.registerList = co_await services.registers().registers(true);
    for (const CashRegister& r : lookups.registerList) lookups.registers.insert(r.uuid, r);
    co_return lookups;
}

QString Lookups::user(const std::optional<QString>& id) const {
    if (!id) return QStringLiteral("-");
    const auto found = users.constFind(*id);
    return found == users.cend() ? QStringLiteral("-") : fullName(*found);
}

QString Lookups::registerCode(const QString& id) const {
    const auto found = registers.constFind(id);
    return found == registers.cend() ? QStringLiteral("-") : found->code;
}

CashDrop::CashDrop(const QString& objectName, const QString& label, const QVariant& current,
                   const Entries& entries, std::function<void(QVariant)> changed, QWidget* parent)
    : QComboBox(parent) {
    setObjectName(objectName);
    setAccessibleName(label);
    setToolTip(label);
    setFixedWidth(220);
    // The first item carries an invalid QVariant, and that is what marks "all" for textOf() and
    // for the index chosen below.
    addItem(translate(QStringLiteral("cash.filter.all")), QVariant());
    for (const auto& [value, text] : entries) {
        // The text is cut at 190 to leave 30 of the 220 for the frame and the arrow; the tooltip
        // keeps it whole.
        addItem(fontMetrics().elidedText(text, Qt::ElideRight, 190), value);
        setItemData(count() - 1, text, Qt::ToolTipRole);
    }
    // No current value selects the first item, and so does a value that is not among the entries,
    // for which findData() gives -1.
    const int at = current.isValid() ? findData(current) : 0;
    setCurrentIndex(at < 0 ? 0 : at);
    // activated comes only from the user's own choice, so setting the index in code does not call
    // back. It also comes when the item already shown is picked again, so `changed` must bear
    // being given the same value twice.
    connect(this, &QComboBox::activated, this,
            [this, changed](int index) { changed(itemData(index)); });
}

QString FilterBar::periodLabel(const CashPeriod& period) {
    if (!period) return translate(QStringLiteral("cash.filter.all_period"));
    const QString format = QStringLiteral("dd/MM/yyyy");
    return period->start.toString(format) + (u' ' + display::arrow() + u' ') +
           period->end.toString(format);
}

namespace {

// Turns a drop-down's value into an id. The "all" item has an invalid value and becomes no id, not
// an empty string that would match no row.
std::optional<QString> textOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toString();
}

// The way back from textOf(): no id becomes an invalid QVariant, which CashDrop shows as "all".
QVariant valueOf(const std::optional<QString>& id) {
    return id ? QVariant(*id) : QVariant();
}

// A drop-down's name stays above it: every one of them reads "All" until something is chosen.
QWidget* labelled(QWidget* field, const QString& name) {
    auto* box = new QWidget;
    // The names derive from the field's, so that has to be set before the call: "filterRegister"
    // gives "filterRegisterBox" and "filterRegisterLabel".
    box->setObjectName(field->objectName() + QStringLiteral("Box"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* title = new PlainLabel(name, box);
    title->setObjectName(field->objectName() + QStringLiteral("Label"));
    title->setProperty("tone", "muted");
    AppFonts::apply(title, 12);
    title->setBuddy(field);
    column->addWidget(title);
    column->addWidget(field);
    return box;
}

}  // namespace

FilterBar::FilterBar(FilterBarSpec spec, DatePicker& dates, const Clock& clock, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("filterBar"));
    auto* flow = new FlowLayout(this, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* period = new QPushButton(periodLabel(spec.period));
    period->setObjectName(QStringLiteral("filterPeriod"));
    period->setAccessibleName(period->text());
    period->setProperty("variant", "outlined");
    const CashPeriod current = spec.period;
    auto onPeriod = spec.onPeriod;
    QPointer<QPushButton> guard = period;
    connect(period, &QPushButton::clicked, this, [&dates, &clock, current, onPeriod, guard] {
        // The day is read at the click, not when the bar is built, so a page left open past
        // midnight still offers the right one.
        const QDate today = clock.now().toLocalTime().date();
        // Without a period the picker opens on today alone.
        const DateRange initial = current.value_or(DateRange{today, today});
        startDetached(
            guard.data(),
            [&dates, guard, initial, today]() -> QCoro::Task<std::optional<DateRange>> {
                co_return co_await dates.pickDateRange(
                    guard, translate(QStringLiteral("cash.filter.period")), initial,
                    QDate(2020, 1, 1), QDate(today.year() + 1, 1, 1));
            },
            QStringLiteral("Choosing a cash period"),
            [guard, onPeriod](Outcome<std::optional<DateRange>> chosen) {
                // A failed or cancelled choice changes nothing, nor does one that arrives after
                // the button is gone.
                if (!guard || !chosen.ok() || !chosen.value()) return;
                if (onPeriod) onPeriod(*chosen.value());
            });
    });
    QWidget* periodBox = labelled(period, translate(QStringLiteral("cash.filter.period")));
    flow->addWidget(periodBox);
    // With no period there is nothing to clear, so the button exists only when one is set.
    if (spec.period) {
        auto* clear = new QPushButton(QStringLiteral("✕"));
        clear->setObjectName(QStringLiteral("filterPeriodClear"));
        clear->setAccessibleName(translate(QStringLiteral("cash.filter.all_period")));
        clear->setToolTip(clear->accessibleName());
        clear->setProperty("variant", "text");
        connect(clear, &QPushButton::clicked, this, [onPeriod] {
            if (onPeriod) onPeriod(std::nullopt);
        });
        // Beside the period, under its name.
        periodBox->layout()->removeWidget(period);
        // Leaving the column's layout does not take the period button out of its box; it only gets
        // a new place, in a row below the title.
        auto* pair = new QHBoxLayout;
        pair->setSpacing(4);
        pair->addWidget(period);
        pair->addWidget(clear);
        // The cast relies on labelled() giving its box a QVBoxLayout, so the two must change
        // together.
        static_cast<QVBoxLayout*>(periodBox->layout())->addLayout(pair);
    }
    CashDrop::Entries registers;
    for (const CashRegister& r : spec.lookups.registerList)
        registers.append({r.uuid, r.code + QStringLiteral(" · ") + r.name});
    auto onRegister = spec.onRegister;
    auto* registerDrop = new CashDrop(
        QStringLiteral("filterRegister"), translate(QStringLiteral("cash.filter.register")),
        valueOf(spec.registerId), registers, [onRegister](QVariant v) {
            if (onRegister) onRegister(textOf(v));
        });
    flow->addWidget(labelled(registerDrop, registerDrop->accessibleName()));
    // Leaving out onCashier removes the drop-down altogether, which is why its handler calls the
    // function without testing it, unlike the register's.
    if (spec.onCashier) {
        CashDrop::Entries users;
        for (const CashUser& u : spec.lookups.userList) users.append({u.uuid, fullName(u)});
        auto onCashier = spec.onCashier;
        auto* cashierDrop = new CashDrop(
            QStringLiteral("filterCashier"), translate(QStringLiteral("cash.filter.cashier")),
            valueOf(spec.userId), users, [onCashier](QVariant v) { onCashier(textOf(v)); });
        flow->addWidget(labelled(cashierDrop, cashierDrop->accessibleName()));
    }
    for (QWidget* extra : spec.extras) {
        // A drop-down among the extras is named the same way; buttons and ticks say their own.
        if (qobject_cast<QComboBox*>(extra) && !extra->accessibleName().isEmpty())
            flow->addWidget(labelled(extra, extra->accessibleName()));
        else
            flow->addWidget(extra);
    }
}

}  // namespace kordavel
