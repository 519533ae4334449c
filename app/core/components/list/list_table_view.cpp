#include "core/components/list/list_table_view.h"

#include "core/components/list/list_controller.h"
#include "core/components/list/list_pager.h"
#include "core/components/list/list_palette.h"
#include "core/components/list/list_row_actions.h"
#include "core/components/list/paged_table_model.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

constexpr int kTickSlot = 50;

// The rows' cells, with the rule under each row in the border colour (a style sheet on the
// items would also restyle their tick boxes).
class RowRuleDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const auto* view = qobject_cast<const QWidget*>(parent());
        painter->save();
        painter->setPen(list_palette::border(view));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

}  // namespace

ListHeaderView::ListHeaderView(ListController& controller, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), _controller(controller) {
    setObjectName(QStringLiteral("list_header"));
    setMouseTracking(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setMinimumHeight(44);
    if (controller.options().multiselect) {
        _selectAll = new QCheckBox(this);
        _selectAll->setObjectName(QStringLiteral("list_select_all"));
        connect(_selectAll, &QCheckBox::clicked, this,
                [this](bool checked) { _controller.setSelectAll(checked); });
    }
    connect(this, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (!sortable(logical)) return;
        _controller.onSort(_controller.fields().at(logical).field);
    });
    connect(this, &QHeaderView::sectionResized, this, [this] { placeSelectAll(); });
}

QSize ListHeaderView::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(44);
    return size;
}

bool ListHeaderView::sortable(int logical) const {
    const auto& fields = _controller.fields();
    return logical >= 0 && logical < fields.size() && fields[logical].sortable;
}

QRect ListHeaderView::sectionRect(int logical) const {
    return QRect(sectionViewportPosition(logical), 0, sectionSize(logical), height());
}

void ListHeaderView::render() {
    if (_selectAll) {
        _selectAll->setChecked(_controller.selectAllChecked());
        _selectAll->setAccessibleName(translate(QStringLiteral("list.select_all_page")));
        _selectAll->setToolTip(_selectAll->accessibleName());
    }
    viewport()->update();
}

void ListHeaderView::placeSelectAll() {
    if (!_selectAll || count() == 0) return;
    // Section positions are visual already: the slot is at the section's leading edge.
    const QRect first = sectionRect(logicalIndex(0));
    const int x = layoutDirection() == Qt::RightToLeft ? first.right() + 1 - kTickSlot : first.x();
    const QRect slot(x, 0, kTickSlot, height());
    QRect placed(QPoint(0, 0), _selectAll->sizeHint());
    placed.moveCenter(slot.center());
    _selectAll->setGeometry(placed);
    _selectAll->show();
}

void ListHeaderView::resizeEvent(QResizeEvent* event) {
    QHeaderView::resizeEvent(event);
    placeSelectAll();
}

void ListHeaderView::paintSection(QPainter* painter, const QRect& rect, int logical) const {
    painter->save();
    const bool tinted = logical == _hovered && sortable(logical);
    painter->fillRect(rect, tinted ? list_palette::tint(this, 40) : list_palette::surface(this));
    painter->setPen(list_palette::border(this));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    QRect area = rect.adjusted(6, 0, -6, 0);
    if (_selectAll && logical == logicalIndex(0))
        area = QStyle::visualRect(layoutDirection(), rect, rect.adjusted(kTickSlot, 0, -6, 0));
    const auto& fields = _controller.fields();
    const SortingDirection direction = logical < fields.size()
                                           ? _controller.direction(fields[logical].field)
                                           : SortingDirection::None;
    const bool arrow = sortable(logical) && direction != SortingDirection::None;
    const int arrowSize = 16;
    QFont font = AppFonts::font(12, QFont::Bold);
    painter->setFont(font);
    painter->setPen(list_palette::textSecondary(this));
    const QString title =
        model() ? model()->headerData(logical, Qt::Horizontal).toString() : QString();
    const QRect textArea = arrow ? area.adjusted(0, 0, -(arrowSize + 4), 0) : area;
    const QString shown = QFontMetrics(font).elidedText(title, Qt::ElideRight, textArea.width());
    painter->drawText(textArea, Qt::AlignCenter, shown);
    if (arrow) {
        QStyleOption option;
        option.initFrom(this);
        option.rect = QRect(area.right() - arrowSize, area.center().y() - arrowSize / 2, arrowSize,
                            arrowSize);
        style()->drawPrimitive(direction == SortingDirection::Ascending
                                   ? QStyle::PE_IndicatorArrowUp
                                   : QStyle::PE_IndicatorArrowDown,
                               &option, painter, this);
    }
    painter->restore();
}

void ListHeaderView::mouseMoveEvent(QMouseEvent* event) {
    const int hovered = logicalIndexAt(event->position().toPoint());
    if (hovered != _hovered) {
        _hovered = hovered;
        setCursor(sortable(hovered) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport()->update();
    }
    QHeaderView::mouseMoveEvent(event);
}

void ListHeaderView::leaveEvent(QEvent* event) {
    _hovered = -1;
    viewport()->update();
    QHeaderView::leaveEvent(event);
}

ListTableView::ListTableView(ListController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("list_table"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 8, 16, 8);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("list_table_panel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _table = new QTableView(panel);
    _table->setObjectName(QStringLiteral("list_table_view"));
    _header = new ListHeaderView(controller, _table);
    _table->setHorizontalHeader(_header);
    _table->setModel(&controller.model());
    _table->setItemDelegate(new RowRuleDelegate(_table));
    _table->verticalHeader()->hide();
    _table->verticalHeader()->setDefaultSectionSize(44);
    _table->setShowGrid(false);
    _table->setFrameShape(QFrame::NoFrame);
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setWordWrap(false);
    _table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _table->setTextElideMode(Qt::ElideRight);
    // Arrows move within the rows; Tab goes on to the pager, in reading order.
    _table->setTabKeyNavigation(false);
    _table->setAccessibleName(translate(QStringLiteral("list.items")));
    column->addWidget(_table, 1);
    _pager = new ListPagerRow(controller, panel);
    column->addWidget(_pager);
    outer->addWidget(panel);

    auto& model = controller.model();
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        placeActions();
        render();
    });
    connect(&model, &QAbstractItemModel::rowsInserted, this, [this] {
        placeActions();
        render();
    });
    connect(&controller, &ListController::changed, this, &ListTableView::render);
    _table->viewport()->installEventFilter(this);
    // The cells follow their rows as the table scrolls or its sections move.
    connect(_table->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ListTableView::placeCells);
    connect(_header, &QHeaderView::sectionResized, this, &ListTableView::placeCells);
    connect(_header, &QHeaderView::geometriesChanged, this, &ListTableView::placeCells);
    connect(_table->verticalHeader(), &QHeaderView::sectionResized, this,
            &ListTableView::placeCells);
    connect(_table->verticalHeader(), &QHeaderView::sectionCountChanged, this,
            &ListTableView::placeCells);
    placeActions();
    render();
}

ListTableView::~ListTableView() {
    // The table's parts go after this part of the object: they must not call back into it.
    _table->viewport()->removeEventFilter(this);
    _table->verticalScrollBar()->disconnect(this);
    _table->verticalHeader()->disconnect(this);
    _header->disconnect(this);
    _cells.clear();
}

void ListTableView::render() {
    const QString border = list_palette::css(list_palette::border(this));
    list_palette::restyle(findChild<QFrame*>(QStringLiteral("list_table_panel")),
                          QStringLiteral("#list_table_panel { background: %1; border: 1px solid %2;"
                                         " border-radius: 12px; }")
                              .arg(list_palette::css(list_palette::surface(this)), border));
    _header->render();
    _pager->render();
}

QWidget* ListTableView::actionCell(int row, int column, const QList<RowActionInfo>& actions) {
    auto& model = _controller.model();
    auto* cell = new QWidget(_table->viewport());
    cell->setObjectName(QStringLiteral("list_actions_%1").arg(row));
    auto* buttons = new QHBoxLayout(cell);
    buttons->setContentsMargins(4, 0, 4, 0);
    buttons->setSpacing(4);
    buttons->addStretch(1);
    for (const RowActionInfo& action : actions) {
        QToolButton* button = rowActionButton(model, row, column, action, cell);
        if (!button) continue;
        const QString id = action.id;
        connect(button, &QToolButton::clicked, this,
                [this, row, column, id] { _controller.model().trigger(row, column, id); });
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    return cell;
}

void ListTableView::placeActions() {
    auto& model = _controller.model();
    const auto drop = [](QWidget* cell) {
        // Later: the click that replaced the page may still be running in one of its buttons.
        cell->hide();
        cell->deleteLater();
    };
    for (int column = 0; column < model.columnCount(); ++column) {
        const QList<RowActionInfo> actions = model.actions(column);
        if (actions.isEmpty()) continue;
        QList<QWidget*>& cells = _cells[column];
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList shown;
            QList<RowActionState> states;
            for (const RowActionInfo& action : actions) {
                states.append(model.actionState(row, column, action.id));
                if (states.last().shown) shown.append(action.id);
            }
            QWidget* kept = row < cells.size() ? cells[row] : nullptr;
            if (kept && kept->property("actions").toStringList() == shown) {
                const QList<QToolButton*> buttons =
                    kept->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
                int b = 0;
                for (int a = 0; a < actions.size(); ++a)
                    if (states[a].shown && b < buttons.size())
                        showRowActionState(buttons[b++], states[a], actions[a]);
                continue;
            }
            QWidget* cell = actionCell(row, column, actions);
            cell->setProperty("actions", shown);
            if (kept) {
                drop(kept);
                cells[row] = cell;
            } else {
                cells.append(cell);
            }
        }
        while (cells.size() > model.rowCount()) drop(cells.takeLast());
    }
    shareWidth();
    placeCells();
}

void ListTableView::placeCells() {
    auto& model = _controller.model();
    const QRect shown = _table->viewport()->rect();
    for (auto column = _cells.cbegin(); column != _cells.cend(); ++column) {
        const QList<QWidget*>& cells = column.value();
        for (int row = 0; row < cells.size(); ++row) {
            const QRect rect = row < model.rowCount() && column.key() < model.columnCount()
                                   ? _table->visualRect(model.index(row, column.key()))
                                   : QRect();
            const bool visible = rect.isValid() && rect.intersects(shown);
            if (visible) cells[row]->setGeometry(rect);
            cells[row]->setVisible(visible);
        }
    }
}

void ListTableView::shareWidth() {
    const auto& fields = _controller.fields();
    int flexes = 0;
    for (const FieldDefinition& field : fields) flexes += qMax(1, field.flex);
    if (flexes == 0) return;
    const int width = _table->viewport()->width();
    // A column of row buttons is never narrower than its buttons; the others share the rest.
    auto& model = _controller.model();
    QList<int> least(fields.size(), 0);
    const int total = flexes;
    int fixed = 0;
    for (int i = 0; i < fields.size() && i < model.columnCount(); ++i) {
        if (model.actions(i).isEmpty()) continue;
        for (QWidget* cell : _cells.value(i)) least[i] = qMax(least[i], cell->sizeHint().width());
        if (least[i] > width * qMax(1, fields[i].flex) / total) {
            fixed += least[i];
            flexes -= qMax(1, fields[i].flex);
        } else {
            least[i] = 0;
        }
    }
    const int shared = qMax(0, width - fixed);
    int used = 0;
    for (int i = 0; i < fields.size(); ++i) {
        const int share = i + 1 == fields.size() ? width - used
                          : least[i] > 0         ? least[i]
                                         : shared * qMax(1, fields[i].flex) / qMax(1, flexes);
        _header->resizeSection(i, share);
        used += share;
    }
}

void ListTableView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    shareWidth();
}

bool ListTableView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _table->viewport() && event->type() == QEvent::Resize) {
        shareWidth();
        placeCells();
    }
    return QWidget::eventFilter(watched, event);
}

void ListTableView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        _table->setAccessibleName(translate(QStringLiteral("list.items")));
        placeActions();
        render();
    } else if (event->type() == QEvent::PaletteChange) {
        // The drawn icons take the new text colour: the cells are made again.
        for (const QList<QWidget*>& cells : std::as_const(_cells))
            for (QWidget* cell : cells) {
                cell->hide();
                cell->deleteLater();
            }
        _cells.clear();
        placeActions();
        render();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        placeCells();
    }
    QWidget::changeEvent(event);
}

}  // namespace kordavel
