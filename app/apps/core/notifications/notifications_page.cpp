/*
 * Shows the shared notifier's state as a page: a header and one of four bodies, chosen anew on
 * each changed signal. Tiles hold a copy of their notification and emit signals; the page passes
 * these to the notifier, whose new state comes back through changed and rebuilds the rows. Because
 * of this loop a tile can be replaced while its own click is still being handled. The first show
 * starts a refresh and then opens the linked notification, if one was given and is in the list.
 */
#include "apps/core/notifications/notifications_page.h"

#include "apps/core/notifications/notifications_notifier.h"
#include "core/components/basics/text_views.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/routing/router_location.h"
#include "core/components/shell_icons/shell_icons.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/format/display_format.h"
#include "core/services/auth/auth_service.h"
#include "core/services/localization/localization.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// The type is compared exactly, case included; an unknown or empty one gets the bell.
ShellIcon iconOf(const QString& type) {
    if (type == u"tamsira_order_new") return ShellIcon::bag;
    if (type == u"tamsira_commission_invoice") return ShellIcon::longReceipt;
    if (type == u"seller_payment_requested") return ShellIcon::card;
    if (type == u"seller_payment_paid") return ShellIcon::verified;
    return ShellIcon::bell;
}

// The text label is handed back through the reference so that the page can fill it later in the
// current language. The box has no parent until the stacked layout takes it. Stretches of 1 and 2
// put the content above the middle: of 300 spare pixels 100 lie above it and 200 below.
QWidget* emptyBlock(ShellIcon icon, const QString& name, ElidedLabel*& text) {
    auto* box = new QWidget;
    box->setObjectName(name);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(new ShellIconView(
                          icon, 48, [] { return AppColors::textMuted(); }, box),
                      0, Qt::AlignHCenter);
    text = new ElidedLabel(QString(), box);
    text->setObjectName(name + QStringLiteral("_text"));
    text->setAlignment(Qt::AlignHCenter);
    text->setMaxLines(0);
    text->setColour([] { return AppColors::textSecondary(); });
    column->addWidget(text);
    column->addStretch(2);
    return box;
}

}  // namespace

// A tile is built for one state of its notification: the unread look and the button are decided
// here and not updated. A change shows up because the page builds new tiles.
NotificationTile::NotificationTile(const AppNotification& notification, QWidget* parent)
    : QFrame(parent), _notification(notification) {
    setObjectName(QStringLiteral("notif_tile_%1").arg(notification.id()));
    setCursor(Qt::PointingHandCursor);
    const bool unread = !notification.readAt();
    setProperty("unread", unread);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 10, 12);
    row->setSpacing(12);
    auto* icon = new ShellIconView(iconOf(notification.type()), 24,
                                   unread ? ColourRole([] { return AppColors::brand(); })
                                          : ColourRole([] { return AppColors::textMuted(); }),
                                   this);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = new ElidedLabel(notification.title(), this);
    title->setObjectName(QStringLiteral("notif_tile_title"));
    title->setMaxLines(2);
    AppFonts::apply(title, 14, unread ? QFont::Bold : QFont::Medium);
    column->addWidget(title);
    if (!notification.body().isEmpty()) {
        auto* body = new ElidedLabel(notification.body(), this);
        body->setObjectName(QStringLiteral("notif_tile_body"));
        body->setColour([] { return AppColors::textSecondary(); });
        body->setMaxLines(3);
        column->addWidget(body);
    }
    if (notification.createdAt()) {
        auto* when = new ElidedLabel(display::dateTime(*notification.createdAt()), this);
        when->setObjectName(QStringLiteral("notif_tile_time"));
        when->setColour([] { return AppColors::textMuted(); });
        AppFonts::apply(when, 12);
        column->addWidget(when);
    }
    // The labels let mouse events through to the tile, so a click on the text counts as a click on
    // the tile itself. The order chip below does the same, while the mark button takes its own
    // clicks and so does not open the notification.
    for (int i = 0; i < column->count(); ++i)
        if (QWidget* w = column->itemAt(i)->widget())
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addLayout(column, 1);
    if (notification.orderId()) {
        auto* chip =
            new Pill(translate("notif.open_order"),
                     {.text = [] { return AppColors::brand(); },
                      .fill = [] { return AppColors::withOpacity(AppColors::brand(), 0.1); }},
                     this);
        chip->setObjectName(QStringLiteral("notif_open_order"));
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(chip, 0, Qt::AlignVCenter);
    }
    if (unread) {
        auto* mark = new QToolButton(this);
        mark->setObjectName(QStringLiteral("notif_mark_read"));
        mark->setAutoRaise(true);
        mark->setIcon(shellIcon(ShellIcon::check, AppColors::brand(), 20));
        mark->setToolTip(translate("notif.mark_read"));
        mark->setAccessibleName(translate("notif.mark_read"));
        connect(mark, &QToolButton::clicked, this,
                [this] { emit markReadRequested(_notification); });
        row->addWidget(mark, 0, Qt::AlignVCenter);
    }
}

void NotificationTile::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // A press that is dragged off the tile and released outside does nothing. The emit comes last
    // because its handler may already replace this tile.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit openRequested(_notification);
}

void NotificationTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool unread = !_notification.readAt();
    p.setPen(QPen(AppColors::border(), 1));
    p.setBrush(unread ? AppColors::withOpacity(AppColors::brand(), 0.06) : AppColors::surface());
    // The half pixel inset centres the 1 pixel pen on whole pixels: a tile 200 wide gets its
    // outline from 0.5 to 199.5, inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// The header and the four bodies are made before the first retranslate, which writes to them and
// then calls render. Notifier, router and auth service are held by reference and must outlive the
// page.
NotificationsPage::NotificationsPage(NotificationsNotifier& notifier, RouterLocation& router,
                                     const AuthService& auth, std::optional<qint64> openId,
                                     QWidget* parent)
    : QWidget(parent), _notifier(notifier), _router(router), _auth(auth), _openId(openId) {
    setObjectName(QStringLiteral("notifications_page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    _title = new ElidedLabel(QString(), this);
    _title->setObjectName(QStringLiteral("notif_title"));
    AppFonts::apply(_title, 24, QFont::Bold);
    header->addWidget(_title);
    _unread = new Pill(
        QString(),
        {.text = [] { return AppColors::white(); }, .fill = [] { return AppColors::danger(); }},
        this);
    _unread->setObjectName(QStringLiteral("notif_unread_pill"));
    header->addWidget(_unread);
    header->addStretch(1);
    _markAll = new QToolButton(this);
    _markAll->setObjectName(QStringLiteral("notif_mark_all"));
    _markAll->setAutoRaise(true);
    connect(_markAll, &QToolButton::clicked, this, [this] {
        startDetached(this, _notifier.markAllRead(), QStringLiteral("Marking all read"));
    });
    header->addWidget(_markAll);
    _refresh = new QToolButton(this);
    _refresh->setObjectName(QStringLiteral("notif_refresh"));
    _refresh->setAutoRaise(true);
    connect(_refresh, &QToolButton::clicked, this, [this] {
        startDetached(this, _notifier.refresh(), QStringLiteral("Refreshing notifications"));
    });
    header->addWidget(_refresh);
    column->addLayout(header);
    // A drawn icon keeps the colour it was drawn in: both are drawn again in the new theme's.
    const auto drawIcons = [this] {
        _markAll->setIcon(shellIcon(ShellIcon::doubleCheck, AppColors::brand(), 20));
        _refresh->setIcon(shellIcon(ShellIcon::refresh, AppColors::textPrimary(), 20));
    };
    drawIcons();
    followThemeMode(this, drawIcons);

    auto* bodyBox = new QWidget(this);
    _body = new QStackedLayout(bodyBox);
    _signIn = emptyBlock(ShellIcon::cloudOff, QStringLiteral("notif_sign_in"), _signInText);
    _loading = new QWidget;
    _loading->setObjectName(QStringLiteral("notif_loading"));
    auto* loadingColumn = new QVBoxLayout(_loading);
    loadingColumn->addWidget(new BusyIndicator(32, {}, _loading), 0, Qt::AlignCenter);
    _empty = emptyBlock(ShellIcon::bellEmpty, QStringLiteral("notif_empty"), _emptyText);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("notif_list"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    auto* rowsBox = new QWidget;
    _rows = new QVBoxLayout(rowsBox);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(8);
    _scroll->setWidget(rowsBox);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &NotificationsPage::scrolled);
    // The bodies were made without a parent; adding them to the layout gives them to bodyBox,
    // which then deletes them.
    for (QWidget* w : {_signIn, _loading, _empty, static_cast<QWidget*>(_scroll)})
        _body->addWidget(w);
    column->addWidget(bodyBox, 1);
    connect(&_notifier, &NotificationsNotifier::changed, this, &NotificationsPage::render);
    retranslate();
    render();
}

// Also runs when the device size changes, since the mark-all button drops its text on mobile. It
// ends in render because the pill, the empty text and the tiles carry translated text too.
void NotificationsPage::retranslate() {
    _title->setText(translate("nav.notifications"));
    _markAll->setToolTip(translate("notif.mark_all_read"));
    _markAll->setAccessibleName(translate("notif.mark_all_read"));
    _markAll->setText(translate("notif.mark_all_read"));
    _markAll->setToolButtonStyle(_size == DeviceSize::mobile ? Qt::ToolButtonIconOnly
                                                             : Qt::ToolButtonTextBesideIcon);
    _refresh->setToolTip(translate("notif.refresh"));
    _refresh->setAccessibleName(translate("notif.refresh"));
    _signInText->setText(translate("notif.sign_in"));
    render();
}

void NotificationsPage::render() {
    const NotificationsState& state = _notifier.state();
    // The header is set before the early returns below, so it fits the state whichever body is
    // shown.
    _unread->setVisible(state.unread >= 1);
    _unread->setText(translate("notif.unread", {{"count", QString::number(state.unread)}}));
    _markAll->setEnabled(state.unread != 0);
    _refresh->setEnabled(!state.loading);
    // Being signed out wins over rows that are still held. With rows present neither loading nor
    // an error replaces the list; the spinner and the message appear only while it is empty.
    if (!_auth.isLoggedIn()) {
        _body->setCurrentWidget(_signIn);
        return;
    }
    if (state.items.isEmpty()) {
        if (state.loading) {
            _body->setCurrentWidget(_loading);
        } else {
            _emptyText->setText(state.error.value_or(translate("notif.none")));
            _body->setCurrentWidget(_empty);
        }
        return;
    }
    while (QLayoutItem* item = _rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // takeAt hands over the layout item but not the widget. The tile may be the one whose
            // signal led here, so it is hidden now and deleted when the event loop runs again. The
            // stretch at the end has no widget.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const AppNotification& n : state.items) {
        auto* tile = new NotificationTile(n);
        // chosen refers to the tile's own member, and the tile may be replaced during the call.
        // The notifier's tasks take the notification by value, so their copy outlives it.
        connect(tile, &NotificationTile::openRequested, this,
                [this](const AppNotification& chosen) {
                    startDetached(this, _notifier.open(this, _router, chosen),
                                  QStringLiteral("Opening a notification"));
                });
        connect(tile, &NotificationTile::markReadRequested, this,
                [this](const AppNotification& chosen) {
                    startDetached(this, _notifier.markRead(chosen),
                                  QStringLiteral("Marking a notification read"));
                });
        _rows->addWidget(tile);
    }
    // The stretch takes up spare height, so a few tiles stay at the top instead of spreading out.
    _rows->addStretch(1);
    _body->setCurrentWidget(_scroll);
}

void NotificationsPage::scrolled() {
    QScrollBar* bar = _scroll->verticalScrollBar();
    // With a maximum of 1000 the next page is asked for from 801 on. Further scroll signals cause
    // no extra request, as loadMore returns while a page is loading.
    if (bar->maximum() - bar->value() < 200)
        startDetached(this, _notifier.loadMore(), QStringLiteral("Loading more notifications"));
}

QCoro::Task<void> NotificationsPage::start() {
    QPointer<NotificationsPage> self(this);
    NotificationsNotifier& notifier = _notifier;
    co_await notifier.refresh();
    // self is tested first because the other tests read through it. A page hidden during the
    // refresh opens nothing, so the user is not pulled away from where they went.
    if (!self || !self->_openId || self->_opened || !self->isVisible()) co_return;
    for (const AppNotification& n : notifier.state().items) {
        if (n.id() != *self->_openId) continue;
        // Set before the await so that it is already true while the opening runs. n refers into
        // the notifier's list, which open can change at once; the task's own copy is made first,
        // and co_return ends the loop before it could read on.
        self->_opened = true;
        co_await notifier.open(self, self->_router, n);
        co_return;
    }
}

void NotificationsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show event comes again whenever the page returns to view; the refresh and the linked
    // opening belong to the first.
    if (_started) return;
    _started = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] {
        startDetached(this, start(), QStringLiteral("Opening the notifications"));
    });
}

void NotificationsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The window's width decides, not the page's own. A resize within one size class ends below,
    // so the rows are not rebuilt all through a drag.
    const DeviceSize size = deviceSizeForWidth(window()->width());
    if (size == _size) return;
    _size = size;
    // Mobile gets 12 at the sides and 8 on top, the others 24 and 20 as in the constructor. _size
    // is stored before retranslate, which reads it for the button style.
    const int margin = size == DeviceSize::mobile ? 12 : 24;
    layout()->setContentsMargins(margin, margin - 4, margin, 16);
    retranslate();
}

void NotificationsPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
}

}  // namespace kordavel
