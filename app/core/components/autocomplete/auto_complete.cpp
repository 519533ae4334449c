/*
 * Runs a search field with a card below it that shows a progress indicator, the found rows, or
 * buttons for creating a record. Typing leads through onSearch to fetch, whose answer fills
 * _records; picking a row or creating a record hands the result to the host and writes its text
 * into the field. The card is a pure function of _isLoading, _records, _hasSelection and the
 * field's text, so a method changes these first and then calls rebuild, which draws the card from
 * scratch.
 */
#include "core/components/autocomplete/auto_complete.h"

#include "core/components/basics/app_icons.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

constexpr int kRowHeight = 56;
constexpr int kListHeight = 200;
constexpr int kSnackBarMs = 2000;

// The card under the field.
class ResultCard : public QFrame {
  public:
    explicit ResultCard(QWidget* parent) : QFrame(parent) { followThemeMode(this); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::border(), 1));
        p.setBrush(AppColors::surface());
        // Half a pixel of inset puts the one-pixel border on pixel centres, so it is drawn sharp
        // and not cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// Keeps the clear button at the end of the field, and the text clear of it: the field's margins
// do not follow the layout direction by themselves.
class ClearButtonPlacer : public QObject {
  public:
    // The field is the parent, so the placer lives exactly as long as the field it watches.
    ClearButtonPlacer(QLineEdit* field, QToolButton* button) : QObject(field), _button(button) {
        field->installEventFilter(this);
    }
    // Returning false lets the field handle the event as usual; the filter only reacts to it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange ||
            event->type() == QEvent::Show)
            place(static_cast<QLineEdit*>(watched));
        return false;
    }
    // In a field of 200 by 36 the button sits at y 7, and at x 172 when reading left to right or x
    // 6 when right to left. The text margin of 24 goes on the same side, and the other side is
    // reset to 0 so that a change of direction leaves no stale gap.
    void place(QLineEdit* field) {
        const QSize size(22, 22);
        const int y = (field->height() - size.height()) / 2;
        const int x =
            field->layoutDirection() == Qt::RightToLeft ? 6 : field->width() - 6 - size.width();
        _button->setGeometry(QRect(QPoint(x, y), size));
        const int room = size.width() + 2;
        if (field->layoutDirection() == Qt::RightToLeft)
            field->setTextMargins(room, 0, 0, 0);
        else
            field->setTextMargins(0, 0, room, 0);
    }

  private:
    QToolButton* _button;
};

}  // namespace

AutoCompleteBase::AutoCompleteBase(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), _cb(std::move(callbacks)) {
    setObjectName(QStringLiteral("autocomplete"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (_cb.decoration.label) {
        _label = new ElidedLabel;
        _label->setObjectName(QStringLiteral("autocomplete_label"));
        _label->setColour([] { return AppColors::textSecondary(); });
        AppFonts::apply(_label, 12);
        column->addWidget(_label);
    }
    _field = new QLineEdit;
    _field->setObjectName(QStringLiteral("autocomplete_field"));
    column->addWidget(_field);
    _clear = new QToolButton(_field);
    _clear->setObjectName(QStringLiteral("autocomplete_clear"));
    _clear->setIconSize(QSize(14, 14));
    _clear->setCursor(Qt::PointingHandCursor);
    // The button can be reached by Tab, but a click on it does not take the focus from the field.
    _clear->setFocusPolicy(Qt::TabFocus);
    new ClearButtonPlacer(_field, _clear);
    connect(_clear, &QToolButton::clicked, this, &AutoCompleteBase::clearQuery);

    _card = new ResultCard(this);
    _card->setObjectName(QStringLiteral("autocomplete_card"));
    _cardLayout = new QVBoxLayout(_card);
    _cardLayout->setContentsMargins(1, 1, 1, 1);
    _cardLayout->setSpacing(0);
    column->addWidget(_card);
    // A picker given more height than it needs keeps its card at the height of its content.
    column->addStretch(1);

    // Only the user's typing searches: text set by the picker itself does not.
    connect(_field, &QLineEdit::textEdited, this, &AutoCompleteBase::onSearch);
    // Unlike textEdited, this signal also fires for setText and clear, so the font size and the
    // clear button follow text set by the picker too.
    connect(_field, &QLineEdit::textChanged, this, [this] {
        restyleField();
        _clear->setVisible(!_field->text().isEmpty());
    });
    followThemeMode(this, [this] { restyleField(); });
    followLanguage(this, [this] { retranslate(); });

    // The initial value counts as already picked: the field shows it, but onSelect is not called
    // and no search starts.
    if (_cb.initialValue) {
        _field->setText(_cb.displayText(*_cb.initialValue, _cb.displayField));
        _hasSelection = true;
    }
    // Needed for a field that starts empty: its text never changed, so the handler above has not
    // run and the button would stay visible.
    _clear->setVisible(!_field->text().isEmpty());
    restyleField();
    retranslate();
    rebuild();
}

QString AutoCompleteBase::text() const {
    return _field->text();
}

int AutoCompleteBase::resultListHeight() const {
    return _results ? _results->height() : 0;
}

bool AutoCompleteBase::showsNoResults() const {
    return _noResults != nullptr;
}

// Both create buttons are made together, so one pointer answers for the two.
bool AutoCompleteBase::showsCreateButtons() const {
    return _create != nullptr;
}

void AutoCompleteBase::restyleField() {
    // Long texts shrink to fit: 12 once the text has 10 characters, 14 below.
    AppFonts::apply(_field, _field->text().size() >= 10 ? 12 : 14);
    QPalette palette = _field->palette();
    palette.setColor(QPalette::Text, AppColors::textPrimary());
    _field->setPalette(palette);
    _clear->setIcon(appIcon(AppIcon::close, AppColors::textSecondary(), 14));
}

// Runs at construction, on a language change and at the end of each rebuild. The label depends on
// the decoration and the card's widgets on its state, hence the null checks. Without a label the
// placeholder serves as the accessible name.
void AutoCompleteBase::retranslate() {
    if (_label) _label->setText(_cb.decoration.label());
    _field->setPlaceholderText(_cb.decoration.hint ? _cb.decoration.hint() : QString());
    _field->setAccessibleName(_label ? _label->text() : _field->placeholderText());
    _clear->setAccessibleName(translate(QStringLiteral("ac.clear")));
    _clear->setToolTip(_clear->accessibleName());
    if (_create) _create->setText(translate(QStringLiteral("ac.create")));
    if (_createEdit) _createEdit->setText(translate(QStringLiteral("ac.create_edit")));
    if (_create) _create->setAccessibleName(_create->text());
    if (_createEdit) _createEdit->setAccessibleName(_createEdit->text());
    if (_noResults) _noResults->setText(translate(QStringLiteral("ac.no_results")));
}

// An edit ends the earlier pick, which allows the no-results block to appear again. Empty text
// starts no search and just empties the card.
void AutoCompleteBase::onSearch(const QString& text) {
    _hasSelection = false;
    if (!text.isEmpty()) {
        fetch(text);
        return;
    }
    _records.clear();
    rebuild();
}

void AutoCompleteBase::fetch(const QString& text) {
    _isLoading = true;
    rebuild();
    // Searches are not numbered: each answer replaces the results when it arrives.
    startDetached(
        this, [fetch = _cb.fetchRecords, text] { return fetch(text); },
        QStringLiteral("Error fetching data"),
        [this](Outcome<QList<Record>> outcome) {
            // A failed search leaves _records as they were; loading ends either way, so the
            // indicator cannot stay on.
            if (outcome.ok()) _records = std::move(outcome).value();
            _isLoading = false;
            rebuild();
        });
}

// The host hears of the pick before the field changes. The record is last read before _records is
// cleared, since it may refer to an element of that list. Setting the text starts no search,
// because setText does not emit textEdited.
void AutoCompleteBase::select(const Record& record) {
    if (_cb.onSelect) _cb.onSelect(record);
    _hasSelection = true;
    _field->setText(_cb.displayText(record, _cb.displayField));
    // The picked row goes away: the field takes the focus with its text whole, the cursor at
    // its end, so that the next keystroke edits the text instead of replacing it.
    _field->setFocus(Qt::OtherFocusReason);
    _records.clear();
    rebuild();
    _field->deselect();
    _field->end(false);
}

// QLineEdit::clear does not emit textEdited, so the search state has to be reset by a direct call.
void AutoCompleteBase::clearQuery() {
    _field->clear();
    onSearch(QString());
    _field->setFocus();
}

void AutoCompleteBase::showSnackBar(const QString& key) {
    UIHelper::showSnackBar(translate(key), kSnackBarMs);
}

// Shared ending of both create paths. It does not touch _hasSelection or the card, so the caller
// sets the flag and rebuilds first.
void AutoCompleteBase::showSelection(const Record& record) {
    if (_cb.onSelect) _cb.onSelect(record);
    _field->setText(_cb.displayText(record, _cb.displayField));
    showSnackBar(QStringLiteral("ac.added"));
}

void AutoCompleteBase::quickAdd(const QString& text) {
    if (text.isEmpty()) {
        showSnackBar(QStringLiteral("ac.name_required"));
        return;
    }
    if (!_cb.onQuickAdd) return;
    // The callback and the text are copied into the task, so later typing does not change the name
    // being created.
    startDetached(
        this, [create = _cb.onQuickAdd, text] { return create(text); },
        QStringLiteral("Creating a record"),
        [this](Outcome<std::optional<Record>> outcome) {
            // A create that fails ends here, without a message; the field keeps its text.
            if (!outcome.ok()) return;
            const std::optional<Record> record = std::move(outcome).value();
            if (!record) {
                showSnackBar(QStringLiteral("ac.add_failed"));
                return;
            }
            // The old query is cleared and the card rebuilt before showSelection writes the new
            // record's text, which by itself does not redraw the card.
            _field->clear();
            _hasSelection = true;
            rebuild();
            showSelection(*record);
        });
}

// Differs from quickAdd when no record comes back: the query also ends then, so the create buttons
// disappear while the typed text stays.
void AutoCompleteBase::addAndEdit(const QString& text) {
    if (text.isEmpty()) {
        showSnackBar(QStringLiteral("ac.name_required_edit"));
        return;
    }
    if (!_cb.onAddAndEdit) return;
    startDetached(
        this, [create = _cb.onAddAndEdit, text] { return create(text); },
        QStringLiteral("Creating and editing a record"),
        [this](Outcome<std::optional<Record>> outcome) {
            if (!outcome.ok()) return;
            const std::optional<Record> record = std::move(outcome).value();
            // Any answer ends the query: the create buttons stay hidden until the next keystroke.
            _hasSelection = true;
            if (!record) {
                rebuild();
                showSnackBar(QStringLiteral("ac.add_edit_failed"));
                return;
            }
            _field->clear();
            rebuild();
            showSelection(*record);
        });
}

// Draws one of four states: loading, no results, rows, or an empty card. Loading wins over the
// others, so rows from an earlier search are hidden while a new one runs.
void AutoCompleteBase::rebuild() {
    // A button about to go away may hold the focus: the field takes it back (not as a Tab would,
    // which selects its text).
    if (_card->isAncestorOf(QApplication::focusWidget())) _field->setFocus(Qt::OtherFocusReason);
    // A rebuild can be started by a click on a row or button inside the card. Deferred deletion
    // lets that widget finish its signal, and hiding it removes it from view at once.
    for (QWidget* widget : _cardWidgets) {
        widget->hide();
        widget->deleteLater();
    }
    _cardWidgets.clear();
    // These pointers refer to widgets that are going away. They are reset because retranslate and
    // the public state queries read them, and null means not shown.
    _results = nullptr;
    _create = nullptr;
    _createEdit = nullptr;
    _noResults = nullptr;
    while (QLayoutItem* item = _cardLayout->takeAt(0)) delete item;

    auto addButtons = [this](QVBoxLayout* into) {
        auto make = [this, into](const QString& name, auto action) {
            auto* button = new QPushButton;
            button->setObjectName(name);
            button->setProperty("variant", QStringLiteral("text"));
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; }")
                                      .arg(AppColors::css(AppColors::createAction())));
            // The field is read at the moment of the click, so the handler gets the current text,
            // not the text at drawing time.
            connect(button, &QPushButton::clicked, this,
                    [this, action] { (this->*action)(_field->text()); });
            into->addWidget(button, 0, Qt::AlignLeading);
            return button;
        };
        _create = make(QStringLiteral("autocomplete_create"), &AutoCompleteBase::quickAdd);
        _createEdit =
            make(QStringLiteral("autocomplete_create_edit"), &AutoCompleteBase::addAndEdit);
    };
    // Makes a padded box in the card and lists it in _cardWidgets, so that the next rebuild
    // removes it with its contents.
    auto block = [this] {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(2);
        _cardLayout->addWidget(box);
        _cardWidgets << box;
        return layout;
    };

    // Without the _hasSelection test a picked record would look like a failed search: the field
    // holds its text while _records is empty.
    const bool noResults =
        !_isLoading && !_field->text().isEmpty() && _records.isEmpty() && !_hasSelection;
    if (_isLoading) {
        QVBoxLayout* layout = block();
        // The indicator is deleted with its box at the next rebuild, so the host's function has to
        // return a new widget on each call. The same holds for noResultsView.
        QWidget* indicator = _cb.loadingIndicator ? _cb.loadingIndicator() : new BusyIndicator(24);
        indicator->setObjectName(QStringLiteral("autocomplete_loading"));
        layout->addWidget(indicator, 0, Qt::AlignCenter);
    } else if (noResults) {
        QVBoxLayout* layout = block();
        // A host's own view stands above the create buttons, whereas the default text stands below
        // them.
        if (_cb.noResultsView) {
            layout->addWidget(_cb.noResultsView(), 0, Qt::AlignLeading);
            addButtons(layout);
        } else {
            addButtons(layout);
            _noResults = new ElidedLabel;
            _noResults->setObjectName(QStringLiteral("autocomplete_no_results"));
            _noResults->setColour([] { return AppColors::textSecondary(); });
            layout->addWidget(_noResults);
        }
    } else if (!_records.isEmpty()) {
        _results = new QScrollArea;
        _results->setObjectName(QStringLiteral("autocomplete_results"));
        _results->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        _results->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _results->setWidgetResizable(true);
        _results->setFrameShape(QFrame::NoFrame);
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const Record& record : _records) {
            // The builder gets a callback that leads to select, and must return a widget, since
            // the row is used without a null check.
            QWidget* row = _cb.itemBuilder(record, [this](const Record& r) { select(r); });
            row->setFixedHeight(kRowHeight);
            rows->addWidget(row);
        }
        rows->addStretch(1);
        _results->setWidget(list);
        // Up to three rows fit exactly: 56, 112 or 168 high. Four rows would need 224, so from
        // there on the list stays at 200 and scrolls.
        _results->setFixedHeight(_records.size() <= 3 ? int(_records.size()) * kRowHeight
                                                      : kListHeight);
        _cardLayout->addWidget(_results);
        _cardWidgets << _results;
    }
    // The create buttons and the default no-results label were made without text; this fills them
    // in.
    retranslate();
}

}  // namespace kordavel
