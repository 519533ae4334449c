/*
 * Lets the user create or edit a coupon in a dialog and returns the id of the saved one.
 * showCouponForm() builds the dialog around CouponFormContent, which holds the switches, dates and
 * chosen catalogues in its own members and leaves the typed texts in their fields. On a press of
 * save, draft() gathers both through couponDraftOf() and the result goes to the coupon service;
 * success closes the dialog, while a failure leaves it open with the input kept.
 * CouponCatalogPicker reports each change of its selection back to the form, and dates come from a
 * date picker followed by a time picker. The waiting steps are coroutines, so the form can be
 * closed while one of them is suspended.
 */
#include "apps/core/coupons/coupon_form_dialog.h"

#include "apps/core/coupons/coupon_display.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/errors/error_text.h"
#include "core/components/theme/tone.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"
#include "core/services/management/coupon/coupon_service.h"
#include "core/services/permissions/permission_service.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace kordavel {

namespace {

std::optional<Decimal> decimalOf(const QString& text) {
    QString typed = text.trimmed();
    // Both decimal signs are accepted: "12,5" is parsed as "12.5". Text that still cannot be
    // parsed gives none, and each caller picks its own substitute.
    typed.replace(u',', u'.');
    return Decimal::tryParse(typed);
}

// Sets the size and wrapping but no colour, despite the name; the callers add the muted tone with
// setTone().
QLabel* greyText(QWidget* parent, const QString& name) {
    auto* label = new PlainLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    AppFonts::apply(label, 12);
    return label;
}

}  // namespace

// Suspends until the dialog closes and then gives the time in the field, or none unless the dialog
// was accepted. The title is taken by value, so it stays alive in the coroutine across the wait.
QCoro::Task<std::optional<QTime>> QtTimePicker::pickTime(QWidget* parent, QString title,
                                                         QTime proposed) {
    auto* dialog = new AppDialog(parent, plainText(title));
    dialog->setObjectName(QStringLiteral("time_picker"));
    auto* edit = new QTimeEdit(proposed, dialog);
    edit->setObjectName(QStringLiteral("time_picker_time"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    dialog->setContent(edit);
    dialog->addButton({.objectName = QStringLiteral("time_picker_cancel"),
                       .label = trText(QStringLiteral("common.cancel")),
                       .isCancel = true});
    dialog->addButton({.objectName = QStringLiteral("time_picker_ok"),
                       .label = trText(QStringLiteral("common.ok")),
                       .kind = DialogButton::Kind::filled,
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
                       .isDefault = true});
    QPointer<QTimeEdit> field(edit);
    dialog->open();
    const int result = co_await closed(dialog);
    std::optional<QTime> chosen;
    // The time is read before deleteLater(), while the field still belongs to a living dialog.
    if (result == QDialog::Accepted && field) chosen = field->time();
    dialog->deleteLater();
    co_return chosen;
}

TimePicker& QtTimePicker::instance() {
    // Created at the first call and kept until the program ends, so the returned reference can be
    // stored for a long time.
    static QtTimePicker picker;
    return picker;
}

// Turns the raw form values into a draft without reporting errors. Unreadable numbers become fixed
// substitutes instead of being dropped, so that a mistyped limit or minimum does not pass for an
// empty one.
CouponDraft couponDraftOf(const CouponFormTexts& texts, std::optional<qint64> id, bool automatic,
                          bool allProducts, QSet<qint64> catalogIds,
                          std::optional<QDateTime> startsAt, std::optional<QDateTime> expiresAt,
                          bool allowReuse, bool active) {
    CouponDraft draft;
    draft.id = id;
    // The code stays unset only for an automatic coupon with a blank field. Without the automatic
    // switch a blank code is still put into the draft, which keeps "no code wanted" apart from
    // "code left empty".
    if (!(automatic && texts.code.trimmed().isEmpty())) draft.code = texts.code;
    draft.name = texts.name;
    draft.description = texts.description;
    // Blank and unreadable percentages both end as a default Decimal.
    draft.percent = decimalOf(texts.percent).value_or(Decimal());
    const QString limit = texts.limit.trimmed();
    // Blank means no limit. Digits too large for qint64, such as twenty nines, make toLongLong()
    // fail and become 0, not an unlimited coupon.
    if (!limit.isEmpty()) {
        bool ok = false;
        const qint64 value = limit.toLongLong(&ok);
        draft.usageLimit = ok ? value : 0;
    }
    // Blank leaves the minimum unset. Unreadable text becomes -1, a value the form's field cannot
    // produce itself because its validator lets no minus sign through.
    if (!texts.minAmount.trimmed().isEmpty())
        draft.minAmount = decimalOf(texts.minAmount).value_or(Decimal(-1));
    QList<qint64> ids(catalogIds.begin(), catalogIds.end());
    // A QSet has no defined order, so the ids are sorted to make equal selections give equal
    // lists: {7, 3, 5} becomes 3, 5, 7.
    std::sort(ids.begin(), ids.end());
    draft.allProducts = allProducts;
    // The ids are passed on even when allProducts is set, so whoever reads the draft must look at
    // allProducts first.
    draft.catalogIds = ids;
    draft.startsAt = startsAt;
    draft.expiresAt = expiresAt;
    draft.allowReuse = allowReuse;
    draft.active = active;
    draft.automatic = automatic;
    return draft;
}

// _selected is the truth and the check boxes are only a view of it. It can hold ids that have no
// row, because the search hides them or the catalogues have not arrived, and these survive every
// redraw.
CouponCatalogPicker::CouponCatalogPicker(QSet<qint64> selected,
                                         std::function<void(QSet<qint64>)> onChanged,
                                         QWidget* parent)
    : QWidget(parent), _selected(std::move(selected)), _onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("coupon_products"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("coupon_products_search"));
    _count = greyText(this, QStringLiteral("coupon_products_selected"));
    _list = new QListWidget(this);
    _list->setObjectName(QStringLiteral("coupon_products_list"));
    _list->setFixedHeight(200);
    column->addWidget(_search);
    column->addWidget(_count);
    column->addWidget(_list);
    connect(_search, &QLineEdit::textChanged, this, [this] { render(); });
    connect(_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // itemChanged is also emitted when render() fills in a row. Without this guard, setData()
        // there would report a row that is not checked yet, and its id would be removed from
        // _selected before the check state is set.
        if (_rendering) return;
        // Only the changed row's id is added or removed; the set is not rebuilt from the visible
        // rows. With {3, 8} selected and a search that shows only 8, unchecking 8 leaves {3}.
        QSet<qint64> next = _selected;
        const qint64 id = item->data(Qt::UserRole).toLongLong();
        if (item->checkState() == Qt::Checked)
            next.insert(id);
        else
            next.remove(id);
        _selected = next;
        retranslate();
        if (_onChanged) _onChanged(next);
    });
    setProperty("variant", QStringLiteral("framed"));
    // A plain QWidget subclass needs this attribute for a style sheet to paint its background.
    setAttribute(Qt::WA_StyledBackground);
    setTone(_count, Tone::muted);
    render();
}

// Can be called at any time after construction: the check marks are taken from _selected, so ids
// chosen earlier show up as soon as their rows exist.
void CouponCatalogPicker::setCatalogs(QList<ProductCatalogData> catalogs) {
    _catalogs = std::move(catalogs);
    render();
}

// Gives the ids in the order of the rows, after the search filter, whether they are checked or
// not.
QList<qint64> CouponCatalogPicker::shownIds() const {
    QList<qint64> ids;
    for (int i = 0; i < _list->count(); ++i)
        ids.append(_list->item(i)->data(Qt::UserRole).toLongLong());
    return ids;
}

// Rebuilds all rows from _catalogs, the search text and _selected. It changes none of these, so it
// can be repeated freely.
void CouponCatalogPicker::render() {
    _rendering = true;
    _list->clear();
    const QString search = _search->text().trimmed().toLower();
    for (const ProductCatalogData& c : _catalogs) {
        // The search ignores case and looks at names only. A catalogue without a name is listed as
        // "#12" while the search is blank, but disappears as soon as something is typed.
        if (!search.isEmpty() && (!c.name || !c.name->toLower().contains(search))) continue;
        QString text = c.name ? *c.name : QStringLiteral("#%1").arg(c.id);
        // A publication flag that is absent counts as not published.
        if (!c.publishedOnTamsira.value_or(false))
            text += u'\n' + translate(QStringLiteral("coupon.not_on_tamsira"));
        // Passing the list as parent appends the item at once, which is why the calls that follow
        // already emit itemChanged.
        auto* item = new QListWidgetItem(text, _list);
        item->setData(Qt::UserRole, c.id);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(_selected.contains(c.id) ? Qt::Checked : Qt::Unchecked);
    }
    _rendering = false;
    retranslate();
}

void CouponCatalogPicker::retranslate() {
    _search->setPlaceholderText(translate(QStringLiteral("coupon.products_search")));
    _search->setAccessibleName(_search->placeholderText());
    _count->setText(translate(QStringLiteral("coupon.products_selected"),
                              {{QStringLiteral("n"), QString::number(_selected.size())}}));
    _list->setAccessibleName(translate(QStringLiteral("coupon.scope")));
}

void CouponCatalogPicker::changeEvent(QEvent* event) {
    // The rows contain translated text too, so the whole list is rendered again; retranslate()
    // alone would leave the old language in them.
    if (event->type() == QEvent::LanguageChange) render();
    QWidget::changeEvent(event);
}

namespace {

// The form's controls and the values they hold.
class CouponFormContent : public QWidget {
  public:
    // The order matters: first the members are loaded from the coupon, then the controls are built
    // from them, then the texts are filled in, and last retranslate() writes the captions. Without
    // a coupon the member defaults stand and _id stays unset.
    CouponFormContent(CouponScreens screens, const std::optional<CouponModel>& coupon, int width,
                      QWidget* parent)
        : QWidget(parent), _screens(screens) {
        setObjectName(QStringLiteral("coupon_form"));
        setFixedWidth(width);
        if (coupon) {
            const CouponData& c = coupon->coupon();
            _id = c.id;
            _automatic = c.automatic;
            // Any scope other than "products" is treated as covering all products.
            _allProducts = c.scope != QLatin1String("products");
            // The list is held in a local so that begin() and end() below belong to the same
            // container.
            const QList<qint64> ids = c.productCatalogIDs.value_or(QList<qint64>());
            _catalogIds = QSet<qint64>(ids.begin(), ids.end());
            _allowReuse = c.allowReuse;
            _active = c.active;
            _start = c.startsAt;
            _end = c.expiresAt;
        }
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);

        // The switch changes the caption of the code field between required and optional, so its
        // handler has to call retranslate().
        automatic = toggle(column, QStringLiteral("coupon_automatic"),
                           QStringLiteral("coupon.automatic_label"),
                           QStringLiteral("coupon.automatic_help"), _automatic, [this](bool on) {
                               _automatic = on;
                               retranslate();
                           });
        // The caption key is left empty because it depends on _automatic; retranslate() chooses
        // it.
        code = edit(column, QStringLiteral("coupon_code"), QString(),
                    QStringLiteral("coupon.code_help"));
        code->setMaxLength(CouponService::kMaxCodeLength);
        // This is a hint to on-screen keyboards and does not turn typed letters into capitals.
        code->setInputMethodHints(Qt::ImhUppercaseOnly);
        _counter = greyText(this, QStringLiteral("coupon_code_counter"));
        _counter->setAlignment(Qt::AlignTrailing);
        column->addWidget(_counter);
        connect(code, &QLineEdit::textChanged, this, [this] { retranslate(); });
        name = edit(column, QStringLiteral("coupon_name"), QStringLiteral("coupon.name"), {});
        _descriptionCaption = caption(column, QStringLiteral("coupon_description_label"));
        description = new QPlainTextEdit(this);
        description->setObjectName(QStringLiteral("coupon_description"));
        description->setFixedHeight(56);
        column->addWidget(description);

        auto* amounts = new QHBoxLayout;
        amounts->setSpacing(12);
        auto* left = new QVBoxLayout;
        auto* right = new QVBoxLayout;
        amounts->addLayout(left, 1);
        amounts->addLayout(right, 1);
        column->addLayout(amounts);
        percent = edit(left, QStringLiteral("coupon_percent"), QStringLiteral("coupon.percent"), {},
                       QStringLiteral("%"));
        minAmount =
            edit(right, QStringLiteral("coupon_min_amount"), QStringLiteral("coupon.min_amount"),
                 QStringLiteral("coupon.min_amount_help"), display::currency());
        // The pattern limits the characters, not their arrangement: "1.2.3" can be typed, and
        // whether it is a number is decided when the draft is made.
        for (QLineEdit* number : {percent, minAmount}) {
            number->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9.,]*")), number));
            number->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        }
        // The left column has no help line, so the stretch takes up the spare height and keeps the
        // percent field level with the minimum amount.
        left->addStretch(1);

        _scopeHeading = caption(column, QStringLiteral("coupon_scope_heading"));
        AppFonts::apply(_scopeHeading, 14, QFont::DemiBold);
        scopeAll = new QRadioButton(this);
        scopeAll->setObjectName(QStringLiteral("coupon_scope_all"));
        scopeProducts = new QRadioButton(this);
        scopeProducts->setObjectName(QStringLiteral("coupon_scope_products"));
        column->addWidget(scopeAll);
        column->addWidget(scopeProducts);
        (_allProducts ? scopeAll : scopeProducts)->setChecked(true);
        // The picker works on its own copy of the ids and hands over the full new set after each
        // change, which keeps _catalogIds ready for draft().
        catalogs = new CouponCatalogPicker(
            _catalogIds, [this](QSet<qint64> ids) { _catalogIds = std::move(ids); }, this);
        column->addWidget(catalogs);
        // One connection is enough: the two radio buttons share a parent and exclude each other,
        // so choosing either one toggles scopeAll. Hiding the picker leaves _catalogIds as it is,
        // and the selection is back when the scope is switched again.
        connect(scopeAll, &QRadioButton::toggled, this, [this](bool all) {
            _allProducts = all;
            catalogs->setVisible(!all);
        });
        // The initial choice was made before the handler was connected, so the first visibility
        // has to be set here.
        catalogs->setVisible(!_allProducts);

        limit = edit(column, QStringLiteral("coupon_limit"), QStringLiteral("coupon.usage_limit"),
                     QStringLiteral("coupon.usage_limit_help"));
        limit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), limit));
        limit->setInputMethodHints(Qt::ImhDigitsOnly);

        auto* dates = new QHBoxLayout;
        dates->setSpacing(12);
        column->addLayout(dates);
        // The caption and the clear button come back through the pointers; the button that shows
        // the date is the return value.
        startButton =
            dateField(dates, QStringLiteral("coupon_starts_at"), &_startCaption, &startClear);
        endButton = dateField(dates, QStringLiteral("coupon_expires_at"), &_endCaption, &endClear);
        connect(startButton, &QPushButton::clicked, this, [this] { chooseDate(true); });
        connect(endButton, &QPushButton::clicked, this, [this] { chooseDate(false); });
        connect(startClear, &QPushButton::clicked, this, [this] {
            _start.reset();
            retranslate();
        });
        connect(endClear, &QPushButton::clicked, this, [this] {
            _end.reset();
            retranslate();
        });

        allowReuse =
            toggle(column, QStringLiteral("coupon_allow_reuse"),
                   QStringLiteral("coupon.allow_reuse"), QStringLiteral("coupon.allow_reuse_help"),
                   _allowReuse, [this](bool on) { _allowReuse = on; });
        active = toggle(column, QStringLiteral("coupon_active"), QStringLiteral("coupon.active"),
                        {}, _active, [this](bool on) { _active = on; });

        error = new PlainLabel(this);
        error->setObjectName(QStringLiteral("coupon_error"));
        error->setWordWrap(true);
        error->hide();
        column->addWidget(error);

        // Filled in only after every control exists. Setting the code emits textChanged, which
        // runs retranslate(), and that reaches controls down to the error label; any earlier it
        // would meet null pointers.
        if (coupon) {
            const CouponData& c = coupon->coupon();
            code->setText(c.code.value_or(QString()));
            name->setText(c.name);
            description->setPlainText(c.description.value_or(QString()));
            percent->setText(c.percent.toString());
            if (c.usageLimit) limit->setText(QString::number(*c.usageLimit));
            if (c.minAmount) minAmount->setText(c.minAmount->toString());
        }
        followLanguage(this, [this] { retranslate(); });
        followThemeMode(this, [this] { retranslate(); });
        retranslate();
    }

    // Takes a snapshot of the form at the moment of the call. Texts are read from their fields,
    // the rest from the members that the handlers keep up to date.
    CouponDraft draft() const {
        return couponDraftOf({.code = code->text(),
                              .name = name->text(),
                              .description = description->toPlainText(),
                              .percent = percent->text(),
                              .limit = limit->text(),
                              .minAmount = minAmount->text()},
                             _id, _automatic, _allProducts, _catalogIds, _start, _end, _allowReuse,
                             _active);
    }
    // An empty text hides the label, so the same call also clears an earlier error.
    void showError(const QString& text) {
        error->setText(text);
        error->setVisible(!text.isEmpty());
    }

    QCheckBox* automatic = nullptr;
    QLineEdit* code = nullptr;
    QLineEdit* name = nullptr;
    QPlainTextEdit* description = nullptr;
    QLineEdit* percent = nullptr;
    QLineEdit* minAmount = nullptr;
    QRadioButton* scopeAll = nullptr;
    QRadioButton* scopeProducts = nullptr;
    CouponCatalogPicker* catalogs = nullptr;
    QLineEdit* limit = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* startClear = nullptr;
    QPushButton* endButton = nullptr;
    QPushButton* endClear = nullptr;
    QCheckBox* allowReuse = nullptr;
    QCheckBox* active = nullptr;
    QLabel* error = nullptr;

  private:
    // The label is created without text; each caption gets its words in retranslate().
    QLabel* caption(QBoxLayout* column, const QString& name) {
        auto* label = new PlainLabel(this);
        label->setObjectName(name);
        column->addWidget(label);
        return label;
    }
    // Adds a caption, a field, an optional suffix and an optional help line, and registers them in
    // _edits. That entry is what lets retranslate() find and word them.
    QLineEdit* edit(QBoxLayout* column, const QString& name, const QString& key,
                    const QString& helpKey, const QString& suffix = {}) {
        QLabel* label = caption(column, name + QStringLiteral("_label"));
        auto* line = new QHBoxLayout;
        auto* field = new QLineEdit(this);
        field->setObjectName(name);
        line->addWidget(field, 1);
        if (!suffix.isEmpty()) line->addWidget(new PlainLabel(suffix, this));
        column->addLayout(line);
        QLabel* help = nullptr;
        if (!helpKey.isEmpty()) {
            help = greyText(this, name + QStringLiteral("_help"));
            // Caps the help at three lines of its own font plus 4: with a line spacing of 15 that
            // is 49. greyText() has already set the font size, so the measure fits the text.
            help->setMaximumHeight(help->fontMetrics().lineSpacing() * 3 + 4);
            column->addWidget(help);
        }
        _edits.append({label, field, key, help, helpKey});
        return field;
    }
    QCheckBox* toggle(QBoxLayout* column, const QString& name, const QString& key,
                      const QString& helpKey, bool on, std::function<void(bool)> changed) {
        auto* box = new QCheckBox(this);
        box->setObjectName(name);
        // The state is set before the handler is connected below. The other way round, a box that
        // starts checked would call the handler during construction, and the automatic switch
        // would run retranslate() on a half-built form.
        box->setChecked(on);
        column->addWidget(box);
        QLabel* help = nullptr;
        if (!helpKey.isEmpty()) {
            help = greyText(this, name + QStringLiteral("_help"));
            column->addWidget(help);
        }
        connect(box, &QCheckBox::toggled, this, std::move(changed));
        _toggles.append({box, key, help, helpKey});
        return box;
    }
    // Builds one side of the date row. `label` and `clear` must not be null, since both are
    // written through; the clear button is shown or hidden by retranslate().
    QPushButton* dateField(QHBoxLayout* row, const QString& name, QLabel** label,
                           QPushButton** clear) {
        auto* column = new QVBoxLayout;
        *label = new PlainLabel(this);
        (*label)->setObjectName(name + QStringLiteral("_label"));
        auto* line = new QHBoxLayout;
        auto* button = new QPushButton(this);
        button->setObjectName(name);
        button->setProperty("variant", QStringLiteral("outlined"));
        *clear = new QPushButton(QStringLiteral("✕"), this);
        (*clear)->setObjectName(name + QStringLiteral("_clear"));
        (*clear)->setProperty("variant", QStringLiteral("text"));
        (*clear)->setFixedWidth(36);
        line->addWidget(button, 1);
        line->addWidget(*clear);
        column->addWidget(*label);
        column->addLayout(line);
        row->addLayout(column, 1);
        return button;
    }
    // Asks for a day and then for a time, and stores the two together. The coroutine does not
    // capture `this`: it gets the pickers as references and reaches the form through `self`, which
    // becomes null when the form is destroyed.
    void chooseDate(bool start) {
        QPointer<CouponFormContent> self(this);
        const std::optional<QDateTime> current = start ? _start : _end;
        // The date is converted to local time before the day is taken. An instant of 23:30 UTC on
        // 4 March opens the picker on 5 March where the clock is one hour ahead.
        const QDate initial = current ? current->toLocalTime().date()
                                      : _screens.services.seams.clock.now().toLocalTime().date();
        DatePicker& dates = _screens.services.seams.dates;
        TimePicker& times = _screens.times;
        const QString title = translate(start ? QStringLiteral("coupon.starts_at")
                                              : QStringLiteral("coupon.expires_at"));
        startDetached(
            this,
            [self, &dates, &times, initial, title, start]() -> QCoro::Task<void> {
                const std::optional<QDate> day = co_await dates.pickDate(
                    self, title, initial, QDate(2020, 1, 1), QDate(2100, 1, 1));
                // A dismissed date dialog leaves the old value untouched. `self` is checked after
                // each wait because the form may have gone in the meantime.
                if (!day || !self) co_return;
                // The proposal spans whole days: the first minute for a start, the last one for an
                // end. The user can still change it in the time dialog.
                const QTime proposed = start ? QTime(0, 0) : QTime(23, 59);
                const std::optional<QTime> time = co_await times.pickTime(self, title, proposed);
                if (!self) co_return;
                // A dismissed time dialog means midnight, for the end as well.
                const QDateTime chosen(*day, time.value_or(QTime(0, 0)));
                // The value is built from a day and a time without a zone, so it is in local time.
                self->setDate(start, chosen);
            },
            QStringLiteral("Choosing a coupon date"));
    }
    void setDate(bool start, const QDateTime& at) {
        (start ? _start : _end) = at;
        retranslate();
    }
    // The single place that brings the form's wording and tones up to date, run for a new language
    // or theme, a typed code, the automatic switch and a changed date. It reads the values and
    // never writes the code's text, so textChanged cannot call it in a loop.
    void retranslate() {
        for (const Edit& e : _edits) {
            QString key = e.key;
            // The code field is the one entry whose caption depends on the form's state, so its
            // stored key is replaced here.
            if (e.field == code)
                key = _automatic ? QStringLiteral("coupon.code_optional")
                                 : QStringLiteral("coupon.code");
            e.label->setText(translate(key));
            e.field->setAccessibleName(e.label->text());
            if (e.help) {
                e.help->setText(translate(e.helpKey));
                setTone(e.help, Tone::muted);
            }
        }
        // The size counts UTF-16 units, the same measure the field's maximum length uses, so
        // "SUMMER25" counts as 8.
        _counter->setText(
            QStringLiteral("%1/%2").arg(code->text().size()).arg(CouponService::kMaxCodeLength));
        setTone(_counter, Tone::muted);
        for (const Toggle& t : _toggles) {
            t.box->setText(translate(t.key));
            t.box->setAccessibleName(t.box->text());
            if (t.help) {
                t.help->setText(translate(t.helpKey));
                setTone(t.help, Tone::muted);
            }
        }
        _descriptionCaption->setText(translate(QStringLiteral("coupon.description")));
        description->setAccessibleName(_descriptionCaption->text());
        _scopeHeading->setText(translate(QStringLiteral("coupon.scope")));
        scopeAll->setText(translate(QStringLiteral("coupon.scope_all")));
        scopeAll->setAccessibleName(scopeAll->text());
        scopeProducts->setText(translate(QStringLiteral("coupon.scope_products")));
        scopeProducts->setAccessibleName(scopeProducts->text());
        _startCaption->setText(translate(QStringLiteral("coupon.starts_at")));
        _endCaption->setText(translate(QStringLiteral("coupon.expires_at")));
        startButton->setText(_start ? couponDate(_start)
                                    : translate(QStringLiteral("coupon.no_date")));
        endButton->setText(_end ? couponDate(_end) : translate(QStringLiteral("coupon.no_date")));
        startButton->setAccessibleName(_startCaption->text());
        endButton->setAccessibleName(_endCaption->text());
        // A clear button is visible only while there is a date to clear.
        startClear->setVisible(_start.has_value());
        endClear->setVisible(_end.has_value());
        startClear->setAccessibleName(translate(QStringLiteral("ac.clear")));
        // Copies the name set on the line above, so the order of these two must stay.
        endClear->setAccessibleName(startClear->accessibleName());
        setTone(error, Tone::danger);
    }

    // What retranslate() needs for one text field. `help` is null when no help key was given; the
    // pointers are not owned, as the widgets belong to the form.
    struct Edit {
        QLabel* label;
        QLineEdit* field;
        QString key;
        QLabel* help;
        QString helpKey;
    };
    // The same for a check box, whose caption is the box's own text and needs no separate label.
    struct Toggle {
        QCheckBox* box;
        QString key;
        QLabel* help;
        QString helpKey;
    };
    CouponScreens _screens;
    QList<Edit> _edits;
    QList<Toggle> _toggles;
    QLabel* _counter = nullptr;
    QLabel* _descriptionCaption = nullptr;
    QLabel* _scopeHeading = nullptr;
    QLabel* _startCaption = nullptr;
    QLabel* _endCaption = nullptr;
    // Unset for a new coupon, set when an existing one is edited.
    std::optional<qint64> _id;
    bool _automatic = false;
    bool _allProducts = true;
    // Kept up to date by the picker's callback, also while the scope covers all products.
    QSet<qint64> _catalogIds;
    bool _allowReuse = false;
    bool _active = true;
    // An unset date leaves that side of the coupon's window open.
    std::optional<QDateTime> _start;
    std::optional<QDateTime> _end;
};

}  // namespace

// Completes when the dialog has closed, with the id of the saved coupon, or none when it was
// closed without a successful save. The services are held by reference and must outlive the
// dialog.
QCoro::Task<std::optional<qint64>> showCouponForm(QWidget* context, CouponScreens screens,
                                                  std::optional<CouponModel> coupon) {
    CouponService& coupons = screens.services.coupons;
    PermissionService& permissions = screens.services.permissions;
    auto* dialog = new AppDialog(
        context,
        trText(coupon ? QStringLiteral("coupon.edit_title") : QStringLiteral("coupon.new_title")),
        false);
    dialog->setObjectName(QStringLiteral("coupon_form_dialog"));
    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName(QStringLiteral("coupon_form_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // 560 wide, less on a narrow window.
    const int room = context && context->window() ? context->window()->width() - 84 : 560;
    // A window 500 wide leaves 416, one of 1000 is held at 560, and one of 300 gets 260 rather
    // than 216.
    const int width = qBound(260, room, 560);
    auto* content = new CouponFormContent(screens, coupon, width, scroll);
    scroll->setWidget(content);
    // The extra 20 leaves space beside the fixed-width content, which cannot be reached sideways
    // because the horizontal scroll bar is off.
    scroll->setMinimumWidth(width + 20);
    dialog->setContent(scroll);
    // Shared between this coroutine and the save callback, which writes the id here before the
    // dialog closes.
    auto result = std::make_shared<std::optional<qint64>>();
    // The save action needs the two button pointers, but addButton() wants the action before it
    // returns them. The button therefore calls through this shared function, which is filled in
    // once both exist. The action does not capture `press`, so the two do not keep each other
    // alive.
    auto press = std::make_shared<std::function<void()>>();
    QPushButton* cancel = dialog->addButton({.objectName = QStringLiteral("coupon_cancel"),
                                             .label = trText(QStringLiteral("common.cancel")),
                                             .isCancel = true});
    QPushButton* save = dialog->addButton({.objectName = QStringLiteral("coupon_save"),
                                           .label = trText(QStringLiteral("common.save")),
                                           .kind = DialogButton::Kind::filled,
                                           .onPressed = [press](AppDialog&) { (*press)(); },
                                           .isDefault = true});
    *press = [=, &coupons, &permissions] {
        // The permission is checked at each press and not when the form opens, so a right
        // withdrawn meanwhile takes effect. Nothing is sent and the buttons stay enabled.
        if (!permissions.hasPermission(QStringLiteral("manage_coupons"))) {
            content->showError(translate(QStringLiteral("coupon.no_permission")));
            return;
        }
        content->showError(QString());
        // Both buttons are disabled while the save runs, so a second press cannot send the coupon
        // twice. Every path of the callback that leaves the dialog open has to enable them again.
        save->setEnabled(false);
        cancel->setEnabled(false);
        startDetached(
            dialog, coupons.save(content->draft()), QStringLiteral("Saving a coupon"),
            [=](Outcome<qint64> outcome) {
                if (outcome.ok()) {
                    *result = outcome.value();
                    // The id is stored first because closing the dialog lets the waiting coroutine
                    // go on, and it reads *result.
                    dialog->finish(QDialog::Accepted);
                    return;
                }
                // Every failure ends the saving state and is shown; the input stays.
                save->setEnabled(true);
                cancel->setEnabled(true);
                content->showError(errorText(outcome.failure(), QStringLiteral("Saving a coupon")));
            });
    };
    // The catalogues, whatever the scope; the picker stays empty when they cannot be read.
    startDetached(dialog, coupons.catalogs(), QStringLiteral("Coupon catalogues"),
                  [content](Outcome<QList<ProductCatalogData>> outcome) {
                      if (outcome.ok()) content->catalogs->setCatalogs(outcome.value());
                  });
    // open() returns at once, so the focus can be set on the visible dialog; the wait itself is
    // the co_await below.
    dialog->open();
    content->code->setFocus();
    co_await closed(dialog);
    // Deletion is left to the event loop, so the dialog is not destroyed inside one of its own
    // handlers. The scroll area and the form go with it as its children.
    dialog->deleteLater();
    co_return *result;
}

}  // namespace kordavel
