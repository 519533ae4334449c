/*
 * Builds the list page's widgets once and afterwards redraws them from the controller's state.
 * User input never changes a widget's meaning directly: typing, chip buttons and search targets
 * call the controller, its changed signal leads to render(), and render() brings the field, chips,
 * targets and body in line with the state. Since render() runs on every change, the chip and
 * target parts remember what they last showed and skip the work when it is the same. While the
 * search targets are open, the page also filters the application's events, to close them on a
 * press elsewhere and to move the focus into them.
 */
#include "core/components/list/list_page.h"

#include "core/components/basics/plain_label.h"
#include "core/components/list/list_card_view.h"
#include "core/components/list/list_controller.h"
#include "core/components/list/list_grid_view.h"
#include "core/components/list/list_icons.h"
#include "core/components/list/list_palette.h"
#include "core/components/list/list_table_view.h"
#include "core/components/list/paged_table_model.h"
#include "core/services/localization/localization.h"
#include "norvane_shared/components/empty_list_view.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

QLabel* iconLabel(QWidget* parent, const QString& name) {
    auto* label = new PlainLabel(parent);
    label->setObjectName(name);
    // Matches the default size of setListIcon(), which fills the label later from render().
    label->setFixedSize(18, 18);
    return label;
}

}  // namespace

ListPage::ListPage(ListController& controller, ListLayout layout, QWidget* parent)
    : QWidget(parent), _controller(controller), _layout(layout) {
    setObjectName(QStringLiteral("list_page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(10);

    // The search bar: chips, search icon, field, filter icon.
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(15, 0, 15, 0);
    _searchBar = new QFrame(this);
    _searchBar->setObjectName(QStringLiteral("list_search_bar"));
    _searchBar->setMaximumWidth(700);
    _searchBar->setFixedHeight(45);
    _searchBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* bar = new QHBoxLayout(_searchBar);
    bar->setContentsMargins(10, 4, 10, 4);
    bar->setSpacing(8);
    _chipScroll = new QScrollArea(_searchBar);
    _chipScroll->setObjectName(QStringLiteral("list_chips"));
    _chipScroll->setFrameShape(QFrame::NoFrame);
    _chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _chipScroll->setWidgetResizable(true);
    _chipScroll->setMaximumWidth(420);
    auto* chips = new QWidget;
    _chipRow = new QHBoxLayout(chips);
    _chipRow->setContentsMargins(0, 0, 0, 0);
    _chipRow->setSpacing(6);
    _chipScroll->setWidget(chips);
    _chipScroll->hide();
    bar->addWidget(_chipScroll);
    _searchIcon = iconLabel(_searchBar, QStringLiteral("list_search_icon"));
    bar->addWidget(_searchIcon);
    _search = new QLineEdit(_searchBar);
    _search->setObjectName(QStringLiteral("list_search_field"));
    _search->setFrame(false);
    // The controller can already hold a text when this page is created, so the field starts from
    // the state and not empty.
    _search->setText(controller.state().searchText);
    // No filter funnel at the end: the list has no filter behind one, and an icon that does
    // nothing when pressed misleads.
    bar->addWidget(_search, 1);
    // As wide as the room allows up to 700, at the start of the reading direction.
    barRow->addWidget(_searchBar, 1);
    barRow->addStretch(0);
    column->addLayout(barRow);
    column->addSpacing(10);

    _body = new QStackedWidget(this);
    _body->setObjectName(QStringLiteral("list_body"));
    _empty = new EmptyListView(QString(), _body);
    _body->addWidget(_empty);
    // Grid mode outranks the layout asked for; only without it does the layout decide between the
    // table and cards in two columns or one.
    if (controller.gridMode())
        _items = new ListGridView(controller, _body);
    else if (layout == ListLayout::table)
        _items = new ListTableView(controller, _body);
    else
        _items = new ListCardView(controller, layout == ListLayout::cardColumns ? 2 : 1, _body);
    _body->addWidget(_items);
    column->addWidget(_body, 1);

    // The search targets float over the body, under the search field.
    _suggestions = new QFrame(this);
    _suggestions->setObjectName(QStringLiteral("list_search_targets"));
    _suggestions->setFrameShape(QFrame::StyledPanel);
    _suggestions->setAutoFillBackground(true);
    _suggestionList = new QVBoxLayout(_suggestions);
    _suggestionList->setContentsMargins(4, 4, 4, 4);
    _suggestionList->setSpacing(0);
    _suggestions->hide();

    // textEdited reports only the user's typing. With textChanged, the setText() in render() would
    // come back as a new search.
    connect(_search, &QLineEdit::textEdited, this,
            [this](const QString& text) { _controller.onSearch(text); });
    connect(&_controller, &ListController::changed, this, &ListPage::render);
    // Started after the connection, so that a change raised by the start already reaches render().
    // The call after it draws the page even when none was raised.
    _controller.start();
    render();
}

ListPage::~ListPage() {
    // The filter sits on the application, not on a child of the page, so it is taken off before
    // the members it reads are gone.
    if (_watchingTaps) qApp->removeEventFilter(this);
}

void ListPage::render() {
    const ListState& state = _controller.state();
    _search->setPlaceholderText(translate(QStringLiteral("list.search")));
    _search->setAccessibleName(translate(QStringLiteral("list.search")));
    // Written only when it differs: setText() puts the cursor at the end, which would disturb
    // someone typing in the middle of the text.
    if (_search->text() != state.searchText) _search->setText(state.searchText);
    list_palette::restyle(_searchBar,
                          QStringLiteral("#list_search_bar { background: %1; border: 1px "
                                         "solid %2; border-radius: 12px; }")
                              .arg(list_palette::css(list_palette::surface(this)),
                                   list_palette::css(list_palette::border(this))));
    const QColor muted = list_palette::textSecondary(this);
    setListIcon(_searchIcon, ListIcon::search, muted);
    renderChips();
    renderSuggestions();
    renderBody();
}

void ListPage::renderChips() {
    QStringList wanted;
    // Blank filters get no chip, here and in the loop that builds them; both tests must agree, or
    // a change could go unnoticed.
    for (const FilteringField& filter : _controller.state().filters)
        if (!filter.value.trimmed().isEmpty()) wanted << filter.field + u'\n' + filter.value;
    // Chips are drawn again on a change of filters or language only.
    const QString language = Localization::instance().language();
    // The language is part of the comparison because chip names and tooltips are translated. It
    // also keeps the list from being empty, so the first call differs from the initial _shownChips
    // and builds the row.
    wanted << language;
    if (wanted == _shownChips) return;
    _shownChips = wanted;
    while (QLayoutItem* item = _chipRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int shown = 0;
    for (const FilteringField& filter : _controller.state().filters) {
        if (filter.value.trimmed().isEmpty()) continue;
        const QColor colour = _controller.colorForField(filter.field);
        const QString name = _controller.fieldDisplayName(filter.field);
        auto* chip = new QFrame;
        chip->setObjectName(QStringLiteral("list_chip_") + filter.field);
        chip->setStyleSheet(
            QStringLiteral("#%1 { background: %2; border: 1px solid %3; "
                           "border-radius: 14px; }")
                .arg(chip->objectName(), list_palette::css(colour),
                     list_palette::css(QColor(colour.red(), colour.green(), colour.blue()))));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 2, 4, 2);
        row->setSpacing(4);
        auto* text = new PlainLabel(name + QStringLiteral(" : ") + filter.value, chip);
        text->setObjectName(QStringLiteral("list_chip_text_") + filter.field);
        row->addWidget(text);
        auto* close = new QToolButton(chip);
        close->setObjectName(QStringLiteral("list_chip_close_") + filter.field);
        close->setAutoRaise(true);
        close->setIcon(listIcon(ListIcon::close,
                                QColor(colour.red(), colour.green(), colour.blue()),
                                layoutDirection(), 14));
        const QString removeText =
            translate(QStringLiteral("list.remove_filter"), {{QStringLiteral("field"), name}});
        close->setToolTip(removeText);
        close->setAccessibleName(removeText);
        // The click needs a copy of its own, because `filter` refers to the controller's state,
        // which is replaced on every change.
        const QString field = filter.field;
        connect(close, &QToolButton::clicked, this,
                [this, field] { _controller.removeField(field); });
        row->addWidget(close);
        _chipRow->addWidget(chip);
        ++shown;
    }
    _chipScroll->setVisible(shown > 0);
    // The chips take their own width, up to the row's cap; beyond it they scroll.
    _chipScroll->widget()->adjustSize();
    // Chips that need 300 pixels get a minimum of 300; chips that need 600 get the cap of 420 and
    // the rest is reached by scrolling.
    _chipScroll->setMinimumWidth(
        qMin(_chipScroll->maximumWidth(), _chipScroll->widget()->sizeHint().width()));
}

void ListPage::renderSuggestions() {
    const ListState& state = _controller.state();
    QStringList wanted;
    // While the targets are closed the wanted list stays empty. Closing therefore differs from
    // what was shown and removes the entries, and the next opening builds them again with current
    // names and colours.
    if (state.showSuggestions) wanted = _controller.searchableFields();
    // The language is added only to a list with fields in it, so that "nothing to show" remains an
    // empty list that compares equal from one render to the next.
    if (!wanted.isEmpty()) wanted << Localization::instance().language();
    if (wanted != _shownTargets) {
        _shownTargets = wanted;
        while (QLayoutItem* item = _suggestionList->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const QString hover = list_palette::css(list_palette::tint(this, 204));
        QWidget* previous = _search;
        for (const QString& field : _controller.searchableFields()) {
            if (!state.showSuggestions) break;
            auto* entry = new QPushButton(
                translate(QStringLiteral("list.search_in"),
                          {{QStringLiteral("field"), _controller.fieldDisplayName(field)}}),
                _suggestions);
            entry->setObjectName(QStringLiteral("list_search_target_") + field);
            entry->setAccessibleName(entry->text());
            entry->setFlat(true);
            // Enter chooses the target that has the focus.
            entry->setAutoDefault(true);
            entry->setStyleSheet(
                QStringLiteral("QPushButton { text-align: left; padding: 8px 12px; border: none; }"
                               " QPushButton:hover, QPushButton:focus { background: %1; }")
                    .arg(hover));
            entry->setCursor(Qt::PointingHandCursor);
            connect(entry, &QPushButton::clicked, this,
                    [this, field] { _controller.addField(field); });
            _suggestionList->addWidget(entry);
            // Chains the focus from the search field through the targets in the order shown,
            // whatever order the widgets were created in.
            setTabOrder(previous, entry);
            previous = entry;
        }
    }
    list_palette::restyle(
        _suggestions, QStringLiteral("#list_search_targets { background: %1; border: 1px solid %2; "
                                     "border-radius: 8px; }")
                          .arg(list_palette::css(list_palette::surface(this)),
                               list_palette::css(list_palette::border(this))));
    // Both are needed: a list without searchable columns would otherwise open an empty panel.
    const bool open = state.showSuggestions && !_controller.searchableFields().isEmpty();
    if (open) {
        placeSuggestions();
        _suggestions->show();
        _suggestions->raise();
    } else {
        _suggestions->hide();
    }
    // _watchingTaps mirrors whether the filter is installed, so it is added or removed only when
    // the panel opens or closes, not on every render. It sees every event of the application, a
    // cost worth paying only while the panel is open.
    if (open != _watchingTaps) {
        _watchingTaps = open;
        if (open)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
}

void ListPage::placeSuggestions() {
    // The horizontal place comes from the field and the vertical one from the whole bar, both
    // mapped to the page's coordinates because the panel is the page's child.
    const QPoint below = _search->mapTo(this, QPoint(0, _search->height()));
    const QPoint barBottom = _searchBar->mapTo(this, QPoint(0, _searchBar->height()));
    // At most 150 high, and at least as wide as the field.
    const int height = qMin(150, _suggestions->sizeHint().height());
    const int width = qMax(_search->width(), _suggestions->sizeHint().width());
    // Right to left, the right edges line up: a field at 100 with width 300 and a panel of 360
    // give x = 40, so both end at 400.
    const int x =
        layoutDirection() == Qt::RightToLeft ? below.x() + _search->width() - width : below.x();
    _suggestions->setGeometry(x, barBottom.y() + 2, width, height);
}

void ListPage::renderBody() {
    // The page does not listen to the model itself; the choice between the empty view and the
    // items is made again at the next render.
    const bool empty = _controller.model().rowCount() == 0;
    _empty->setTitle(translate(QStringLiteral("list.no_items")));
    _body->setCurrentWidget(empty ? static_cast<QWidget*>(_empty) : _items);
}

void ListPage::changeEvent(QEvent* event) {
    // Translated texts and palette colours are looked up during render(), so running it again is
    // enough for either change.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) render();
    QWidget::changeEvent(event);
}

void ListPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // isHidden() is false as soon as the panel has been told to show, even while the page itself
    // is not on screen yet; isVisible() would miss that case.
    if (!_suggestions->isHidden()) placeSuggestions();
}

void ListPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The field has its place once the page is laid out.
    if (!_suggestions->isHidden()) placeSuggestions();
}

bool ListPage::eventFilter(QObject* watched, QEvent* event) {
    // A tap anywhere in the page outside the search targets closes them.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // isAncestorOf() is false for the widget itself, hence the separate tests for the page and
        // the panel. A press in the search field counts as outside and closes the targets too. The
        // event is not consumed, so the pressed widget still receives it.
        if ((widget == this || isAncestorOf(widget)) && widget != _suggestions &&
            !_suggestions->isAncestorOf(widget))
            _controller.closeSuggestions();
    }
    if (event->type() == QEvent::KeyPress && watched == _search) {
        // Down moves into the search targets.
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Only reached while the panel is open, as the filter is installed just then. Returning
        // true keeps the key from the field once the focus has moved.
        if (key == Qt::Key_Down && _suggestionList->count() > 0) {
            if (QWidget* first = _suggestionList->itemAt(0)->widget()) first->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kordavel
