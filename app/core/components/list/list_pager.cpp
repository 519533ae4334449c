/*
 * Builds the two pagers of a list, a full row and a short line, and turns their clicks into page
 * requests to the list controller. Both keep nothing but widgets: page, page size, page count and
 * visibility are read from the controller in render(), so a click shows here once render() runs
 * again. The constructors build and connect the widgets and render once; later renders come from
 * the owner or from a change of language, direction or palette. The controller is held by
 * reference and must outlive both pagers.
 */
#include "core/components/list/list_pager.h"

#include "core/components/basics/plain_label.h"
#include "core/components/list/list_controller.h"
#include "core/components/list/list_icons.h"
#include "core/components/list/list_palette.h"
#include "core/components/list/paged_table_model.h"
#include "core/services/localization/localization.h"

#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QStyle>
#include <QToolButton>

namespace kordavel {

namespace {

// The opacity effect is made at the first call and found again on the button at later ones, which
// then just change its value. The button owns it once it is set.
void setEnabledDrawn(QToolButton* button, bool enabled) {
    button->setEnabled(enabled);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(button);
        button->setGraphicsEffect(effect);
    }
    effect->setOpacity(enabled ? 1.0 : 0.5);
}

// The pager's icons point along the reading direction: mirrored in right-to-left.
void drawIcon(QToolButton* button, ListIcon icon) {
    // The colour is taken from the palette as it is at this moment, so a palette change needs the
    // icon set again; render() does that.
    setListIcon(button, icon, list_palette::textSecondary(button));
}

}  // namespace

QToolButton* pagerButton(QWidget* parent, const QString& name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    return button;
}

// The text is translated once, at the call, so a button keeps the old language until this is
// called again.
void setPagerTexts(QToolButton* button, const QString& key) {
    const QString text = translate(key);
    button->setToolTip(text);
    button->setAccessibleName(text);
}

ListPagerRow::ListPagerRow(ListController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("list_pager_row"));
    setFixedHeight(64);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    _size = new QComboBox(this);
    _size->setObjectName(QStringLiteral("list_page_size"));
    // The number is stored as the item's data beside its text: render() finds the current size by
    // it and the handler below reads it back. The options are read here once, so a later change to
    // them does not reach the selector.
    for (int option : controller.options().pageSizeOptions)
        _size->addItem(QString::number(option), option);
    row->addWidget(_size);
    _perPage = new PlainLabel(this);
    _perPage->setObjectName(QStringLiteral("list_items_per_page"));
    row->addWidget(_perPage);
    row->addStretch(1);
    _first = pagerButton(this, QStringLiteral("list_first_page"));
    _previous = pagerButton(this, QStringLiteral("list_previous_page"));
    _page = new PlainLabel(this);
    _page->setObjectName(QStringLiteral("list_page_label"));
    _next = pagerButton(this, QStringLiteral("list_next_page"));
    _last = pagerButton(this, QStringLiteral("list_last_page"));
    for (QWidget* w :
         {static_cast<QWidget*>(_first), static_cast<QWidget*>(_previous),
          static_cast<QWidget*>(_page), static_cast<QWidget*>(_next), static_cast<QWidget*>(_last)})
        row->addWidget(w);

    // activated comes from the user's choice and not from setCurrentIndex(), so render() can set
    // the selector without sending a page limit back to the controller. An item without data asks
    // for no particular limit.
    connect(_size, &QComboBox::activated, this, [this](int index) {
        const QVariant value = _size->itemData(index);
        _controller.changePageLimit(value.isValid() ? std::optional<int>(value.toInt())
                                                    : std::nullopt);
    });
    connect(_first, &QToolButton::clicked, this, [this] { _controller.changePageListView(1); });
    // changePageListView() is given page numbers from 1 while pageIndex counts from 0. With
    // pageIndex 2, page 3 is on show: previous passes 2 and next passes 4.
    connect(_previous, &QToolButton::clicked, this,
            [this] { _controller.changePageListView(_controller.state().pageIndex); });
    connect(_next, &QToolButton::clicked, this,
            [this] { _controller.changePageListView(_controller.state().pageIndex + 2); });
    connect(_last, &QToolButton::clicked, this,
            [this] { _controller.changePageListView(_controller.pageCount()); });
    render();
}

void ListPagerRow::render() {
    const int page = _controller.state().pageIndex + 1;
    const int count = _controller.pageCount();
    // A page size that is not among the options gives -1, and the selector then stays on the item
    // it had.
    const int at = _size->findData(_controller.state().pageSize);
    if (at >= 0) _size->setCurrentIndex(at);
    _perPage->setText(translate(QStringLiteral("list.items_per_page")));
    _size->setAccessibleName(_perPage->text());
    // Past the count's bound the pager names the full pages counted, and has no last page.
    const bool beyond = _controller.pagesBeyondCount();
    // Whole division counts full pages: a total of 1000 at 30 a page gives 33, though 10 more rows
    // are known. qMax keeps a page size of 0 from dividing by zero.
    const int counted =
        beyond ? _controller.range().total / qMax(1, _controller.state().pageSize) : count;
    _page->setText(
        translate(beyond ? QStringLiteral("list.page_of_more") : QStringLiteral("list.page_of"),
                  {{QStringLiteral("page"), QString::number(page)},
                   {QStringLiteral("count"), QString::number(counted)}}));
    setPagerTexts(_first, QStringLiteral("list.first_page"));
    setPagerTexts(_previous, QStringLiteral("list.previous"));
    setPagerTexts(_next, QStringLiteral("list.next"));
    setPagerTexts(_last, QStringLiteral("list.last_page"));
    drawIcon(_first, ListIcon::first);
    drawIcon(_previous, ListIcon::previous);
    drawIcon(_next, ListIcon::next);
    drawIcon(_last, ListIcon::last);
    // On page 5 of 5 the first two stay on and the last two go off; with a count of 0, page is
    // still 1 and the four are off. Beyond the count, next can stay on while last cannot, as there
    // is no known page to go to.
    setEnabledDrawn(_first, page > 1);
    setEnabledDrawn(_previous, page > 1);
    setEnabledDrawn(_next, page < count);
    setEnabledDrawn(_last, page < count && !beyond);
    // A page without rows hides the pager even when the controller would have it shown.
    setVisible(_controller.pagerShown() && _controller.model().rowCount() > 0);
}

// Texts, icon direction and icon colour are all made in render(), so these three changes are
// answered by a full render.
void ListPagerRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange ||
        event->type() == QEvent::PaletteChange)
        render();
    QWidget::changeEvent(event);
}

ListPagerLine::ListPagerLine(ListController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("list_pager_line"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->addStretch(1);
    _previous = pagerButton(this, QStringLiteral("list_card_previous"));
    _page = new PlainLabel(this);
    _page->setObjectName(QStringLiteral("list_card_page"));
    _next = pagerButton(this, QStringLiteral("list_card_next"));
    row->addWidget(_previous);
    row->addWidget(_page);
    row->addWidget(_next);
    row->addStretch(1);
    connect(_previous, &QToolButton::clicked, this,
            [this] { _controller.changePageListView(_controller.state().pageIndex); });
    // The same step from a 0-based index to a 1-based number as in the row: pageIndex 0 asks for
    // page 2.
    connect(_next, &QToolButton::clicked, this,
            [this] { _controller.changePageListView(_controller.state().pageIndex + 2); });
    render();
}

// Unlike the row, which writes plain digits, the line writes its numbers by the default locale, so
// 1234 may get a group separator. When pages go on beyond the count, the total is again divided
// down to full pages: 95 rows at 10 a page are named as 9.
void ListPagerLine::render() {
    const int page = _controller.state().pageIndex + 1;
    const int count = _controller.pageCount();
    if (_controller.pagesBeyondCount())
        _page->setText(translate(QStringLiteral("list.page_short_more"),
                                 {{QStringLiteral("page"), QLocale().toString(page)},
                                  {QStringLiteral("count"),
                                   QLocale().toString(_controller.range().total /
                                                      qMax(1, _controller.state().pageSize))}}));
    else
        _page->setText(
            QStringLiteral("%1 / %2").arg(QLocale().toString(page), QLocale().toString(count)));
    setPagerTexts(_previous, QStringLiteral("list.previous"));
    setPagerTexts(_next, QStringLiteral("list.next"));
    drawIcon(_previous, ListIcon::previous);
    drawIcon(_next, ListIcon::next);
    setEnabledDrawn(_previous, page > 1);
    setEnabledDrawn(_next, page < count);
    setVisible(_controller.pagerShown() && _controller.model().rowCount() > 0);
}

void ListPagerLine::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange ||
        event->type() == QEvent::PaletteChange)
        render();
    QWidget::changeEvent(event);
}

}  // namespace kordavel
