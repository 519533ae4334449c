/*
 * Draws the model's rows as cards in a scroll area and asks the controller for further pages when
 * the user reaches the end. A model reset or an insertion throws all cards away and builds them
 * again from the model, so no card is updated in place. Requests run the other way: the scroll bar
 * or the wheel leads to askForMore(), the controller passes the page on, and the model's
 * pageChanged opens the gate for the next request. The busy bar is a single widget that is kept
 * across rebuilds and moved behind the last card.
 */
#include "core/components/list/list_grid_view.h"

#include "core/components/basics/plain_label.h"
#include "core/components/list/list_controller.h"
#include "core/components/list/list_palette.h"
#include "core/components/list/list_row_actions.h"
#include "core/components/list/paged_table_model.h"
#include "core/services/localization/localization.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kordavel {

ListGridView::ListGridView(ListController& controller, QWidget* parent)
    : QScrollArea(parent), _controller(controller) {
    setObjectName(QStringLiteral("list_grid"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("list_grid_content"));
    _grid = new QGridLayout(content);
    _grid->setContentsMargins(8, 8, 8, 8);
    _grid->setSpacing(8);
    _grid->setAlignment(Qt::AlignTop);
    setWidget(content);
    _loading = new QProgressBar(content);
    _loading->setObjectName(QStringLiteral("list_grid_loading"));
    // A range of 0 to 0 makes the bar a busy indicator without a percentage.
    _loading->setRange(0, 0);
    _loading->setTextVisible(false);
    _loading->setMaximumHeight(4);

    auto& model = controller.model();
    connect(&model, &QAbstractItemModel::modelReset, this, &ListGridView::rebuild);
    connect(&model, &QAbstractItemModel::rowsInserted, this, &ListGridView::rebuild);
    connect(&model, &PagedTableModelBase::pageChanged, this, [this] { _waiting = false; });
    connect(&model, &PagedTableModelBase::allLoadedChanged, this,
            [this](bool loaded) { _loading->setVisible(!loaded); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // When everything fits, the maximum is 0 as well; asking for a value above 0 keeps such a
        // bar from counting as scrolled to its end.
        if (value > 0 && value == verticalScrollBar()->maximum()) askForMore();
    });
    rebuild();
}

void ListGridView::askForMore() {
    if (_waiting || _controller.model().allLoaded()) return;
    // Set before the controller is called and cleared by pageChanged, so a burst of scroll and
    // wheel events at the end yields one request. The counter rises first, so the first request
    // carries 1.
    _waiting = true;
    ++_requests;
    _controller.changePageGridView(_requests);
}

void ListGridView::rebuild() {
    for (QWidget* card : _cards) {
        _grid->removeWidget(card);
        card->hide();
        // A rebuild can start inside a click on one of these cards' buttons, when the triggered
        // action changes the model. Deferred deletion keeps that button alive until its signal has
        // returned; hiding the card keeps it off the screen in the meantime.
        card->deleteLater();
    }
    _cards.clear();
    _grid->removeWidget(_loading);
    auto& model = _controller.model();
    const auto& fields = _controller.fields();
    for (int row = 0; row < model.rowCount(); ++row) {
        auto* card = new QFrame(widget());
        card->setObjectName(QStringLiteral("list_grid_card_%1").arg(row));
        card->setAttribute(Qt::WA_StyledBackground);
        // The selector names this one card, so the border and the background do not spread to the
        // labels and buttons inside it.
        card->setStyleSheet(
            QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                .arg(card->objectName(), list_palette::css(list_palette::surface(this)),
                     list_palette::css(list_palette::border(this))));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(8, 8, 8, 8);
        for (int c = 0; c < fields.size(); ++c) {
            const QList<RowActionInfo> actions = model.actions(c);
            QWidget* cell = nullptr;
            if (!actions.isEmpty()) {
                cell = new QWidget(card);
                auto* buttons = new QHBoxLayout(cell);
                buttons->setContentsMargins(0, 0, 0, 0);
                for (const RowActionInfo& action : actions) {
                    QToolButton* button = rowActionButton(model, row, c, action, cell, false);
                    if (!button) continue;
                    const QString id = action.id;
                    connect(button, &QToolButton::clicked, this,
                            [this, row, c, id] { _controller.model().trigger(row, c, id); });
                    buttons->addWidget(button);
                }
            } else {
                auto* label = new PlainLabel(model.data(model.index(row, c)).toString(), card);
                label->setObjectName(
                    QStringLiteral("list_grid_card_%1_%2").arg(row).arg(fields[c].field));
                label->setWordWrap(true);
                cell = label;
            }
            // A column with flex 0 still gets a stretch of 1 and so a share of the card's height.
            column->addWidget(cell, qMax(1, fields[c].flex));
        }
        // Row 4 goes to grid row 1, column 1.
        _grid->addWidget(card, row / kColumns, row % kColumns);
        _cards.append(card);
    }
    // Rounded up, so the bar gets a grid row of its own: 7 cards fill rows 0 to 2, (7 + 2) / 3 =
    // 3, and the bar spans row 3.
    const int rows = int((_cards.size() + kColumns - 1) / kColumns);
    _grid->addWidget(_loading, rows, 0, 1, kColumns);
    _loading->setVisible(!model.allLoaded());
    sizeCards();
}

void ListGridView::sizeCards() {
    // Takes off the two outer margins of 8 and the 8 between columns, as set in the constructor. A
    // viewport of 640 leaves 608, so a card counts as 202 wide and becomes 134 high.
    const int width = viewport()->width() - 16 - 8 * (kColumns - 1);
    const int cardWidth = qMax(1, width / kColumns);
    for (QWidget* card : _cards) card->setFixedHeight(int(cardWidth / 1.5));
}

void ListGridView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    sizeCards();
}

bool ListGridView::viewportEvent(QEvent* event) {
    // A turn of the wheel at the end asks for more, also when nothing scrolls yet.
    if (event->type() == QEvent::Wheel && static_cast<QWheelEvent*>(event)->angleDelta().y() < 0 &&
        verticalScrollBar()->value() == verticalScrollBar()->maximum())
        askForMore();
    return QScrollArea::viewportEvent(event);
}

void ListGridView::changeEvent(QEvent* event) {
    // Cell texts and style sheet colours are fixed when a card is built, so a new language or
    // palette needs new cards.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        rebuild();
    QScrollArea::changeEvent(event);
}

}  // namespace kordavel
