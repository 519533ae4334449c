/*
 * Builds the accounting page from widgets that read one AccountingProvider and run again on its
 * changed signal: a tree of accounts beside the ledger of the selected account, or on a phone in
 * turn with it. A tree row passes a click or key press to selectAccount(); the layout then finds
 * the new selection in the provider's state and puts a fresh ledger panel in its side slot.
 * Unfolding a row asks the provider for the children, and the row builds them once a refresh finds
 * them in the state's cache. Opening the entry form and deleting both ask the journal's allowed()
 * first.
 */
#include "apps/core/financials/presentation/accounting_page.h"

#include "apps/core/financials/application/accounting_provider.h"
#include "apps/core/financials/components/move_list_view.h"
#include "apps/core/financials/components/report_frame.h"
#include "apps/core/financials/presentation/accounting_reports.h"
#include "apps/core/financials/presentation/components/move_form_dialog.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/app_icons.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/bus_service/events/permissions_changed_event.h"
#include "core/services/localization/localization.h"
#include "core/services/management/accounting/manual_journal.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

QString accountText(const AccountingRecordModel& account) {
    // The seven classes are named in the interface's language; the accounts below keep the
    // chart's own labels.
    const QString number = account.number();
    // The size is tested first, so at(0) is not reached for an empty number. "4" passes and takes
    // the text of fin.class.4, while "41" and "8" keep their own label.
    const bool isClass = number.size() == 1 && number.at(0) >= u'1' && number.at(0) <= u'7';
    return number + QStringLiteral(" — ") +
           (isClass ? translate(QStringLiteral("fin.class.") + number) : account.label());
}

// The cast is unchecked: it holds only for a frame whose layout is a QVBoxLayout, as the callers
// here expect of report::card.
QVBoxLayout* column(QFrame* card) {
    return static_cast<QVBoxLayout*>(card->layout());
}

}  // namespace

// ---- Tree ------------------------------------------------------------------------------------

AccountNode::AccountNode(AccountingProvider& provider, AccountingRecordModel account,
                         QWidget* parent)
    : QWidget(parent), _provider(provider), _account(std::move(account)) {
    // The object names end in the account number, so the parts of one node can be told from those
    // of another: number 41 gives account_row_41.
    setObjectName(QStringLiteral("account_node_") + _account.number());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _row = new QWidget(this);
    _row->setObjectName(QStringLiteral("account_row_") + _account.number());
    auto* line = new QHBoxLayout(_row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(4);
    _chevron = new QToolButton(_row);
    _chevron->setObjectName(QStringLiteral("account_expand_") + _account.number());
    _chevron->setAutoRaise(true);
    _chevron->setFixedSize(22, 22);
    _chevron->setAccessibleName(accountText(_account));
    connect(_chevron, &QToolButton::clicked, this, &AccountNode::toggle);
    _text = report::label(accountText(_account), 14, QFont::Normal,
                          QStringLiteral("account_text_") + _account.number(), _row);
    _text->setMinimumWidth(20);
    // With the Ignored policy the label does not ask for the width of its text; it takes what the
    // chevron leaves, and elide() cuts the text to that. A preferred width would let a long
    // account name push the row wider.
    _text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _text->installEventFilter(this);
    line->addWidget(_chevron);
    line->addWidget(_text, 1);
    outer->addWidget(_row);
    _children = new QWidget(this);
    _childColumn = new QVBoxLayout(_children);
    _childColumn->setContentsMargins(0, 0, 0, 0);
    _childColumn->setSpacing(0);
    _children->hide();
    outer->addWidget(_children);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(accountText(_account));
    // Each node listens for itself, so a parent has no need to hand a new selection or newly
    // cached children down the tree.
    connect(&_provider, &AccountingProvider::changed, this, &AccountNode::refresh);
    refresh();
}

// The flag is flipped before the load is asked for, so a changed signal sent during that call
// already finds the node open. Folding changes nothing in the provider, which is why refresh() is
// also called directly.
void AccountNode::toggle() {
    _expanded = !_expanded;
    if (_expanded) _provider.loadChildren(_account.number());
    refresh();
}

// Brings the row, the arrow and the children in line with the provider's state. It runs on each
// changed signal, so it must bear repeating: the busy indicator and the child nodes are added only
// when they are not there yet.
void AccountNode::refresh() {
    const AccountingState& state = _provider.state();
    const bool selected =
        state.selectedAccount && state.selectedAccount->number() == _account.number();
    QFont font = _text->font();
    font.setBold(selected);
    _text->setFont(font);
    // Bold text takes another width than normal text, so the cut is worked out again with the font
    // just set.
    elide();
    // paintEvent() reads this property to decide on the highlight.
    _row->setProperty("selected", selected);
    _chevron->setText(_expanded ? QStringLiteral("▾")
                                : (layoutDirection() == Qt::RightToLeft ? QStringLiteral("◂")
                                                                        : QStringLiteral("▸")));
    _children->setVisible(_expanded);
    // A folded node stops here, so its child widgets are not built before it is first opened.
    if (!_expanded) return QWidget::update();
    const auto cached = state.childrenByNumber.constFind(_account.number());
    if (cached == state.childrenByNumber.cend()) {
        // The signal may come several times while the children are awaited; the count keeps a
        // second indicator from being stacked under the first.
        if (_childColumn->count() == 0) {
            auto* busy = new BusyIndicator(14, {}, _children);
            busy->setObjectName(QStringLiteral("account_children_loading"));
            _childColumn->addWidget(busy);
            _childColumn->setContentsMargins(20 + 24, 4, 0, 4);
        }
    } else if (!_childrenShown) {
        // From here on the node keeps the children it has built: later refreshes leave them alone,
        // and with them their own unfolded state.
        _childrenShown = true;
        // takeAt() hands over the layout item but not the widget in it, so the two are disposed of
        // separately. deleteLater() leaves the indicator valid until control is back in the event
        // loop.
        while (QLayoutItem* item = _childColumn->takeAt(0)) {
            if (QWidget* widget = item->widget()) widget->deleteLater();
            delete item;
        }
        // The margins add up because each level lies inside its parent's column: a child starts 20
        // from the root, a grandchild 40.
        _childColumn->setContentsMargins(20, 0, 0, 0);
        for (const AccountingRecordModel& child : *cached)
            _childColumn->addWidget(new AccountNode(_provider, child, _children));
    }
    QWidget::update();
}

// Cuts from the full text and not from what the label shows, so a row that grows wider gets its
// letters back. A label without a width yet holds the full text until its first resize.
void AccountNode::elide() {
    const QString full = accountText(_account);
    const int width = _text->width();
    _text->setText(width > 0 ? _text->fontMetrics().elidedText(full, Qt::ElideRight, width) : full);
}

void AccountNode::changeEvent(QEvent* event) {
    // A class's name is the interface's: it follows a change of language in place.
    if (event->type() == QEvent::LanguageChange) {
        // refresh() does not touch the accessible names, so they are renewed here along with the
        // visible text.
        setAccessibleName(accountText(_account));
        _chevron->setAccessibleName(accountText(_account));
        elide();
    }
    QWidget::changeEvent(event);
}

// The label has its new width by the time the resize event arrives, so elide() can read it. The
// event is passed on, and setting the text does not change the width again, thanks to the label's
// size policy.
bool AccountNode::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _text && event->type() == QEvent::Resize) elide();
    return QWidget::eventFilter(watched, event);
}

// The base class leaves the event ignored, so a click on a child's row travels up to this node as
// well. The test against this node's own row, in its own coordinates, keeps the parent from being
// selected in place of the child.
void AccountNode::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _row->geometry().contains(event->position().toPoint()))
        _provider.selectAccount(_account);
    QWidget::mouseReleaseEvent(event);
}

// The keys handled here return without the base call. They stay accepted and do not go on to the
// parent node, which would act on them too.
void AccountNode::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            _provider.selectAccount(_account);
            return;
        case Qt::Key_Right:
        case Qt::Key_Left: {
            // True for the arrow that points the way the text runs: Right when left to right, and
            // Left when right to left, where both comparisons are false and so equal. That arrow
            // opens and the other one closes.
            const bool towardsReading =
                (event->key() == Qt::Key_Right) == (layoutDirection() == Qt::LeftToRight);
            // Toggles only when the node is not yet in the wanted state, so Right on an open node
            // in a left-to-right layout does nothing.
            if (towardsReading != _expanded) toggle();
            return;
        }
        default:
            QWidget::keyPressEvent(event);
    }
}

// Tints the row alone and not the children below it. Focus wins over selection: a row that has
// both gets 0.12, one that is only selected 0.08.
void AccountNode::paintEvent(QPaintEvent* event) {
    if (_row->property("selected").toBool() || hasFocus()) {
        QPainter painter(this);
        painter.fillRect(_row->geometry(),
                         AppColors::withOpacity(AppColors::primary(), hasFocus() ? 0.12 : 0.08));
    }
    QWidget::paintEvent(event);
}

AccountChart::AccountChart(AccountingProvider& provider, QWidget* parent)
    : QWidget(parent), _provider(provider) {
    setObjectName(QStringLiteral("account_chart"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame* card = report::card(12, this);
    outer->addWidget(card);
    QLabel* title = report::label(translate(QStringLiteral("fin.chart")), 16, QFont::Bold);
    column(card)->addWidget(title);
    column(card)->addSpacing(8);
    _body = new ReportSlot(card);
    column(card)->addWidget(_body, 1);
    connect(&_provider, &AccountingProvider::changed, this, &AccountChart::render);
    // Only the title is set here, since each node renames itself in changeEvent().
    followLanguage(this, [title] { title->setText(translate(QStringLiteral("fin.chart"))); });
    render();
}

// Chooses between the busy view, the error and the tree. Clearing _roots in the first two cases
// makes a list that arrives later count as new, so its tree is built.
void AccountChart::render() {
    const AccountingState& state = _provider.state();
    if (state.loadingTree) {
        _roots = nullptr;
        return _body->show(report::busy(QStringLiteral("chart_loading")));
    }
    // The error takes the place of the tree only when there are no accounts to show; otherwise the
    // accounts stay.
    if (state.rootAccounts.isEmpty() && !state.readError.isEmpty()) {
        _roots = nullptr;
        return _body->show(report::centred(state.readError, "chart_error", AppColors::danger()));
    }
    // An unchanged data pointer means the tree on show came from this list. It is then left in
    // place, as a rebuild would fold each open node and lose the scroll position.
    if (_roots == state.rootAccounts.constData() && _body->current()) return;
    _roots = state.rootAccounts.constData();
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("chart_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list is held to the width of the viewport, so long names are cut by the nodes and not
    // scrolled sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    auto* nodes = new QVBoxLayout(list);
    nodes->setContentsMargins(0, 0, 0, 0);
    nodes->setSpacing(0);
    for (const AccountingRecordModel& account : state.rootAccounts)
        nodes->addWidget(new AccountNode(_provider, account, list));
    nodes->addStretch(1);
    scroll->setWidget(list);
    _body->show(scroll);
}

// ---- Ledger ----------------------------------------------------------------------------------

LedgerPanel::LedgerPanel(AccountingProvider& provider, ScreenServices& services,
                         AccountingRecordModel account, QWidget* parent)
    : QWidget(parent), _provider(provider), _services(services), _account(std::move(account)) {
    setObjectName(QStringLiteral("ledger_panel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame* card = report::card(16, this);
    outer->addWidget(card);
    // Read once, for the button and the delegate's actions. When the permission changes,
    // AccountingLayout replaces the whole panel.
    const bool allowed = _provider.journal().allowed();
    auto* header = new QWidget(card);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    QLabel* title = report::label(accountText(_account), 16, QFont::Bold,
                                  QStringLiteral("ledger_title"), header);
    title->setWordWrap(true);
    line->addWidget(title, 1);
    _newEntry =
        new QPushButton(QStringLiteral("+  ") + translate(QStringLiteral("fin.new_entry")), header);
    _newEntry->setObjectName(QStringLiteral("ledger_new_entry"));
    _newEntry->setVisible(allowed);
    connect(_newEntry, &QPushButton::clicked, this, [this] { openEntry(std::nullopt); });
    line->addWidget(_newEntry);
    column(card)->addWidget(header);
    column(card)->addWidget(report::divider(24));
    _model = new MoveListModel(QStringLiteral("dd/MM/yyyy"), this);
    auto* delegate = new MoveDelegate(MoveDelegate::Kind::ledger);
    delegate->setActions(allowed);
    _list = new MoveListView(_model, delegate, this);
    _list->setObjectName(QStringLiteral("ledger_list"));
    // Makes ReportSlot hide the list, not delete it, when a busy or error view takes its place.
    // Without it _list would point to a deleted widget at the next render().
    _list->setProperty("persistent", true);
    _list->hide();
    connect(delegate, &MoveDelegate::editRequested, this, [this](int row) {
        if (row < _model->moves().size()) openEntry(_model->moves().at(row));
    });
    connect(delegate, &MoveDelegate::deleteRequested, this, &LedgerPanel::confirmDelete);
    _body = new ReportSlot(card);
    column(card)->addWidget(_body, 1);
    connect(&_provider, &AccountingProvider::changed, this, &LedgerPanel::render);
    followLanguage(this, [this] {
        _newEntry->setText(QStringLiteral("+  ") + translate(QStringLiteral("fin.new_entry")));
        render();
    });
    render();
}

// Loading comes first, then an error or the empty text when there are no entries, and last the
// list. An error that arrives while entries are held leaves them on show.
void LedgerPanel::render() {
    const AccountingState& state = _provider.state();
    if (state.loadingLedger) return _body->show(report::busy(QStringLiteral("ledger_loading")));
    if (state.ledgerMoves.isEmpty()) {
        if (!state.readError.isEmpty())
            return _body->show(
                report::centred(state.readError, "ledger_error", AppColors::danger()));
        return _body->show(
            report::centred(translate(QStringLiteral("fin.no_moves")), "ledger_empty"));
    }
    // Lists that share their data have the same pointer and size, which spares comparing the
    // entries one by one and setting the same ones again.
    if (_model->moves().constData() != state.ledgerMoves.constData() ||
        _model->moves().size() != state.ledgerMoves.size())
        _model->setMoves(state.ledgerMoves);
    _body->show(_list);
}

// Serves both the new entry button, which passes nullopt, and the edit action. The permission is
// asked again because it may have gone since the panel was built.
void LedgerPanel::openEntry(std::optional<AccountMoveModel> move) {
    if (!_provider.journal().allowed()) return;
    MoveFormDialog::openFor(this, _provider, _account, std::move(move));
}

void LedgerPanel::confirmDelete(int row) {
    if (!_provider.journal().allowed() || row >= _model->moves().size()) return;
    const std::optional<qint64> id = _model->moves().at(row).id();
    // An entry without an id cannot be named to deleteMove(), so no question is asked for it.
    if (!id) return;
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    auto* lock = new IconView(
        AppIcon::error, 60, [] { return AppColors::danger(); }, content);
    box->addWidget(lock, 0, Qt::AlignHCenter);
    box->addSpacing(20);
    QLabel* question =
        report::label(translate(QStringLiteral("fin.delete_entry")), 14, QFont::Normal,
                      QStringLiteral("ledger_delete_question"), content);
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    box->addWidget(question);
    // The action may run after this panel has been replaced, so it holds the provider and the
    // entry's id and not the panel. The id also stays right if the rows move while the question is
    // open.
    AccountingProvider& provider = _provider;
    const qint64 entry = *id;
    startDetached(UIHelper::showActionDialog<bool>(content, this,
                                                   [&provider, entry]() -> QCoro::Task<bool> {
                                                       co_await provider.deleteMove(entry);
                                                       co_return true;
                                                   },
                                                   {}, {}),
                  QStringLiteral("Delete entry"));
}

// ---- Layouts ---------------------------------------------------------------------------------

AccountingLayout::AccountingLayout(AccountingProvider& provider, ScreenServices& services,
                                   DeviceSize size, QWidget* parent)
    : QWidget(parent), _provider(provider), _services(services), _size(size) {
    const int margin = size == DeviceSize::desktop ? 18 : size == DeviceSize::tablet ? 12 : 8;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(margin, margin, margin, margin);
    outer->setSpacing(8);
    _side = new ReportSlot(this);
    // On a phone the chart and the ledger share one column and render() shows one of them at a
    // time. _back exists only in this layout, and render() tells the layouts apart by it.
    if (size == DeviceSize::mobile) {
        _back = new QPushButton(this);
        _back->setObjectName(QStringLiteral("accounting_back"));
        _back->setProperty("variant", "text");
        connect(_back, &QPushButton::clicked, this, [this] { _provider.clearSelection(); });
        outer->addWidget(_back, 0, Qt::AlignLeading);
        _chart = new AccountChart(provider, this);
        outer->addWidget(_chart, 1);
        outer->addWidget(_side, 1);
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(margin);
        _chart = new AccountChart(provider, this);
        _chart->setFixedWidth(size == DeviceSize::desktop ? 320 : 260);
        row->addWidget(_chart);
        row->addWidget(_side, 1);
        outer->addLayout(row, 1);
    }
    connect(&_provider, &AccountingProvider::changed, this, &AccountingLayout::render);
    // With an account selected, clearing _shown makes the comparison in render() fail, so the
    // panel is built again with the new permission.
    _permissions = services.bus.on<PermissionsChangedEvent>([this](const PermissionsChangedEvent&) {
        _shown.reset();
        render();
    });
    followLanguage(this, [this] {
        _shown.reset();
        render();
    });
    render();
}

void AccountingLayout::render() {
    const std::optional<AccountingRecordModel>& selected = _provider.state().selectedAccount;
    if (_back) {
        _back->setText(QStringLiteral("‹  ") + translate(QStringLiteral("fin.chart")));
        _back->setVisible(selected.has_value());
        _chart->setVisible(!selected);
        _side->setVisible(selected.has_value());
    }
    const std::optional<QString> number =
        selected ? std::optional<QString>(selected->number()) : std::nullopt;
    const bool allowed = _provider.journal().allowed();
    // A signal that changes neither the selected number nor the permission leaves the panel alone;
    // it redraws itself. Going from 411 to 512 replaces it.
    if (number == _shown && allowed == _allowed && _side->current()) return;
    _shown = number;
    _allowed = allowed;
    if (!selected)
        return _side->show(report::centred(translate(QStringLiteral("fin.select_account")),
                                           "accounting_no_selection"));
    // The panel gets its own copy of the account, and the slot disposes of the panel it replaces.
    _side->show(new LedgerPanel(_provider, _services, *selected));
}

// The page builds its layout through this function for a given device size. The function holds
// references, so the provider and the services must outlive the page.
QWidget* accountingPage(AccountingProvider& provider, ScreenServices& services) {
    return new ReportPage(QStringLiteral("accounting"), 900,
                          [&provider, &services](DeviceSize size) -> QWidget* {
                              return new AccountingLayout(provider, services, size);
                          });
}

}  // namespace kordavel
