/*
 * Lets the user state a cash total either as one typed amount or as a number of notes and coins
 * per denomination, and reports edits through a callback. The denomination list fixes the order of
 * the count fields, and the two are matched by index. An edit to a count recomputes the whole sum
 * from the fields instead of adjusting a running one. The surrounding widget passes the figure on
 * first, then rebuilds the line that shows the total and its gap to the expected amount. Switching
 * between the two ways drops the figure and reports that there is none.
 */
#include "apps/core/cash/widgets/count_input.h"

#include "apps/core/cash/widgets/cash_widgets.h"
#include "core/components/responsive/flow_layout.h"
#include "core/helpers/theme/app_colors.h"
#include "core/models/cash/cash_exception.h"
#include "core/models/cash/money.h"
#include "core/services/localization/localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Must agree with the {0,6} in the validator's pattern below. Six digits allow at most 999999
// pieces, which for 200000 makes 199999800000, far inside 64 bits.
constexpr int kDenominationCountDigits = 6;

// Denomination x count added to the total; none when the sum would pass what an amount holds.
std::optional<qint64> addCountChecked(qint64 total, qint64 denomination, qint64 count) {
    // The builtins report overflow instead of running into undefined signed arithmetic. A total of
    // 50000 with 3 pieces of 200000 gives 600000, then 650000.
    qint64 product = 0;
    if (__builtin_mul_overflow(denomination, count, &product)) return std::nullopt;
    qint64 sum = 0;
    if (__builtin_add_overflow(total, product, &sum)) return std::nullopt;
    return sum;
}

}  // namespace

// In minor units, largest first. The list is built once and lives until the program ends, so the
// returned reference stays valid. Field positions follow this order.
const QList<qint64>& cashDenominations() {
    static const QList<qint64> denominations{200000, 100000, 50000, 20000, 10000,
                                             5000,   2000,   1000,  500};
    return denominations;
}

DenominationCounter::DenominationCounter(QString currency, Report report, QWidget* parent)
    : QWidget(parent), _report(std::move(report)) {
    auto* flow = new FlowLayout(this, 12, 12);
    for (const qint64 denomination : cashDenominations()) {
        auto* cell = new QWidget;
        cell->setFixedWidth(150);
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        const QString label =
            translate(QStringLiteral("cash.count.times"),
                      {{QStringLiteral("value"), Money::format(denomination, false, currency)}});
        column->addWidget(new QLabel(label));
        auto* field = new QLineEdit;
        field->setObjectName(QStringLiteral("count_%1").arg(denomination));
        field->setAccessibleName(label);
        field->setMaxLength(kDenominationCountDigits);
        field->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,6}")), field));
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        // Connected per field, but the slot reads all of them again, so it does not need to know
        // which one changed.
        connect(field, &QLineEdit::textChanged, this, [this] { changed(); });
        column->addWidget(field);
        _fields.append(field);
        flow->addWidget(cell);
    }
    auto* cell = new QWidget;
    cell->setFixedWidth(150);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    const QString other = translate(QStringLiteral("cash.count.other"));
    column->addWidget(new QLabel(other));
    auto* row = new QHBoxLayout;
    _other = new QLineEdit;
    _other->setObjectName(QStringLiteral("count_other"));
    _other->setAccessibleName(other);
    _other->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(_other, &QLineEdit::textChanged, this, [this] { changed(); });
    row->addWidget(_other, 1);
    row->addWidget(new QLabel(currency));
    column->addLayout(row);
    flow->addWidget(cell);
}

// The position in the list is also the position in _fields; a value that is not a denomination
// gives null.
QLineEdit* DenominationCounter::field(qint64 denomination) const {
    const qsizetype at = cashDenominations().indexOf(denomination);
    return at < 0 ? nullptr : _fields.at(at);
}

void DenominationCounter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A window is sized by its minimum sizes, not by height for width: unless the rows that the
    // notes wrap into are asked for here, the last rows fall outside a dialog.
    const int needed = layout()->heightForWidth(event->size().width());
    // The layout gives -1 when its height does not depend on the width. Comparing with the current
    // minimum stops the resize that this call may cause from setting it again.
    if (needed > 0 && needed != minimumHeight()) setMinimumHeight(needed);
}

void DenominationCounter::changed() {
    CashBreakdown breakdown;
    qint64 total = 0;
    bool fits = true;
    for (qsizetype i = 0; i < _fields.size(); ++i) {
        bool ok = false;
        qint64 count = _fields.at(i)->text().toLongLong(&ok);
        // An empty field does not parse as a number and counts as zero pieces; it is still entered
        // in the breakdown with that zero.
        if (!ok || count < 0) count = 0;
        const qint64 denomination = cashDenominations().at(i);
        breakdown.insert(denomination, count);
        // After an overflow the total stays at its last good value and the loop goes on, so the
        // breakdown still receives the remaining counts.
        if (const std::optional<qint64> sum = addCountChecked(total, denomination, count))
            total = *sum;
        else
            fits = false;
    }
    const qint64 other = Money::parse(_other->text()).value_or(0);
    // The free amount is entered as that many pieces of 1 minor unit. As 1 is not in the
    // denomination list, it cannot overwrite a count.
    if (other > 0) breakdown.insert(1, other);
    if (const std::optional<qint64> sum = addCountChecked(total, 1, other))
        total = *sum;
    else
        fits = false;
    // Past what an amount holds the count is no amount (the service refuses it as well).
    if (!fits || !Money::isAmount(total)) total = Money::kMaxMinor + 1;
    _report(total, breakdown);
}

CountInput::CountInput(QString title, std::optional<qint64> expected, QString hint,
                       QString currency, Report report, QWidget* parent)
    : QWidget(parent),
      _currency(std::move(currency)),
      _expected(expected),
      _hint(std::move(hint)),
      _report(std::move(report)) {
    setObjectName(QStringLiteral("countInput"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    auto* heading = new QLabel(title);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    header->addWidget(heading, 1);
    _switch = new QPushButton;
    _switch->setObjectName(QStringLiteral("countSwitch"));
    _switch->setProperty("variant", "text");
    connect(_switch, &QPushButton::clicked, this, [this] { switchMode(); });
    header->addWidget(_switch);
    column->addLayout(header);
    _slot = new QVBoxLayout;
    column->addLayout(_slot);
    _counted = new QWidget;
    _counted->setObjectName(QStringLiteral("countCounted"));
    // The layout installs itself on the widget; the code that clears and refills the result area
    // reaches it through layout().
    new QVBoxLayout(_counted);
    _counted->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_counted);
    // Comes last because it uses the switch, the slot and the result area made above.
    redraw();
}

// The new input is in place before the callback hears that there is no figure, so a listener
// already finds the widget in its new state.
void CountInput::switchMode() {
    _byNotes = !_byNotes;
    _total.reset();
    redraw();
    _report(std::nullopt, std::nullopt);
}

void CountInput::redraw() {
    _switch->setText(translate(_byNotes ? QStringLiteral("cash.count.type_total")
                                        : QStringLiteral("cash.count.by_notes")));
    _switch->setAccessibleName(_switch->text());
    if (_typed) {
        // Deletion waits for the event loop, but the pointer is cleared at once, so only the input
        // for the current mode is reachable through its member.
        _typed->deleteLater();
        _typed = nullptr;
    }
    if (_counter) {
        _counter->deleteLater();
        _counter = nullptr;
    }
    if (_byNotes) {
        _counter =
            new DenominationCounter(_currency, [this](qint64 total, CashBreakdown breakdown) {
                _total = total;
                // The callback runs before the result line is rebuilt, so it must not delete this
                // widget directly: the lines after it still use its members.
                _report(total, breakdown);
                QLayoutItem* item = nullptr;
                // A layout item does not own its widget, so both are deleted here.
                while ((item = _counted->layout()->takeAt(0))) {
                    delete item->widget();
                    delete item;
                }
                // Redraw only the counted line: the fields keep their focus.
                auto* line = new QWidget;
                auto* row = new QHBoxLayout(line);
                row->setContentsMargins(0, 0, 0, 0);
                row->addWidget(new QLabel(translate(QStringLiteral("cash.count.counted"))));
                row->addWidget(
                    new MoneyText(total, _currency, {.size = 22, .weight = QFont::DemiBold}));
                // Counted minus expected: 1 x 100000, 2 x 20000 and 1 x 5000 make 145000, which
                // against 150000 gives -5000, a shortage. Without an expected amount there is no
                // badge.
                if (_expected) row->addWidget(new GapBadge(total - *_expected, _currency));
                row->addStretch();
                _counted->layout()->addWidget(line);
            });
        _slot->addWidget(_counter);
    } else {
        _typed = new AmountField(translate(QStringLiteral("cash.count.amount")), _currency, true);
        _typed->setObjectName(QStringLiteral("countTotal"));
        _typed->edit()->setObjectName(QStringLiteral("countTotalEdit"));
        connect(_typed, &AmountField::changed, this, [this](std::optional<qint64> amount) {
            _total = amount;
            _report(amount, std::nullopt);
            QLayoutItem* item = nullptr;
            while ((item = _counted->layout()->takeAt(0))) {
                delete item->widget();
                delete item;
            }
            // Text that is no amount leaves the result area empty. The count by notes has no such
            // case, as empty fields add up to 0.
            if (!amount) return;
            auto* line = new QWidget;
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(new QLabel(translate(QStringLiteral("cash.count.counted"))));
            row->addWidget(
                new MoneyText(*amount, _currency, {.size = 22, .weight = QFont::DemiBold}));
            if (_expected) row->addWidget(new GapBadge(*amount - *_expected, _currency));
            row->addStretch();
            _counted->layout()->addWidget(line);
            // The hint belongs to the typed total only and needs an expected amount to go with it.
            if (_expected && !_hint.isEmpty()) {
                auto* hint = new QLabel(_hint);
                hint->setWordWrap(true);
                _counted->layout()->addWidget(hint);
            }
        });
        _slot->addWidget(_typed);
    }
    // Clears what the previous mode showed; the area then stays empty until the new input reports
    // a change.
    QLayoutItem* item = nullptr;
    while ((item = _counted->layout()->takeAt(0))) {
        delete item->widget();
        delete item;
    }
}

}  // namespace kordavel
