/*
 * Shows the rows of a list as cards and turns taps, holds and button clicks into calls on the
 * ListController. ListCardView makes one ListCard per model row in rebuild(), which runs when the
 * model is reset or gains rows; render() then refreshes what follows from the controller's state,
 * such as the selection, the range and the sort button. The selection is not stored here: a card
 * asks the controller by key, and a tick comes back as the changed signal, which renders the view
 * and its cards. A card knows its item by row number alone, so new rows need new cards.
 */
#include "core/components/list/list_card_view.h"

#include "core/components/basics/plain_label.h"
#include "core/components/list/list_controller.h"
#include "core/components/list/list_icons.h"
#include "core/components/list/list_pager.h"
#include "core/components/list/list_palette.h"
#include "core/components/list/list_row_actions.h"
#include "core/components/list/paged_table_model.h"
#include "core/components/responsive/flow_layout.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "norvane_shared/components/pull_to_refresh_wrapper.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleHints>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Makes the label of a cell or of a detail's caption. Word wrap is turned on here for the detail
// lines; flowOf() turns it off again for the cells it puts side by side.
QLabel* cellLabel(QWidget* parent, const QString& text, const QString& name, double points,
                  int weight, bool secondary) {
    auto* label = new PlainLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    AppFonts::apply(label, points, QFont::Weight(weight));
    if (secondary) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, list_palette::textSecondary(parent));
        label->setPalette(p);
    }
    return label;
}

// The cells of one role side by side, each as wide as its text, wrapping onto new lines.
QWidget* flowOf(QWidget* parent, const QList<QLabel*>& cells, bool end) {
    auto* box = new QWidget(parent);
    auto* flow = new FlowLayout(box, 10, 2);
    flow->setJustify(end ? FlowLayout::Justify::end : FlowLayout::Justify::start);
    for (QLabel* cell : cells) {
        // The cells were made as children of the card; they move into the box so that its layout
        // can place them.
        cell->setParent(box);
        // The flow layout moves whole cells to the next line, so the text inside a cell must not
        // break as well.
        cell->setWordWrap(false);
        // Leading and trailing follow the layout direction: in a right-to-left layout the trailing
        // cells align to the left.
        cell->setAlignment((end ? Qt::AlignTrailing : Qt::AlignLeading) | Qt::AlignVCenter);
        flow->addWidget(cell);
    }
    return box;
}

}  // namespace

// Reads the texts, roles and actions from the model once and builds the whole card from them.
// Later calls of render() change only visibility, the tick and the colours, so a new text or a new
// set of actions needs a new card.
ListCard::ListCard(ListController& controller, int row, QWidget* parent, QList<int> actionPlaces)
    : QFrame(parent), _controller(controller), _row(row) {
    setObjectName(QStringLiteral("list_card_%1").arg(row));
    setAttribute(Qt::WA_StyledBackground);
    _hold.setSingleShot(true);
    // The timer runs out only when no release has stopped it first. It sets _held so that the
    // release ending this press is not taken for a tap as well.
    connect(&_hold, &QTimer::timeout, this, [this] {
        _held = true;
        _controller.longPress(key());
    });

    auto& model = controller.model();
    const auto& fields = controller.fields();
    QList<QLabel*> titles, subtitles, trailing, badges;
    QList<QPair<QString, QLabel*>> details;
    int actionsColumn = -1;
    for (int column = 0; column < fields.size(); ++column) {
        const FieldDefinition& field = fields[column];
        if (field.isActions()) {
            // Actions are no cell of text: the column is remembered for the button row at the
            // bottom. With several such columns the last one is used.
            actionsColumn = column;
            continue;
        }
        const std::optional<CardRole> role = effectiveCardRole(fields, column);
        if (!role || *role == CardRole::hidden) continue;
        const QString text = model.data(model.index(row, column)).toString();
        // The model gives the colour of a status as its foreground role. A value that is no colour
        // leaves the badge in the normal text colour.
        const QVariant tone = model.data(model.index(row, column), Qt::ForegroundRole);
        const QString name = QStringLiteral("list_card_%1_%2").arg(row).arg(field.field);
        switch (*role) {
            case CardRole::title:
                titles << cellLabel(this, text, name, 15, QFont::Bold, false);
                break;
            case CardRole::subtitle:
                subtitles << cellLabel(this, text, name, 12.5, QFont::Normal, true);
                break;
            case CardRole::trailing:
                trailing << cellLabel(this, text, name, 15, QFont::Bold, false);
                break;
            case CardRole::badge:
                badges << cellLabel(this, text, name, 12, QFont::Normal, false);
                // A status keeps its tone on a card too.
                if (tone.canConvert<QColor>()) {
                    QPalette p = badges.last()->palette();
                    p.setColor(QPalette::WindowText, tone.value<QColor>());
                    badges.last()->setPalette(p);
                }
                break;
            case CardRole::detail:
                // Details are only collected here and laid out after the top row, so a detail
                // column that comes before the title column still ends up below the title.
                details.append(
                    {field.label, cellLabel(this, text, name, 14, QFont::Normal, false)});
                break;
            case CardRole::hidden:
                break;
        }
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 12, 8);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    _tick = new QCheckBox(this);
    _tick->setObjectName(QStringLiteral("list_card_tick_%1").arg(row));
    _tick->setFixedSize(24, 24);
    // The clicked signal comes from the user and not from setChecked(), so render() can set the
    // tick without toggling the selection again.
    connect(_tick, &QCheckBox::clicked, this, [this] { _controller.toggle(key()); });
    top->addWidget(_tick, 0, Qt::AlignTop);
    auto* main = new QVBoxLayout;
    main->setSpacing(4);
    if (!titles.isEmpty()) main->addWidget(flowOf(this, titles, false));
    if (!subtitles.isEmpty()) main->addWidget(flowOf(this, subtitles, false));
    top->addLayout(main, 1);
    if (!trailing.isEmpty() || !badges.isEmpty()) {
        auto* end = new QWidget(this);
        // Caps the trailing side, so that many badges wrap onto new lines and the title keeps the
        // rest of the width.
        end->setMaximumWidth(150);
        auto* endColumn = new QVBoxLayout(end);
        endColumn->setContentsMargins(0, 0, 0, 0);
        endColumn->setSpacing(4);
        if (!trailing.isEmpty()) endColumn->addWidget(flowOf(end, trailing, true));
        if (!badges.isEmpty()) endColumn->addWidget(flowOf(end, badges, true));
        top->addWidget(end, 0, Qt::AlignTop);
    }
    column->addLayout(top);
    for (const auto& [labelKey, cell] : details) {
        column->addSpacing(6);
        auto* line = new QHBoxLayout;
        auto* label =
            cellLabel(this, translate(labelKey), cell->objectName() + QStringLiteral("_label"), 12,
                      QFont::Normal, true);
        // One fixed width for the captions makes the values of all detail lines start at the same
        // position.
        label->setFixedWidth(110);
        line->addWidget(label, 0, Qt::AlignTop);
        line->addWidget(cell, 1);
        column->addLayout(line);
    }
    if (actionsColumn >= 0) {
        _actions = new QWidget(this);
        auto* buttons = new QHBoxLayout(_actions);
        buttons->setContentsMargins(0, 6, 0, 0);
        buttons->addStretch(1);
        const QList<RowActionInfo> actions = model.actions(actionsColumn);
        int places = 0;
        // The number of places is the highest place plus one: {0, 2, 1} gives 3. An empty list
        // gives 0, and then the buttons go into the row in the order of the actions.
        for (const int place : actionPlaces) places = qMax(places, place + 1);
        QList<QToolButton*> placed(places, nullptr);
        for (int a = 0; a < actions.size(); ++a) {
            const RowActionInfo& action = actions[a];
            QToolButton* button = rowActionButton(model, row, actionsColumn, action, _actions);
            // An action without a button leaves its place null, and the loop over the places fills
            // it with a gap.
            if (!button) continue;
            button->setIconSize(QSize(22, 22));
            // The id is copied because the handler runs long after the local list of actions is
            // gone.
            const QString id = action.id;
            const int at = actionsColumn;
            connect(button, &QToolButton::clicked, this,
                    [this, at, id] { _controller.model().trigger(_row, at, id); });
            const int place = actionPlaces.value(a, -1);
            // A button with no place, or whose place is already taken, goes into the row at once
            // and so stands before the placed ones, which are added after this loop.
            if (place >= 0 && !placed[place])
                placed[place] = button;
            else
                buttons->addWidget(button);
        }
        // With the places {0, 1, 2} and action 1 without a button, the row becomes button 0, a
        // gap, button 2, so button 2 stays under the one of the card above.
        for (int place = 0; place < places; ++place) {
            if (placed[place]) {
                buttons->addWidget(placed[place]);
                continue;
            }
            // The room of an action this card hides, as large as the one shown there above.
            const int first = int(actionPlaces.indexOf(place));
            // A tool button rather than a plain spacer, so that the style works out its size from
            // an icon or text, as it does for a button that is shown.
            auto* gap = new QToolButton(_actions);
            gap->setObjectName(QStringLiteral("list_action_gap"));
            gap->setAutoRaise(true);
            gap->setEnabled(false);
            gap->setFocusPolicy(Qt::NoFocus);
            gap->setIconSize(QSize(22, 22));
            const QIcon icon =
                rowActionIcon(actions.value(first).icon, palette().color(QPalette::ButtonText), 18);
            if (icon.isNull())
                gap->setText(translate(actions.value(first).label));
            else
                gap->setIcon(icon);
            QSizePolicy policy = gap->sizePolicy();
            // A layout normally gives no room to a hidden widget; this makes it keep the room. The
            // hide() below must be explicit, or the gap would appear together with the card.
            policy.setRetainSizeWhenHidden(true);
            gap->setSizePolicy(policy);
            gap->hide();
            buttons->addWidget(gap);
        }
        column->addWidget(_actions);
    }
    // Stands in for the button row when that is absent or hidden: its 4 pixels and the bottom
    // margin of 8 make 12, the same as the top margin.
    _footerGap = new QWidget(this);
    _footerGap->setFixedHeight(4);
    column->addWidget(_footerGap);
    render();
}

// Looked up in the model at each call, so the row must still be the one the card was made for.
qint64 ListCard::key() const {
    return _controller.model().keyAt(_row);
}

// The tick and the action buttons take turns: while the selection bar is due the tick is shown and
// the actions are hidden, and otherwise the other way round.
void ListCard::render() {
    const bool due = _controller.selectionBarDue();
    const bool selected = _controller.isSelected(key());
    _tick->setVisible(due);
    _tick->setChecked(selected);
    _tick->setAccessibleName(translate(QStringLiteral("list.select_item")));
    if (_actions) _actions->setVisible(!due);
    _footerGap->setVisible(!_actions || due);
    // The selector names this card, so that its background and border are not inherited by the
    // labels and buttons inside it. The object name holds the row, which keeps it different from
    // card to card.
    list_palette::restyle(
        this, QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                  .arg(objectName(),
                       list_palette::css(selected ? list_palette::tint(this, 15)
                                                  : list_palette::surface(this)),
                       list_palette::css(selected ? list_palette::primary(this)
                                                  : list_palette::border(this))));
}

void ListCard::mousePressEvent(QMouseEvent* event) {
    _held = false;
    // Without multiselect no hold is timed, and _held stays false for the whole press.
    if (event->button() == Qt::LeftButton && _controller.options().multiselect)
        _hold.start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    QFrame::mousePressEvent(event);
}

// A short press stops the timer before it fires. After a long press the selection bar is already
// due and the card ticked, so without the check of _held this release would untick it at once.
void ListCard::mouseReleaseEvent(QMouseEvent* event) {
    _hold.stop();
    // A tap, not the end of a long press, ticks or unticks while the selection bar is shown.
    if (!_held && event->button() == Qt::LeftButton && _controller.selectionBarDue())
        _controller.toggle(key());
    _held = false;
    QFrame::mouseReleaseEvent(event);
}

// Stacks the selection bar, the range line, the cards and the pager from top to bottom. The bar
// and the range line are both made here, and render() shows one of them at a time.
ListCardView::ListCardView(ListController& controller, int columns, QWidget* parent)
    : QWidget(parent), _controller(controller), _columns(columns) {
    setObjectName(columns == 2 ? QStringLiteral("list_card_columns")
                               : QStringLiteral("list_cards"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The selection bar.
    _selectionBar = new QFrame(this);
    _selectionBar->setObjectName(QStringLiteral("list_selection_bar"));
    auto* bar = new QHBoxLayout(_selectionBar);
    bar->setContentsMargins(8, 4, 8, 4);
    _close = new QToolButton(_selectionBar);
    _close->setObjectName(QStringLiteral("list_selection_close"));
    _close->setAutoRaise(true);
    connect(_close, &QToolButton::clicked, this, [this] { _controller.clearSelection(); });
    bar->addWidget(_close);
    _count = new PlainLabel(_selectionBar);
    _count->setObjectName(QStringLiteral("list_selection_count"));
    // Rich text, because render() wraps the count in bold tags.
    _count->setTextFormat(Qt::RichText);
    bar->addWidget(_count, 1);
    _selectAll = new QPushButton(_selectionBar);
    _selectAll->setObjectName(QStringLiteral("list_select_all_button"));
    _selectAll->setFlat(true);
    // One button serves both ways: it unticks when all loaded rows are ticked at the moment of the
    // click, and ticks them otherwise.
    connect(_selectAll, &QPushButton::clicked, this,
            [this] { _controller.setSelectAll(!_controller.selectAllChecked()); });
    bar->addWidget(_selectAll);
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(16, 4, 16, 4);
    barRow->addWidget(_selectionBar);
    column->addLayout(barRow);

    // The range line with the select and sort buttons.
    _rangeLine = new QWidget(this);
    _rangeLine->setObjectName(QStringLiteral("list_range_line"));
    auto* line = new QHBoxLayout(_rangeLine);
    line->setContentsMargins(16, 4, 16, 4);
    _range = new PlainLabel(_rangeLine);
    _range->setObjectName(QStringLiteral("list_range"));
    AppFonts::apply(_range, 13);
    line->addWidget(_range, 1);
    _select = new QToolButton(_rangeLine);
    _select->setObjectName(QStringLiteral("list_select_button"));
    _select->setAutoRaise(true);
    connect(_select, &QToolButton::clicked, this, [this] { _controller.enterSelectionMode(); });
    line->addWidget(_select);
    _sort = new QToolButton(_rangeLine);
    _sort->setObjectName(QStringLiteral("list_sort_button"));
    _sort->setAutoRaise(true);
    _sort->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _sortMenu = new QMenu(_sort);
    _sortMenu->setObjectName(QStringLiteral("list_sort_menu"));
    // A menu opened with popup(), not exec(): no event loop of its own.
    connect(_sort, &QToolButton::clicked, this, [this] {
        // The menu is filled anew at each opening, so its labels and arrows match the current
        // language and sorting.
        renderSortMenu();
        _sortMenu->popup(_sort->mapToGlobal(QPoint(0, _sort->height())));
    });
    line->addWidget(_sort);
    column->addWidget(_rangeLine);

    // The cards.
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("list_card_scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    // The content is resized to the width of the viewport, so the cards have to fit it and scroll
    // vertically only.
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("list_card_content"));
    _grid = new QGridLayout(content);
    _grid->setContentsMargins(12, 4, 12, 12);
    _grid->setHorizontalSpacing(10);
    _grid->setVerticalSpacing(10);
    // Keeps a few cards at the top at their own height; without it the rows would stretch to fill
    // the viewport.
    _grid->setAlignment(Qt::AlignTop);
    _scroll->setWidget(content);
    // The task awaits nothing, so it is finished as soon as refresh() returns.
    _refresh = new PullToRefreshWrapper(_scroll, [this]() -> QCoro::Task<void> {
        _controller.refresh();
        co_return;
    });
    column->addWidget(_refresh, 1);
    _pager = new ListPagerLine(controller, this);
    column->addWidget(_pager);

    auto& model = controller.model();
    // New rows need new cards, whereas a changed state needs only render(). The first rebuild()
    // comes last because it ends in render(), which uses the widgets made above, the pager
    // included.
    connect(&model, &QAbstractItemModel::modelReset, this, &ListCardView::rebuild);
    connect(&model, &QAbstractItemModel::rowsInserted, this, &ListCardView::rebuild);
    connect(&controller, &ListController::changed, this, &ListCardView::render);
    rebuild();
}

int ListCardView::rowCount() const {
    // Divides rounding up: 5 cards in 2 columns give (5 + 1) / 2 = 3 rows, and no cards give 1 / 2
    // = 0.
    return int((_cards.size() + _columns - 1) / _columns);
}

// Throws the old cards away and makes one for each row of the model, then renders the view, so
// callers need not call render() themselves.
void ListCardView::rebuild() {
    for (ListCard* card : _cards) {
        _grid->removeWidget(card);
        card->hide();
        // A rebuild can start from a click inside one of these cards, so the card must outlive the
        // handler that is still running. It is hidden first because it stays alive until the event
        // loop deletes it.
        card->deleteLater();
    }
    _cards.clear();
    auto& model = _controller.model();
    // The actions of every card of the page stand in the same places.
    QList<int> places;
    for (int column = 0; column < model.columnCount(); ++column) {
        const QList<RowActionInfo> actions = model.actions(column);
        if (actions.isEmpty() || !_controller.fields().value(column).isActions()) continue;
        // Holds, for each row, the indexes of the actions shown there: with three actions and the
        // middle one hidden, the row gives {0, 2}. The places are worked out from all rows
        // together, before the first card is made, because each card needs the same list.
        QList<QList<int>> shownByRow;
        for (int row = 0; row < model.rowCount(); ++row) {
            QList<int> shown;
            for (int a = 0; a < actions.size(); ++a)
                if (model.actionState(row, column, actions[a].id).shown) shown.append(a);
            shownByRow.append(shown);
        }
        places = rowActionPlaces(shownByRow, int(actions.size()));
    }
    for (int row = 0; row < model.rowCount(); ++row) {
        auto* card = new ListCard(_controller, row, _grid->parentWidget(), places);
        // Fills the grid row by row: with 2 columns, row 3 of the model goes to grid row 1, column
        // 1.
        _grid->addWidget(card, row / _columns, row % _columns);
        _cards.append(card);
    }
    // Equal stretch gives the columns the same width whatever their texts.
    for (int c = 0; c < _columns; ++c) _grid->setColumnStretch(c, 1);
    render();
}

// Brings the bar, the range line, the cards and the pager in line with the controller. It makes no
// cards, so it is cheap enough to run at each changed signal.
void ListCardView::render() {
    const bool due = _controller.selectionBarDue();
    _selectionBar->setVisible(due);
    _rangeLine->setVisible(!due);
    list_palette::restyle(
        _selectionBar,
        QStringLiteral("#list_selection_bar { background: %1; border-radius: 12px; }")
            .arg(list_palette::css(list_palette::tint(this, 20))));
    _close->setToolTip(translate(QStringLiteral("common.cancel")));
    // The button shows just an icon, so its tooltip doubles as the name for screen readers.
    _close->setAccessibleName(_close->toolTip());
    _count->setText(translate(QStringLiteral("list.selected"),
                              {{QStringLiteral("count"),
                                QStringLiteral("<b>%1</b>").arg(_controller.selectionCount())}}));
    _selectAll->setText(translate(_controller.selectAllChecked()
                                      ? QStringLiteral("list.select_none")
                                      : QStringLiteral("list.select_all")));
    _selectAll->setAccessibleName(_selectAll->text());
    const ListRange range = _controller.range();
    _range->setText(
        translate(range.more ? QStringLiteral("list.range_more") : QStringLiteral("list.range"),
                  {{QStringLiteral("first"), QString::number(range.first)},
                   {QStringLiteral("last"), QString::number(range.last)},
                   {QStringLiteral("total"), QString::number(range.total)}}));
    QPalette p = _range->palette();
    p.setColor(QPalette::WindowText, list_palette::textSecondary(this));
    _range->setPalette(p);
    // Selecting is offered only when the list allows several ticks and has at least one row to
    // tick.
    _select->setVisible(_controller.options().multiselect && _controller.model().rowCount() > 0);
    _select->setToolTip(translate(QStringLiteral("list.select")));
    _select->setAccessibleName(_select->toolTip());
    const QColor muted = list_palette::textSecondary(this);
    setListIcon(_close, ListIcon::close, muted);
    setListIcon(_select, ListIcon::select, muted);
    setListIcon(_sort, ListIcon::sort, muted);
    _sort->setVisible(_controller.hasSortableColumn());
    _sort->setText(translate(QStringLiteral("list.sort")));
    _sort->setToolTip(_sort->text());
    _sort->setAccessibleName(_sort->text());
    for (ListCard* card : _cards) card->render();
    _pager->render();
}

void ListCardView::renderSortMenu() {
    // Clearing also deletes the menu's own old entries, and their connections go with them.
    _sortMenu->clear();
    for (const FieldDefinition& field : _controller.fields()) {
        if (!field.sortable) continue;
        QAction* entry = _sortMenu->addAction(translate(field.label));
        entry->setObjectName(QStringLiteral("list_sort_") + field.field);
        const SortingDirection direction = _controller.direction(field.field);
        // A field that is not sorted gets no icon; otherwise the arrow points up for ascending and
        // down for descending.
        if (direction != SortingDirection::None)
            entry->setIcon(style()->standardIcon(direction == SortingDirection::Ascending
                                                     ? QStyle::SP_ArrowUp
                                                     : QStyle::SP_ArrowDown));
        const QString key = field.field;
        connect(entry, &QAction::triggered, this, [this, key] { _controller.onSort(key); });
    }
}

void ListCardView::changeEvent(QEvent* event) {
    // The captions of the details are translated when a card is made, so a new language needs new
    // cards. For a new palette or direction it is enough to render again.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    else if (event->type() == QEvent::PaletteChange ||
             event->type() == QEvent::LayoutDirectionChange)
        render();
    QWidget::changeEvent(event);
}

}  // namespace kordavel
