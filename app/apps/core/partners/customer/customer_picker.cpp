/*
 * Lets the user find a partner by name, or create one, and hands the choice back as a coroutine
 * result. Typing in the search field starts a delayed search; its answer switches a stack between
 * a waiting page, an empty page, the rows and a failure with a retry. The dialog opens at once and
 * the coroutine then sleeps until it closes, so a clicked row or a finished customer form writes
 * the partner into a shared result before closing it. Two counters keep late timers and late
 * answers from overwriting newer ones.
 */
#include "apps/core/partners/customer/customer_picker.h"

#include "apps/core/partners/customer/customer_form.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/errors/error_text.h"
#include "core/components/screen/status_bar.h"
#include "core/components/shell_icons/shell_icons.h"
#include "core/components/theme/tone.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/localization/localization.h"
#include "core/services/management/partner/partner_service.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace kordavel {

namespace {

// Blank text counts as absent, so a phone of spaces adds nothing to a row.
bool filled(const std::optional<QString>& text) {
    return text && !text->trimmed().isEmpty();
}

// The dialog's body: the search field and what the last search gave.
class PickerContent : public QWidget {
  public:
    // Builds the four pages, then starts a first search with an empty text, so the list fills
    // before anything is typed. The service is kept by reference and has to outlive the widget.
    PickerContent(PartnerService& partners, const QString& help, int width, QWidget* parent)
        : QWidget(parent), _partners(partners) {
        setObjectName(QStringLiteral("customer_picker"));
        setFixedSize(width, 420);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (!help.isEmpty()) {
            auto* helpText = new PlainLabel(help, this);
            helpText->setObjectName(QStringLiteral("customer_picker_help"));
            helpText->setWordWrap(true);
            setTone(helpText, Tone::muted);
            column->addWidget(helpText);
            column->addSpacing(12);
        }
        search = new QLineEdit(this);
        search->setObjectName(QStringLiteral("customer_picker_search"));
        search->addAction(shellIcon(ShellIcon::search, AppColors::textSecondary(), 16),
                          QLineEdit::LeadingPosition);
        column->addWidget(search);
        column->addSpacing(8);
        // The pages are addressed by index, in the order they are added below: 0 waiting, 1 nobody
        // found, 2 the rows, 3 the failure. Adding or moving a page means changing the numbers in
        // runSearch() and showPartners().
        _stack = new QStackedWidget(this);
        column->addWidget(_stack, 1);

        auto* waiting = new QWidget(_stack);
        auto* waitingColumn = new QVBoxLayout(waiting);
        waitingColumn->addStretch(1);
        waitingColumn->addWidget(new BusyIndicator(28, {}, waiting), 0, Qt::AlignCenter);
        waitingColumn->addStretch(1);
        waiting->setObjectName(QStringLiteral("customer_picker_waiting"));
        _stack->addWidget(waiting);

        auto* none = new QWidget(_stack);
        auto* noneColumn = new QVBoxLayout(none);
        noneColumn->addStretch(1);
        _noneText = new PlainLabel(none);
        _noneText->setObjectName(QStringLiteral("customer_picker_none"));
        _noneText->setAlignment(Qt::AlignCenter);
        noneColumn->addWidget(_noneText);
        createNamed = new QPushButton(none);
        createNamed->setObjectName(QStringLiteral("customer_picker_create"));
        createNamed->setIcon(shellIcon(ShellIcon::personAdd, AppColors::primary(), 18));
        noneColumn->addWidget(createNamed, 0, Qt::AlignCenter);
        noneColumn->addStretch(1);
        _stack->addWidget(none);

        list = new QListWidget(_stack);
        list->setObjectName(QStringLiteral("customer_picker_list"));
        list->setIconSize(QSize(22, 22));
        // The name and the contact line on two lines, neither cut.
        list->setWordWrap(true);
        list->setTextElideMode(Qt::ElideNone);
        list->setSpacing(2);
        _stack->addWidget(list);

        auto* failed = new QWidget(_stack);
        auto* failedColumn = new QVBoxLayout(failed);
        failedColumn->addStretch(1);
        _failure = new StatusBar(QStringLiteral("customer_picker"), failed);
        _failure->setActions({{.id = QStringLiteral("retry"),
                               .label = trText(QStringLiteral("common.retry")),
                               .onPressed = [this] { runSearch(search->text()); }}});
        failedColumn->addWidget(_failure);
        failedColumn->addStretch(1);
        _stack->addWidget(failed);

        // Each change takes the next number and its timer compares it on firing. Typing "abc"
        // quickly starts timers 1, 2 and 3; when 1 and 2 fire, _pause is already 3, so just the
        // third one searches.
        connect(search, &QLineEdit::textChanged, this, [this](const QString& text) {
            // Only the last change of a burst searches, once typing has paused.
            const int pause = ++_pause;
            UIHelper::timer().after(CustomerPicker::kSearchPause, this, [this, pause, text] {
                if (pause == _pause) runSearch(text);
            });
        });
        followLanguage(this, [this] { retranslate(); });
        retranslate();
        runSearch(QString());
    }

    // The partners behind the rows, in row order; the dialog turns a clicked row number into a
    // partner through it. These four members are public because CustomerPicker::show() connects to
    // them and reads them.
    QList<PartnerModel> shown;
    QLineEdit* search = nullptr;
    QListWidget* list = nullptr;
    QPushButton* createNamed = nullptr;

  private:
    // Runs at once, without the typing pause, for the first fill and for the retry button.
    // Requests may overlap, as an earlier one is not cancelled.
    void runSearch(const QString& text) {
        const int generation = ++_generation;
        // The rows of the last search stay while the next one runs (the indicator only first).
        if (_stack->currentIndex() == 3) _stack->setCurrentIndex(_answered ? 2 : 0);
        startDetached(this, CustomerPicker::find(_partners, text),
                      QStringLiteral("Searching partners"),
                      [this, generation](Outcome<QList<PartnerModel>> outcome) {
                          // An older request may answer after a newer one. If "ab" was request 2
                          // and "abc" is request 3, the late answer of 2 is dropped here, its
                          // failure included, and cannot replace the rows of 3.
                          if (generation != _generation) return;
                          if (!outcome.ok()) {
                              _failure->setMessage(errorText(outcome.failure(),
                                                             QStringLiteral("Searching partners")));
                              _stack->setCurrentIndex(3);
                              return;
                          }
                          // Set by the first search that succeeds and never cleared: from then on
                          // a retry returns to the rows page instead of the waiting one.
                          _answered = true;
                          showPartners(outcome.value());
                      });
    }
    void showPartners(const QList<PartnerModel>& partners) {
        // Replaced together with the rows, so index n in one stays index n in the other.
        shown = partners;
        list->clear();
        for (const PartnerModel& p : partners) {
            const QString subtitle = CustomerPicker::subtitleOf(p);
            // Passing the list as parent also appends the item to it, so no addItem() call
            // follows.
            auto* item = new QListWidgetItem(
                appIcon(p.isCompany().value_or(false) ? AppIcon::storefront : AppIcon::person,
                        AppColors::textSecondary(), 22),
                subtitle.isEmpty() ? p.displayName() : p.displayName() + u'\n' + subtitle, list);
            // 44 pixels hold the name alone, 56 the name with its contact line.
            item->setSizeHint(QSize(0, subtitle.isEmpty() ? 44 : 56));
        }
        _stack->setCurrentIndex(partners.isEmpty() ? 1 : 2);
        // The create button quotes the searched name, so its text has to be rebuilt after each
        // answer and not just on a language change.
        retranslate();
    }
    void retranslate() {
        search->setPlaceholderText(translate(QStringLiteral("customer.search")));
        search->setAccessibleName(search->placeholderText());
        _noneText->setText(translate(QStringLiteral("customer.none")));
        createNamed->setText(translate(QStringLiteral("customer.create_named"),
                                       {{QStringLiteral("name"), search->text().trimmed()}}));
        createNamed->setAccessibleName(createNamed->text());
    }

    PartnerService& _partners;
    QStackedWidget* _stack = nullptr;
    QLabel* _noneText = nullptr;
    StatusBar* _failure = nullptr;
    // Number of the last text change; a timer holding a smaller one does nothing.
    int _pause = 0;
    // Number of the last search started; an answer holding a smaller one is ignored.
    int _generation = 0;
    bool _answered = false;
};

}  // namespace

// A partner with phone 555 and NIF 123 gives "555  ·  NIF 123". With neither the result is empty,
// which showPartners() takes as the sign for a one-line row.
QString CustomerPicker::subtitleOf(const PartnerModel& partner) {
    QStringList parts;
    if (filled(partner.phoneNumber())) parts.append(*partner.phoneNumber());
    if (filled(partner.nif())) parts.append(QStringLiteral("NIF ") + *partner.nif());
    return parts.join(QStringLiteral("  ·  "));
}

// The text is taken by value because a coroutine keeps its parameters in its own frame, where they
// survive the wait. The service is a reference and must live until the task ends.
QCoro::Task<QList<PartnerModel>> CustomerPicker::find(PartnerService& partners, QString text) {
    PartnerListQuery query;
    const QString trimmed = text.trimmed();
    // A blank text leaves the filter unset rather than set to an empty string.
    if (!trimmed.isEmpty()) query.firstlastName = trimmed;
    // No further page is asked for, so a 21st match is reached by typing a narrower text.
    const Pagination<PartnerModel> page = co_await partners.listPartners(kPageSize, query);
    co_return page.items();
}

// Not a coroutine itself: it wraps the fixed title as a title source and returns the task of the
// overload below.
QCoro::Task<std::optional<PartnerModel>> CustomerPicker::show(QWidget* context,
                                                              ScreenServices& services,
                                                              QString title, Options options) {
    return show(context, services, plainText(std::move(title)), std::move(options));
}

QCoro::Task<std::optional<PartnerModel>> CustomerPicker::show(QWidget* context,
                                                              ScreenServices& services,
                                                              std::function<QString()> title,
                                                              Options options) {
    auto* dialog = new AppDialog(context, std::move(title));
    dialog->setObjectName(QStringLiteral("customer_picker_dialog"));
    // 480 wide, less on a narrow window.
    const int room = context && context->window() ? context->window()->width() - 64 : 480;
    // The width is the window's less 64, kept between 260 and 480: a 1200 wide window gives 480, a
    // 400 wide one 336, a 300 wide one 260.
    auto* content =
        new PickerContent(services.partners, options.help, qBound(260, room, 480), dialog);
    dialog->setContent(content);
    // Shared with the handlers below, which are stored in the dialog and its buttons. It starts as
    // none, and that is what a cancelled dialog returns.
    auto result = std::make_shared<std::optional<PartnerModel>>();
    auto creating = std::make_shared<bool>(false);
    ScreenServices* shared = &services;
    // Used by both the "new" button and the button of the empty page. The flag, shared by both,
    // ignores a second press while a customer form is already open.
    const auto create = [dialog, content, result, creating, shared, options] {
        if (*creating) return;
        *creating = true;
        CustomerFormDialog::Options form{.initialName = content->search->text().trimmed(),
                                         .type = options.type,
                                         .map = options.map};
        startDetached(dialog, CustomerFormDialog::show(dialog, *shared, std::move(form)),
                      QStringLiteral("Creating a partner"),
                      [dialog, result, creating](Outcome<std::optional<PartnerModel>> outcome) {
                          *creating = false;
                          // A failed or cancelled form leaves the picker open, and since the flag
                          // was cleared just before, the user can try again.
                          if (!outcome.ok() || !outcome.value()) return;
                          *result = outcome.value();
                          dialog->finish(QDialog::Accepted);
                      });
    };
    dialog->addButton({.objectName = QStringLiteral("customer_picker_new"),
                       .label = trText(QStringLiteral("customer.new")),
                       .onPressed = [create](AppDialog&) { create(); }});
    dialog->addButton({.objectName = QStringLiteral("customer_picker_cancel"),
                       .label = trText(QStringLiteral("common.cancel")),
                       .isCancel = true});
    QObject::connect(content->createNamed, &QPushButton::clicked, dialog, create);
    // The row number is checked against the partners held, so an item that is no longer in the
    // list, whose row is -1, picks nobody.
    QObject::connect(content->list, &QListWidget::itemClicked, dialog,
                     [dialog, content, result](QListWidgetItem* item) {
                         const int row = content->list->row(item);
                         if (row < 0 || row >= content->shown.size()) return;
                         *result = content->shown.at(row);
                         dialog->finish(QDialog::Accepted);
                     });
    dialog->open();
    content->search->setFocus();
    // The coroutine stops here until the dialog is closed, whether by a pick, a creation or a
    // cancel.
    co_await closed(dialog);
    // Deleted through the event loop, since the coroutine may resume while a handler of the dialog
    // is still running. The content is its child and goes with it.
    dialog->deleteLater();
    co_return *result;
}

}  // namespace kordavel
