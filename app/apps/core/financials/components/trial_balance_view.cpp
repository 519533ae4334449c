/*
 * Shows a trial balance as a list, one account a row, in columns or, on phones, in two lines with
 * the balance at the end. The model formats the five cells and reports separately whether the
 * balance is negative, so the delegate can colour it without reading the formatted text. The
 * device size is fixed when the delegate is created and selects both the row height and the
 * painting, which must agree.
 */
#include "apps/core/financials/components/trial_balance_view.h"

#include "apps/core/financials/components/fin_format.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace kordavel {

QList<int> trialBalanceShares() {
    // Account, label, debit, credit, balance: six shares in all, so a row 600 wide gives 100, 200,
    // 100, 100 and 100.
    return {1, 2, 1, 1, 1};
}

void TrialBalanceModel::setRows(QList<TrialBalanceRowModel> rows) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

int TrialBalanceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

QStringList TrialBalanceModel::cells(int row) const {
    const TrialBalanceRowModel& r = _rows.at(row);
    // The order is a contract with the delegate, which picks cells by position: 0 and 1 form the
    // phone title, 2 and 3 its detail line, and 4 is the balance.
    return {r.account(), r.label(), fin::frenchMoney(r.debit()), fin::frenchMoney(r.credit()),
            fin::frenchMoney(r.balance())};
}

QVariant TrialBalanceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return cells(index.row()).join(QStringLiteral(" · "));
        case CellsRole:
            return cells(index.row());
        case NegativeRole:
            // Strictly below zero, so a zero balance keeps the normal text colour.
            return _rows.at(index.row()).balance().sign() < 0;
        default:
            return {};
    }
}

TrialBalanceDelegate::TrialBalanceDelegate(DeviceSize size, QObject* parent)
    : QStyledItemDelegate(parent), _size(size) {}

QSize TrialBalanceDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Measured in bold, the heaviest weight a row uses. On phones the row holds two lines: with
    // heights of 19 and 16 it is 12 + 19 + 16 + 2 = 49 high. Paint then puts the title at 6 to 24
    // and the detail at 26 to 41, which leaves 7 below.
    const int line = QFontMetrics(AppFonts::font(14, QFont::Bold)).height();
    if (_size == DeviceSize::mobile)
        return QSize(option.rect.width(),
                     12 + line + QFontMetrics(AppFonts::font(12)).height() + 2);
    return QSize(option.rect.width(), 8 + line);
}

void TrialBalanceDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    painter->save();
    const QRect row = option.rect;
    const auto visual = [&](const QRect& logical) {
        return QStyle::visualRect(option.direction, row, logical);
    };
    const QStringList cells = index.data(TrialBalanceModel::CellsRole).toStringList();
    const bool negative = index.data(TrialBalanceModel::NegativeRole).toBool();
    // Resolved here: the painter of a view's viewport does not mirror the alignment itself.
    const int start =
        int(QStyle::visualAlignment(option.direction, Qt::AlignLeading | Qt::AlignVCenter) |
            Qt::AlignAbsolute);
    const QColor balanceColour = negative ? AppColors::danger() : AppColors::textPrimary();
    if (_size == DeviceSize::mobile) {
        const QFont strong = AppFonts::font(14, QFont::Bold);
        const QFont title = AppFonts::font(14, QFont::DemiBold);
        const QFont small = AppFonts::font(12);
        // The balance is measured first and drawn in full; the two text lines share what remains
        // and are elided. In a row 320 wide with a balance text of 76, the balance takes 80 and
        // the texts get 320 - 80 - 8 = 232.
        const int balanceWidth = QFontMetrics(strong).horizontalAdvance(cells[4]) + 4;
        const int titleHeight = QFontMetrics(title).height();
        const QRect text(row.left(), row.top() + 6, row.width() - balanceWidth - 8, titleHeight);
        painter->setFont(title);
        painter->setPen(AppColors::textPrimary());
        painter->drawText(
            visual(text), start,
            painter->fontMetrics().elidedText(cells[0] + QStringLiteral(" · ") + cells[1],
                                              Qt::ElideRight, text.width()));
        painter->setFont(small);
        painter->setPen(AppColors::textSecondary());
        const QString detail = translate(QStringLiteral("fin.debit")) + u' ' + cells[2] +
                               QStringLiteral(" · ") + translate(QStringLiteral("fin.credit")) +
                               u' ' + cells[3];
        const QRect second(text.left(), text.bottom() + 2, text.width(),
                           QFontMetrics(small).height());
        painter->drawText(
            visual(second), start,
            painter->fontMetrics().elidedText(detail, Qt::ElideRight, second.width()));
        painter->setFont(strong);
        painter->setPen(balanceColour);
        // Uses the full row height, so the balance is centred vertically across both text lines.
        painter->drawText(
            visual(QRect(row.right() - balanceWidth, row.top(), balanceWidth, row.height())),
            int(QStyle::visualAlignment(option.direction, Qt::AlignTrailing | Qt::AlignVCenter) |
                Qt::AlignAbsolute),
            cells[4]);
    } else {
        const QList<int> shares = trialBalanceShares();
        int total = 0;
        for (int share : shares) total += share;
        int x = row.left();
        for (int i = 0; i < 5; ++i) {
            // The last column absorbs the rounding: a row 605 wide gives 100, 201, 100 and 100,
            // leaving 104 for the balance. x advances by the full width, while each cell is drawn
            // 4 narrower to separate the columns.
            const int width = i == 4 ? row.right() + 1 - x : row.width() * shares[i] / total;
            const QRect cell(x, row.top(), width - 4, row.height());
            // The font is set before fontMetrics is read below, because the eliding must measure
            // the bold balance with its own font.
            painter->setFont(AppFonts::font(14, i == 4 ? QFont::Bold : QFont::Normal));
            painter->setPen(i == 4 ? balanceColour : AppColors::textPrimary());
            painter->drawText(
                visual(cell), start,
                painter->fontMetrics().elidedText(cells[i], Qt::ElideRight, cell.width()));
            x += width;
        }
    }
    painter->restore();
}

}  // namespace kordavel
