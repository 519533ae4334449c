/*
 * Lists accounting entries as custom-painted rows of varying height. The model turns each entry
 * into ready-made texts, which the delegate fetches through the model's roles, so painting never
 * touches the entries themselves. sizeHint and paint each work out the row's layout from the same
 * constants and line height, and must change together. The button rectangles are likewise shared
 * by painting and mouse handling. Clicks and keys both end in the delegate's editRequested and
 * deleteRequested signals, which carry a row number and change nothing in the model.
 */
#include "apps/core/financials/components/move_list_view.h"

#include "apps/core/financials/components/fin_format.h"
#include "core/components/basics/app_icons.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/enums/enum_support.h"
#include "core/services/localization/localization.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace kordavel {

namespace {

constexpr int kMovePadding = 8;
constexpr int kMoveGap = 4;
constexpr int kButton = 16;
// Room for two buttons with a gap of 8 before, between and after them: 2 * 16 + 3 * 8 = 56.
// editRect and deleteRect place the buttons inside this strip.
constexpr int kButtonsWidth = 2 * kButton + 3 * 8;

QFont moveFont(QFont::Weight weight = QFont::Normal, double size = 14) {
    return AppFonts::font(size, weight);
}

// Measured on the bold font, which the title line uses, plus 2 of spacing. sizeHint multiplies
// this height and paint steps by it, so both must keep calling it.
int lineHeight() {
    return QFontMetrics(moveFont(QFont::Bold)).height() + 2;
}

// Cells of a line laid out by width shares, in reading order.
QList<QRect> cellRects(const QRect& area, const QList<int>& shares) {
    int total = 0;
    for (int share : shares) total += share;
    QList<QRect> rects;
    int x = area.left();
    for (int i = 0; i < shares.size(); ++i) {
        // The division rounds down, so the last cell takes whatever is left and the cells fill the
        // area exactly. A width of 101 with shares 1, 1, 1 gives 33, 33 and 35.
        const int width =
            i + 1 == shares.size() ? area.right() + 1 - x : area.width() * shares[i] / total;
        rects.append(QRect(x, area.top(), width, area.height()));
        x += width;
    }
    return rects;
}

}  // namespace

MoveListModel::MoveListModel(QString dateFormat, QObject* parent)
    : QAbstractListModel(parent), _dateFormat(std::move(dateFormat)) {}

// The reset makes attached views drop their indexes and ask for row heights again, which depend on
// the number of lines in each entry.
void MoveListModel::setMoves(QList<AccountMoveModel> moves) {
    beginResetModel();
    _moves = std::move(moves);
    endResetModel();
}

void MoveListModel::setTitles(QHash<QString, QString> titles) {
    beginResetModel();
    _titles = std::move(titles);
    endResetModel();
}

int MoveListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is itself an entry and has no children.
    return parent.isValid() ? 0 : int(_moves.size());
}

QString MoveListModel::reference(int row) const {
    return _moves.at(row).reference();
}

QString MoveListModel::journal(int row) const {
    return QStringLiteral("(") + enumName(_moves.at(row).journal()) + QStringLiteral(")");
}

QString MoveListModel::date(int row) const {
    // An entry without a valid creation time gives an empty date, which paint skips. Otherwise the
    // time is converted to local time first, so the day shown can differ from the stored one near
    // midnight.
    const QDateTime& at = _moves.at(row).createdAt();
    if (!at.isValid()) return {};
    return at.toLocalTime().toString(_dateFormat);
}

QList<QStringList> MoveListModel::cells(int row) const {
    QList<QStringList> cells;
    for (const AccountMoveLineModel& line : _moves.at(row).lines()) {
        // An account missing from the titles yields an empty string here, and the cell then shows
        // the number alone.
        const QString title = _titles.value(line.account());
        cells.append(
            {title.isEmpty() ? line.account() : line.account() + QStringLiteral(" · ") + title,
             fin::lineAmount(line.debitIfAny()), fin::lineAmount(line.creditIfAny())});
    }
    return cells;
}

QVariant MoveListModel::data(const QModelIndex& index, int role) const {
    // The row is checked before the switch because the helpers below index the list with at(),
    // which requires a valid position.
    if (!index.isValid() || index.row() >= _moves.size()) return {};
    const int row = index.row();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: {
            QStringList parts{reference(row), journal(row), date(row)};
            // Screen readers get the same texts as the painted row, all in one string: the title
            // parts first, then each line with its three cells separated by spaces.
            for (const QStringList& line : cells(row)) parts << line.join(u' ');
            return parts.join(QStringLiteral(" · "));
        }
        case ReferenceRole:
            return reference(row);
        case JournalRole:
            return journal(row);
        case DateRole:
            return date(row);
        case LineCountRole:
            return int(_moves.at(row).lines().size());
        case CellsRole: {
            QVariantList lines;
            // Each line is wrapped as one variant holding a string list, which paint unpacks again
            // with toStringList.
            for (const QStringList& line : cells(row)) lines.append(line);
            return lines;
        }
        default:
            return {};
    }
}

MoveDelegate::MoveDelegate(Kind kind, QObject* parent) : QStyledItemDelegate(parent), _kind(kind) {}

QSize MoveDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int lines = index.data(MoveListModel::LineCountRole).toInt();
    const int header = _kind == Kind::journal ? 1 : 0;
    // Follows paint from top to bottom: padding, title line, gap, the journal's column header, the
    // entry's lines, padding. With a line height of 19, a journal entry of 3 lines needs 16 + 19 *
    // 5 + 4 = 115.
    const int height = 2 * kMovePadding + lineHeight() * (1 + header + lines) + kMoveGap;
    return QSize(option.rect.width(), height);
}

QRect MoveDelegate::editRect(const QRect& row, Qt::LayoutDirection direction) {
    // Worked out for left-to-right and then mirrored within the row by visualRect, so in
    // right-to-left layouts the buttons move to the left end. For a row whose right edge is 499,
    // this button starts at 451 and the delete button at 475, which leaves 8 between them.
    const QRect logical(row.right() - kButtonsWidth + 8, row.top() + kMovePadding, kButton,
                        kButton);
    return QStyle::visualRect(direction, row, logical);
}

QRect MoveDelegate::deleteRect(const QRect& row, Qt::LayoutDirection direction) {
    const QRect logical(row.right() - kButton - 8, row.top() + kMovePadding, kButton, kButton);
    return QStyle::visualRect(direction, row, logical);
}

void MoveDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    painter->save();
    const QRect row = option.rect;
    const Qt::LayoutDirection direction = option.direction;
    const auto visual = [&](const QRect& logical) {
        return QStyle::visualRect(direction, row, logical);
    };
    // Resolved here: the painter of a view's viewport does not mirror the alignment itself.
    const Qt::Alignment start =
        QStyle::visualAlignment(direction, Qt::AlignLeading | Qt::AlignVCenter) | Qt::AlignAbsolute;
    // Selection is switched off in the view, so this tint is what shows the current row, the one
    // the keyboard acts on.
    if (option.state & QStyle::State_HasFocus)
        painter->fillRect(row, AppColors::withOpacity(AppColors::primary(), 0.06));

    const int line = lineHeight();
    int y = row.top() + kMovePadding;
    const int left = row.left() + kMovePadding;
    // The strip for the buttons is taken off the whole row, not just the title line, so the amount
    // columns shrink with it and stay clear of the buttons.
    const int right =
        row.right() - kMovePadding - (_kind == Kind::ledger && _actions ? kButtonsWidth : 0);
    const int width = right - left;

    // The title line: the reference in bold, the journal and the date in the secondary colour.
    int x = left;
    const QString reference = index.data(MoveListModel::ReferenceRole).toString();
    const QString journal = index.data(MoveListModel::JournalRole).toString();
    const QString date = index.data(MoveListModel::DateRole).toString();
    painter->setFont(moveFont(QFont::Bold));
    painter->setPen(AppColors::textPrimary());
    if (!reference.isEmpty()) {
        const int w = painter->fontMetrics().horizontalAdvance(reference);
        painter->drawText(visual(QRect(x, y, qMin(w, right - x), line)), int(start),
                          painter->fontMetrics().elidedText(reference, Qt::ElideRight, right - x));
        // Advances by the full text width even when the reference was elided. x then lies past the
        // right edge, and the loop below skips the journal and the date instead of drawing them
        // over it.
        x += w + 8;
    }
    painter->setFont(moveFont());
    painter->setPen(AppColors::textSecondary());
    for (const QString& part : {journal, date}) {
        if (part.isEmpty() || x >= right) continue;
        const int w = painter->fontMetrics().horizontalAdvance(part);
        painter->drawText(visual(QRect(x, y, qMin(w, right - x), line)), int(start), part);
        x += w + 8;
    }
    y += line + kMoveGap;

    const QList<int> shares = _kind == Kind::journal ? QList<int>{2, 1, 1} : QList<int>{1, 1, 1};
    // Only the horizontal extent matters here; each line moves this rectangle down to its own y
    // before splitting it.
    const QRect area(left, 0, width, line);
    if (_kind == Kind::journal) {
        painter->setFont(moveFont(QFont::DemiBold, 12));
        painter->setPen(AppColors::textSecondary());
        const QList<QRect> cells = cellRects(area.translated(0, y), shares);
        const QStringList titles{translate(QStringLiteral("fin.account")),
                                 translate(QStringLiteral("fin.debit")),
                                 translate(QStringLiteral("fin.credit"))};
        for (int i = 0; i < 3; ++i) painter->drawText(visual(cells[i]), int(start), titles[i]);
        y += line;
    }
    painter->setFont(moveFont());
    painter->setPen(AppColors::textPrimary());
    for (const QVariant& entry : index.data(MoveListModel::CellsRole).toList()) {
        const QStringList texts = entry.toStringList();
        const QList<QRect> cells = cellRects(area.translated(0, y), shares);
        // The size check guards against a short list from the model. Eliding 4 short of the cell's
        // width keeps neighbouring columns from touching.
        for (int i = 0; i < 3 && i < texts.size(); ++i)
            painter->drawText(
                visual(cells[i]), int(start),
                painter->fontMetrics().elidedText(texts[i], Qt::ElideRight, cells[i].width() - 4));
        y += line;
    }

    if (_kind == Kind::ledger && _actions) {
        painter->setFont(moveFont(QFont::Normal, 14));
        painter->setPen(AppColors::textSecondary());
        painter->drawText(editRect(row, direction), int(Qt::AlignCenter), QStringLiteral("✎"));
        const QRect bin = deleteRect(row, direction);
        const int side = qMin(16, qMin(bin.width(), bin.height()));
        const QRect icon(bin.center() - QPoint(side / 2, side / 2), QSize(side, side));
        // The pixmap is requested for the device's pixel ratio so that the icon suits high-density
        // screens.
        painter->drawPixmap(icon, appIconPixmap(AppIcon::close, AppColors::danger(), side,
                                                painter->device()->devicePixelRatioF()));
    }
    painter->setPen(AppColors::border());
    painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    painter->restore();
}

bool MoveDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                               const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Acts on release, and only under the conditions in which paint draws the buttons. Each target
    // grows by 4 on every side, from 16 to 24 square; as the buttons are 8 apart, the enlarged
    // areas meet without overlapping. Returning true marks the event as handled.
    if (_kind == Kind::ledger && _actions && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (editRect(option.rect, option.direction).adjusted(-4, -4, 4, 4).contains(at)) {
            emit editRequested(index.row());
            return true;
        }
        if (deleteRect(option.rect, option.direction).adjusted(-4, -4, 4, 4).contains(at)) {
            emit deleteRequested(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

MoveListView::MoveListView(MoveListModel* model, MoveDelegate* delegate, QWidget* parent)
    : QListView(parent), _delegate(delegate) {
    setModel(model);
    setItemDelegate(delegate);
    // The view becomes the delegate's parent and deletes it with itself, so _delegate stays valid
    // for the view's lifetime. The model is not reparented here, and setModel does not take
    // ownership either.
    delegate->setParent(this);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    // Rows are laid out 200 at a time, with control returning to the event loop between batches,
    // so a long list does not block the window while its heights are computed.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setResizeMode(QListView::Adjust);
    setMouseTracking(true);
}

void MoveListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    // Keys work on the current index, which still moves although selection is disabled. The
    // signals are emitted on the delegate, so whoever listens for button clicks receives these
    // too. Handled keys return early; others keep the list's usual navigation.
    if (current.isValid() && _delegate->actions()) {
        if (event->key() == Qt::Key_Delete) {
            emit _delegate->deleteRequested(current.row());
            return;
        }
        if (event->key() == Qt::Key_F2 || event->key() == Qt::Key_Return ||
            event->key() == Qt::Key_Enter) {
            emit _delegate->editRequested(current.row());
            return;
        }
    }
    QListView::keyPressEvent(event);
}

}  // namespace kordavel
