/*
 * Builds the action bars of a list page from ListAction values: a wrapping bar for wide windows,
 * and for phones a wide button with a pop-up menu. Both bars make their raised buttons with
 * actionButton, which ties looks and texts to the theme and language and runs the action's
 * callback on a click. Availability is asked for at given moments, not watched: the wide bar asks
 * in refreshAvailable, the phone menu each time it opens.
 */
#include "core/components/list_page_header/list_page_header.h"

#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/responsive/flow_layout.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace kordavel {

namespace {

// The colours are read and written into the text at the time of the call, so the sheet has to be
// built and set again after a theme change. HexArgb keeps the alpha of the disabled colour, which
// a plain colour name would drop.
QString inkButtonSheet() {
    return QStringLiteral(
               "QPushButton { background-color: %1; border: none; border-radius: 12px; "
               "padding: 0px; }"
               "QPushButton:hover { background-color: %2; }"
               "QPushButton:focus { border: 2px solid %3; }"
               "QPushButton:disabled { background-color: %4; }")
        .arg(AppColors::css(AppColors::ink()), AppColors::css(AppColors::ink().lighter(130)),
             AppColors::css(AppColors::brand()),
             AppColors::withOpacity(AppColors::ink(), 0.35).name(QColor::HexArgb));
}

// A push button as large as the row inside it.
class ContentButton : public QPushButton {
  public:
    using QPushButton::QPushButton;
    // QPushButton measures its own text and icon, which stay unset here, so the size has to come
    // from the layout inside. Without a layout the usual hint applies.
    QSize sizeHint() const override {
        return layout() ? layout()->sizeHint() : QPushButton::sizeHint();
    }
    QSize minimumSizeHint() const override {
        return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint();
    }
};

// A raised button whose icon and label, centred together, follow the reading direction and cut
// the label with an ellipsis when the button is narrow.
QPushButton* actionButton(const ListAction& action, int iconSize, int verticalPadding,
                          QWidget* parent) {
    auto* button = new ContentButton(parent);
    button->setObjectName(QStringLiteral("list-action-") + action.labelKey);
    button->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(16, verticalPadding, 16, verticalPadding);
    row->setSpacing(8);
    // This stretch and its equal after the label share the spare width, which keeps icon and label
    // centred.
    row->addStretch(1);
    auto* icon = new IconView(
        action.icon, iconSize, [] { return AppColors::white(); }, button);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* label = new ElidedLabel(QString(), button);
    label->setObjectName(QStringLiteral("list-action-label"));
    label->setColour([] { return AppColors::white(); });
    // Lets presses and hovering over the text reach the button as if the label were not there.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    AppFonts::apply(label, 14, QFont::Bold);
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto restyle = [button] { button->setStyleSheet(inkButtonSheet()); };
    // The button's own text is empty, so its accessible name and tooltip must be set by hand. The
    // key is copied because the lambda outlives the `action` reference.
    auto retranslate = [button, label, key = action.labelKey] {
        label->setText(translate(key));
        button->setAccessibleName(label->text());
        button->setToolTip(label->text());
    };
    restyle();
    retranslate();
    followThemeMode(button, restyle);
    followLanguage(button, retranslate);
    // The callback is copied into the connection for the same reason. Calling an empty
    // std::function would throw, hence the test.
    QObject::connect(button, &QPushButton::clicked, button, [callback = action.onPressed] {
        if (callback) callback();
    });
    return button;
}

}  // namespace

QWidget* listPageTitle(const QString& key, QWidget* parent) {
    auto* title = new PlainLabel(parent);
    title->setObjectName(QStringLiteral("list_page_title"));
    AppFonts::apply(title, 20, QFont::Bold);
    auto retranslate = [title, key] { title->setText(translate(key)); };
    retranslate();
    followLanguage(title, retranslate);
    return title;
}

// Leading widget and action buttons form one group and the trailing widgets another, so the outer
// layout sees at most two items to spread or wrap. Widgets sit in the order they are added:
// leading, primary, then the further actions.
ListPageHeader::ListPageHeader(QWidget* leading, ListAction primary, QList<ListAction> more,
                               QList<QWidget*> trailing, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("list_page_header"));
    auto* outer = new FlowLayout(this, 8, 8);
    // Clear of the page's edges on both sides, in both directions.
    outer->setContentsMargins(kListPageMargin, 0, kListPageMargin, 0);
    outer->setJustify(FlowLayout::Justify::spaceBetween);
    auto* actions = new QWidget(this);
    auto* actionFlow = new FlowLayout(actions, 8, 8);
    if (leading) actionFlow->addWidget(leading);
    // _actions and _buttons are filled in the same order, primary at 0, because refreshAvailable
    // pairs them by index.
    _actions.append(primary);
    for (const ListAction& action : more) _actions.append(action);
    for (const ListAction& action : _actions) _buttons << actionButton(action, 18, 10, actions);
    for (QPushButton* button : _buttons) actionFlow->addWidget(button);
    // Runs the `available` callbacks during construction, so whatever they read must already
    // exist.
    refreshAvailable();
    outer->addWidget(actions);
    if (!trailing.isEmpty()) {
        auto* end = new QWidget(this);
        auto* row = new QHBoxLayout(end);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        for (QWidget* widget : trailing) row->addWidget(widget);
        outer->addWidget(end);
    }
}

// Here _actions holds the further actions only, without the primary; when it is empty, _more stays
// null and no menu can open.
ListPageHeaderMobile::ListPageHeaderMobile(QWidget* leading, ListAction primary,
                                           QList<ListAction> more, QWidget* parent)
    : QWidget(parent), _actions(std::move(more)) {
    setObjectName(QStringLiteral("list_page_header_mobile"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kListPageMargin, 0, kListPageMargin, 0);
    column->setSpacing(0);
    if (leading) {
        // The alignment keeps the leading widget at its own width instead of stretching it over
        // the column. The column's spacing is 0, so the gap below exists only together with this
        // widget.
        column->addWidget(leading, 0, Qt::AlignLeading);
        column->addSpacing(10);
    }
    // Created without a parent; addLayout at the end hands it to the column.
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    _primary = actionButton(primary, 20, 14, this);
    // Together with the stretch of 1, takes all the width the fixed 48-pixel menu button leaves.
    _primary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(_primary, 1);
    if (!_actions.isEmpty()) {
        _more = new QToolButton(this);
        _more->setObjectName(QStringLiteral("list-more-actions"));
        _more->setFixedSize(48, 48);
        _more->setIconSize(QSize(22, 22));
        _more->setCursor(Qt::PointingHandCursor);
        // The icon is drawn in a given colour, so a theme change needs a new icon as well as a new
        // border.
        auto restyle = [this] {
            _more->setIcon(appIcon(AppIcon::moreVert, AppColors::textPrimary(), 22));
            _more->setStyleSheet(
                QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 12px; }")
                    .arg(AppColors::css(AppColors::shade(0.26))));
        };
        auto retranslate = [this] {
            _more->setToolTip(translate(QStringLiteral("list.more_actions")));
            _more->setAccessibleName(_more->toolTip());
        };
        restyle();
        retranslate();
        followThemeMode(_more, restyle);
        followLanguage(_more, retranslate);
        connect(_more, &QToolButton::clicked, this, &ListPageHeaderMobile::openMenu);
        row->addWidget(_more);
    }
    column->addLayout(row);
}

// An action without `available` counts as pressable. Whoever changes what the callbacks read, such
// as a selection, has to call this again.
void ListPageHeader::refreshAvailable() {
    for (qsizetype i = 0; i < _buttons.size(); ++i) {
        const ListAction& action = _actions.at(i);
        _buttons.at(i)->setEnabled(!action.available || action.available());
    }
}

QMenu* ListPageHeaderMobile::menu() const {
    return _menu;
}

// The menu is built anew at each opening, so its texts, colours and enabled entries are those of
// that moment and need no following of theme or language.
void ListPageHeaderMobile::openMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("list_more_menu"));
    // Without this, each opening would leave one more hidden menu as a child of the header. Its
    // deletion also clears the _menu pointer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < _actions.size(); ++i) {
        const ListAction& action = _actions.at(i);
        const QColor colour =
            action.destructive ? AppColors::destructive() : AppColors::textPrimary();
        auto* entry = new QPushButton(menu);
        entry->setObjectName(QStringLiteral("list-menu-") + action.labelKey);
        entry->setProperty("variant", QStringLiteral("text"));
        entry->setText(translate(action.labelKey));
        entry->setAccessibleName(entry->text());
        entry->setIcon(appIcon(action.icon, colour, 20));
        entry->setIconSize(QSize(20, 20));
        entry->setMinimumHeight(48);
        entry->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; "
                                            "padding: 0px 12px; font-weight: normal; }")
                                 .arg(AppColors::css(colour)));
        entry->setProperty("destructive", action.destructive);
        entry->setEnabled(!action.available || action.available());
        // A QMenu holds actions, not widgets, so the button is wrapped in one; the wrapper takes
        // ownership of the button and is itself a child of the menu.
        auto* widgetAction = new QWidgetAction(menu);
        widgetAction->setDefaultWidget(entry);
        menu->addAction(widgetAction);
        // A click on an embedded button does not close the menu, so that is done by hand, before
        // the callback, which may open something of its own. Closing deletes the menu only later,
        // from the event loop, so the callback held here is still alive when called.
        connect(entry, &QPushButton::clicked, menu, [menu, callback = action.onPressed] {
            menu->close();
            if (callback) callback();
        });
    }
    _menu = menu;
    // Opens at the button's lower left corner, (0, 48) in its own coordinates. popup() returns at
    // once, so _menu is set beforehand.
    menu->popup(_more->mapToGlobal(QPoint(0, _more->height())));
}

}  // namespace kordavel
