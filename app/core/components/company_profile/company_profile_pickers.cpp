/*
 * Builds the cards and chips with which a business profile and a tax regime are chosen, and a
 * dialog that asks for the profile. A ChoiceCard only reports a tap and never selects itself: the
 * owner answers by calling setSelected() or setSelection(). CardGrid measures and places its cards
 * with one shared pass. Profile cards and activity chips are found by their position in
 * enumValues(), so they must be created in that order. The dialog hands its answer to the waiting
 * coroutine through a shared pointer, which does not depend on the dialog's lifetime.
 */
#include "core/components/company_profile/company_profile_pickers.h"

#include "core/components/dialogs/app_dialog.h"
#include "core/components/responsive/flow_layout.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <memory>

namespace kordavel {

namespace {

// Looked up at each call, never stored, so the function itself can be passed as a ColourRole and
// gives the primary colour of the mode then in force.
QColor schemePrimary() {
    return AppThemeData::themeFor(AppColors::isDarkMode()).scheme.primary;
}

// The icon on a small tile tinted with the primary colour.
class IconTile : public QWidget {
  public:
    IconTile(AppIcon icon, QWidget* parent = nullptr) : QWidget(parent), _icon(icon) {
        setFixedSize(40, 40);
        followThemeMode(this);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(schemePrimary(), 0.12));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        // The 24 pixel icon sits in the middle of the 40 pixel tile: (40 - 24) / 2 = 8 from the
        // left and from the top.
        p.drawPixmap(8, 8, appIconPixmap(_icon, schemePrimary(), 24, devicePixelRatioF()));
    }

  private:
    AppIcon _icon;
};

// The last enumerator breaks out to the final return, so every path gives an icon. With no default
// case, a compiler can still warn when a new profile is not handled.
AppIcon profileIcon(BusinessProfile profile) {
    switch (profile) {
        case BusinessProfile::service:
            return AppIcon::handyman;
        case BusinessProfile::store:
            return AppIcon::storefront;
        case BusinessProfile::transformation:
            break;
    }
    return AppIcon::manufacturing;
}

// Gives the translation key and not the text, so that retranslate() can look it up again in the
// new language.
QString activityKey(IfuActivity activity) {
    switch (activity) {
        case IfuActivity::goods:
            return QStringLiteral("ifu.goods");
        case IfuActivity::services:
            return QStringLiteral("ifu.services");
        case IfuActivity::autoEntrepreneur:
            break;
    }
    return QStringLiteral("ifu.auto_entrepreneur");
}

// Qt does not apply style sheet rules again when a dynamic property changes. Removing and
// reapplying the style makes rules that depend on such a property take effect.
void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

}  // namespace

// ChoiceCard

ChoiceCard::ChoiceCard(AppIcon icon, TextSource title, TextSource description,
                       QList<TextSource> highlights, bool compact, QWidget* parent)
    : QWidget(parent),
      _titleText(std::move(title)),
      _descriptionText(std::move(description)),
      _highlightTexts(std::move(highlights)),
      _borderAnimation(new QVariantAnimation(this)) {
    // Takes the focus by Tab as well as by click; without it keyPressEvent() would not be reached.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The labels and the mark are made without a parent: once their layouts are attached to the
    // card's own, the card becomes their parent and deletes them.
    _title = new ElidedLabel;
    _title->setObjectName(QStringLiteral("choice_title"));
    _title->setMaxLines(2);
    AppFonts::apply(_title, 16, QFont::Bold);
    _description = new ElidedLabel;
    _description->setObjectName(QStringLiteral("choice_description"));
    _description->setMaxLines(0);
    _description->setColour([] { return AppColors::textSecondary(); });
    AppFonts::apply(_description, 12.5);
    _mark = new IconView(AppIcon::radioEmpty, 22, [] { return AppColors::textSecondary(); });
    _mark->setObjectName(QStringLiteral("choice_mark"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    // The compact form creates no highlight labels, so any highlight texts given to it are kept
    // but not shown.
    if (compact) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(new IconView(icon, 28, schemePrimary), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(_title);
        texts->addWidget(_description);
        row->addLayout(texts, 1);
        row->addWidget(_mark, 0, Qt::AlignTop);
        column->addLayout(row);
    } else {
        auto* top = new QHBoxLayout;
        top->addWidget(new IconTile(icon));
        top->addStretch(1);
        top->addWidget(_mark, 0, Qt::AlignTop);
        column->addLayout(top);
        column->addWidget(_title);
        column->addWidget(_description);
        for (int i = 0; i < _highlightTexts.size(); ++i) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(new IconView(AppIcon::check, 16, schemePrimary), 0, Qt::AlignTop);
            auto* text = new ElidedLabel;
            text->setObjectName(QStringLiteral("choice_highlight"));
            text->setMaxLines(0);
            AppFonts::apply(text, 13);
            row->addWidget(text, 1);
            // Appended in the order of _highlightTexts, because retranslate() pairs label and text
            // by index.
            _highlights << text;
            column->addLayout(row);
        }
        // In a grid the card may be taller than its content, as a row takes the height of its
        // tallest card. The stretch takes the surplus, so the texts stay at the top.
        column->addStretch(1);
    }
    _borderAnimation->setDuration(150);
    connect(_borderAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _border = v.toDouble();
        update();
    });
    followThemeMode(this);
    followLanguage(this, [this] { retranslate(); });
    // followLanguage() acts on a change of language, so the first texts are set by this call.
    retranslate();
}

QString ChoiceCard::title() const {
    return _title->text();
}

void ChoiceCard::retranslate() {
    _title->setText(_titleText());
    _description->setText(_descriptionText());
    for (int i = 0; i < _highlights.size(); ++i)
        _highlights.at(i)->setText(_highlightTexts.at(i)());
    // Copied from the labels after they are set, so that assistive tools get the new language too.
    setAccessibleName(_title->text());
    setAccessibleDescription(_description->text());
}

void ChoiceCard::setSelected(bool selected) {
    // The pickers call this on all their cards at each selection; leaving early keeps the
    // unchanged ones from restarting their animation.
    if (selected == _selected) return;
    _selected = selected;
    setProperty("selected", selected);
    _mark->setIcon(selected ? AppIcon::checkCircle : AppIcon::radioEmpty);
    _mark->setColour(selected ? ColourRole(schemePrimary)
                              : ColourRole([] { return AppColors::textSecondary(); }));
    _borderAnimation->stop();
    // Starts from the width reached so far: a card deselected while its outline is at 1.6 shrinks
    // from 1.6 to 1.0 without a jump.
    _borderAnimation->setStartValue(_border);
    _borderAnimation->setEndValue(selected ? 2.0 : 1.0);
    _borderAnimation->start();
    update();
}

void ChoiceCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor outline = _selected ? schemePrimary() : AppColors::border();
    const double w = _border;
    // Focus takes precedence over selection for the outline's colour. A card with both still shows
    // its selection by the tint and the wider line.
    p.setPen(QPen(hasFocus() ? AppColors::brand() : outline, w));
    QColor fill = AppColors::surface();
    p.setBrush(fill);
    // A pen is centred on its path, so half of it would fall outside the widget and be clipped.
    // With a width of 2 the box moves in by 1 on each side and the line ends exactly at the edge.
    const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    p.drawRoundedRect(box, 12, 12);
    if (_selected) {
        p.setPen(Qt::NoPen);
        // A second pass over the same box: the tint is nearly transparent and needs the opaque
        // surface painted beneath it.
        p.setBrush(AppColors::withOpacity(schemePrimary(), 0.06));
        p.drawRoundedRect(box, 12, 12);
    }
}

void ChoiceCard::mousePressEvent(QMouseEvent* event) {
    // The card takes the press, so that its release comes back to it.
    if (event->button() == Qt::LeftButton) event->accept();
}

void ChoiceCard::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged away and released outside the card reports nothing, which lets the
    // user change their mind.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

void ChoiceCard::keyPressEvent(QKeyEvent* event) {
    // Return and Enter are the main and the keypad key. A handled key stops here, so Return does
    // not travel on to a parent such as a dialog; other keys go to the base class.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChoiceCard::focusInEvent(QFocusEvent* event) {
    // The outline's colour depends on hasFocus(), so the card is repainted when it gains the focus
    // and, below, when it loses it.
    update();
    QWidget::focusInEvent(event);
}

void ChoiceCard::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

// CardGrid

CardGrid::CardGrid(int columns, int wideFrom, QWidget* parent)
    : QWidget(parent), _columns(columns), _wideFrom(wideFrom) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on the width, since a narrow grid has fewer columns and its texts wrap
    // onto more lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CardGrid::addCard(QWidget* card) {
    // The grid becomes the card's parent and owner. The card gets its place in the next
    // resizeEvent(), so cards are added before the grid is shown, in the order they should appear.
    card->setParent(this);
    _cards << card;
    updateGeometry();
}

// Returns the total height for `width` and moves the cards only when `apply` is true, so that the
// height announced and the height used come from the same arithmetic. It can be const because the
// cards are changed through pointers.
int CardGrid::layoutCards(int width, bool apply) const {
    const int columns = columnsFor(width);
    const int gap = 16;
    // For 800 pixels and 3 columns: (800 - 2 * 16) / 3 = 256. The division drops the remainder, so
    // at 802 two pixels stay free at the end of the row. The minimum of 1 keeps a width of zero
    // from giving cards without a width.
    const int cardWidth = qMax(1, (width - (columns - 1) * gap) / columns);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int y = 0;
    // Each step is one row, and qMin() ends a short last row: five cards in 3 columns give the
    // indexes 0 to 2, then 3 and 4.
    for (int start = 0; start < _cards.size(); start += columns) {
        int rowHeight = 0;
        for (int i = start; i < qMin<int>(start + columns, _cards.size()); ++i) {
            QWidget* card = _cards.at(i);
            const int h = card->hasHeightForWidth() ? card->heightForWidth(cardWidth)
                                                    : card->sizeHint().height();
            rowHeight = qMax(rowHeight, h);
        }
        // Placing needs a second loop, as the row's height is known only after all its cards are
        // measured.
        if (apply) {
            for (int i = start; i < qMin<int>(start + columns, _cards.size()); ++i) {
                const int col = i - start;
                const int x = col * (cardWidth + gap);
                // Mirrored for right to left: at a width of 800 with cards of 256, the offsets 0,
                // 272 and 544 become 544, 272 and 0.
                _cards.at(i)->setGeometry(rtl ? width - x - cardWidth : x, y, cardWidth, rowHeight);
            }
        }
        y += rowHeight + gap;
    }
    // Each row adds a gap, so the last one is taken off: rows of 100 and 120 bring y to 252, and
    // 252 - 16 = 236. Without cards that would give -16, hence the zero.
    return _cards.isEmpty() ? 0 : y - gap;
}

int CardGrid::heightForWidth(int width) const {
    return layoutCards(width, false);
}

QSize CardGrid::sizeHint() const {
    // Until the grid has been laid out its width may be very small; at least 320 is assumed, so
    // that the height is not worked out for extremely narrow cards.
    const int width = qMax(this->width(), 320);
    return QSize(width, layoutCards(width, false));
}

void CardGrid::resizeEvent(QResizeEvent*) {
    layoutCards(width(), true);
    // sizeHint() is computed from the current width, so after a resize the parent layout has to
    // ask again.
    updateGeometry();
}

// BusinessProfilePicker

BusinessProfilePicker::BusinessProfilePicker(std::optional<BusinessProfile> selected,
                                             std::function<void(BusinessProfile)> onSelected,
                                             QWidget* parent)
    : QWidget(parent), _grid(new CardGrid(3, 720)) {
    setObjectName(QStringLiteral("business_profile_picker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_grid);
    column->addStretch(1);
    for (BusinessProfile profile : enumValues<BusinessProfile>()) {
        QList<TextSource> highlights;
        // The highlights come translated: read again, by place, at each change of language.
        const qsizetype count = businessProfileHighlights(profile).size();
        // The number of highlights is fixed here, in the language of the moment. Reading with
        // value(i) gives an empty text, not an access out of range, if another language has fewer.
        for (qsizetype i = 0; i < count; ++i)
            highlights << [profile, i] { return businessProfileHighlights(profile).value(i); };
        auto* card = new ChoiceCard(
            profileIcon(profile), [profile] { return businessProfileTitle(profile); },
            [profile] { return businessProfileDescription(profile); }, highlights, false);
        card->setObjectName(QStringLiteral("profile_card_") + enumName(profile));
        // The callback may be empty: the dialog below passes none and listens to the cards itself.
        // The tap is only passed on, and the selection stays as it is.
        connect(card, &ChoiceCard::tapped, this, [onSelected, profile] {
            if (onSelected) onSelected(profile);
        });
        _grid->addCard(card);
        // The order of enumValues() is what lets setSelected() and card() find a card by index.
        _cards << card;
    }
    setSelected(selected);
}

void BusinessProfilePicker::setSelected(std::optional<BusinessProfile> selected) {
    const QList<BusinessProfile> profiles = enumValues<BusinessProfile>();
    // An empty optional equals no profile, so passing std::nullopt deselects every card.
    for (int i = 0; i < _cards.size(); ++i) _cards.at(i)->setSelected(selected == profiles.at(i));
}

ChoiceCard* BusinessProfilePicker::card(BusinessProfile profile) const {
    // A profile not in the list gives the index -1, for which value() returns a null pointer.
    return _cards.value(int(enumValues<BusinessProfile>().indexOf(profile)));
}

namespace {

// The dialog of the business profile; `choice` takes the profile tapped last.
AppDialog* businessProfileDialog(QWidget* context,
                                 const std::shared_ptr<std::optional<BusinessProfile>>& choice) {
    auto* dialog = new AppDialog(context, {}, false);
    dialog->setObjectName(QStringLiteral("business_profile_dialog"));
    // The dialog is deleted once closed, so the answer is kept in `choice` and not in one of its
    // widgets.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QWidget;
    content->setMaximumWidth(980);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* headline = new ElidedLabel;
    headline->setObjectName(QStringLiteral("profile_dialog_headline"));
    headline->setMaxLines(0);
    AppFonts::apply(headline, 22, QFont::Bold);
    column->addWidget(headline);
    auto* hint = new ElidedLabel;
    hint->setObjectName(QStringLiteral("profile_dialog_hint"));
    hint->setMaxLines(0);
    hint->setColour([] { return AppColors::textSecondary(); });
    column->addWidget(hint);
    // Made without a callback because a tap must also enable the Continue button, which does not
    // exist yet; the taps are connected further down.
    auto* picker = new BusinessProfilePicker(std::nullopt, {});
    column->addWidget(picker);
    auto* scroll = new QScrollArea;
    // The content follows the width of the viewport, so the cards wrap to fit and the dialog
    // scrolls by height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    // The minimum width comes to 760, which leaves 40 pixels for a scroll bar above the 720 from
    // which the picker's grid uses three columns.
    scroll->setMinimumSize(qMin(980, 760), 480);
    dialog->setContent(scroll);
    QPushButton* proceed =
        dialog->addButton(DialogButton{.objectName = QStringLiteral("onboarding_continue"),
                                       .label = trText(QStringLiteral("onboarding.continue")),
                                       .kind = DialogButton::Kind::filled,
                                       .onPressed =
                                           [choice](AppDialog& d) {
                                               // The choice is tested here as well, so that the
                                               // dialog is never accepted without one, whatever the
                                               // state of the button.
                                               if (*choice) d.finish(QDialog::Accepted);
                                           },
                                       .isDefault = true});
    proceed->setEnabled(false);
    // A tap makes the card the choice and enables Continue.
    for (BusinessProfile profile : enumValues<BusinessProfile>()) {
        QObject::connect(picker->card(profile), &ChoiceCard::tapped, dialog,
                         [choice, picker, proceed, profile] {
                             *choice = profile;
                             // Marks the tapped card and clears the one chosen before, since the
                             // picker does not do so on a tap.
                             picker->setSelected(profile);
                             proceed->setEnabled(true);
                         });
    }
    auto retranslate = [headline, hint] {
        headline->setText(translate(QStringLiteral("onboarding.which_activity")));
        hint->setText(translate(QStringLiteral("onboarding.menus_hint_long")));
    };
    retranslate();
    followLanguage(dialog, retranslate);
    return dialog;
}

}  // namespace

QCoro::Task<BusinessProfile> showBusinessProfileDialog(QWidget* context) {
    // Held by this coroutine and by the dialog's handlers, so it stays valid whichever of them
    // ends first.
    auto choice = std::make_shared<std::optional<BusinessProfile>>();
    AppDialog* dialog = businessProfileDialog(context, choice);
    dialog->open();
    // The dialog closes only with a choice (one destroyed before gives the first profile).
    co_await closed(dialog);
    // Only the shared choice is read from here on: the dialog may already be deleted.
    const BusinessProfile chosen = choice->value_or(BusinessProfile::service);
    co_return chosen;
}

// TaxRegimePicker

TaxRegimePicker::TaxRegimePicker(std::optional<TaxRegime> regime,
                                 std::optional<IfuActivity> activity,
                                 std::function<void(TaxRegime)> onRegime,
                                 std::function<void(IfuActivity)> onActivity, QWidget* parent)
    : QWidget(parent), _grid(new CardGrid(2, 600)) {
    setObjectName(QStringLiteral("tax_regime_picker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _title = new ElidedLabel;
    _title->setObjectName(QStringLiteral("regime_title"));
    AppFonts::apply(_title, 16, QFont::Bold);
    column->addWidget(_title);
    _hint = new ElidedLabel;
    _hint->setObjectName(QStringLiteral("regime_hint"));
    _hint->setMaxLines(0);
    _hint->setColour([] { return AppColors::textSecondary(); });
    AppFonts::apply(_hint, 12.5);
    column->addWidget(_hint);
    column->addSpacing(8);
    _real = new ChoiceCard(AppIcon::receipt, trText(QStringLiteral("regime.real")),
                           trText(QStringLiteral("regime.real_desc")), {}, true);
    _real->setObjectName(QStringLiteral("regime_card_real"));
    _ifu = new ChoiceCard(AppIcon::storefront, trText(QStringLiteral("regime.ifu")),
                          trText(QStringLiteral("regime.ifu_desc")), {}, true);
    _ifu->setObjectName(QStringLiteral("regime_card_ifu"));
    // A tap is only reported. The cards and the activities change when the owner calls
    // setSelection() with the new regime.
    connect(_real, &ChoiceCard::tapped, this, [onRegime] {
        if (onRegime) onRegime(TaxRegime::real);
    });
    connect(_ifu, &ChoiceCard::tapped, this, [onRegime] {
        if (onRegime) onRegime(TaxRegime::ifu);
    });
    // From 600 pixels the two cards share a row, (600 - 16) / 2 = 292 each; below that they are
    // stacked.
    _grid->addCard(_real);
    _grid->addCard(_ifu);
    column->addWidget(_grid);

    // One widget holds both the title and the chips, so hiding it takes the whole section out of
    // the layout.
    _activities = new QWidget;
    _activities->setObjectName(QStringLiteral("ifu_activities"));
    auto* activities = new QVBoxLayout(_activities);
    activities->setContentsMargins(0, 8, 0, 0);
    activities->setSpacing(8);
    _activityTitle = new ElidedLabel;
    AppFonts::apply(_activityTitle, 14, QFont::DemiBold);
    activities->addWidget(_activityTitle);
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(chips, 8, 8);
    for (IfuActivity value : enumValues<IfuActivity>()) {
        auto* chip = new QPushButton;
        chip->setObjectName(QStringLiteral("ifu_chip_") + enumName(value));
        chip->setProperty("variant", QStringLiteral("chip"));
        chip->setCursor(Qt::PointingHandCursor);
        // Every tap reports its activity, the selected one's too.
        connect(chip, &QPushButton::clicked, this, [onActivity, value] {
            if (onActivity) onActivity(value);
        });
        flow->addWidget(chip);
        // Kept in the order of enumValues(), by which retranslate(), setSelection() and chip()
        // match a chip to its activity.
        _chips << chip;
    }
    activities->addWidget(chips);
    column->addWidget(_activities);
    column->addStretch(1);
    followLanguage(this, [this] { retranslate(); });
    retranslate();
    // Comes last, as it needs the cards, the chips and the activities widget to exist.
    setSelection(regime, activity);
}

void TaxRegimePicker::retranslate() {
    _title->setText(translate(QStringLiteral("regime.title")));
    _hint->setText(translate(QStringLiteral("regime.final_hint")));
    _activityTitle->setText(translate(QStringLiteral("regime.your_ifu_activity")));
    const QList<IfuActivity> values = enumValues<IfuActivity>();
    for (int i = 0; i < _chips.size(); ++i) {
        _chips.at(i)->setText(translate(activityKey(values.at(i))));
        _chips.at(i)->setAccessibleName(_chips.at(i)->text());
    }
}

void TaxRegimePicker::setSelection(std::optional<TaxRegime> regime,
                                   std::optional<IfuActivity> activity) {
    _regime = regime;
    _activity = activity;
    // With no regime neither card is selected and the activities stay hidden.
    _real->setSelected(regime == TaxRegime::real);
    _ifu->setSelected(regime == TaxRegime::ifu);
    _activities->setVisible(regime == TaxRegime::ifu);
    const QList<IfuActivity> values = enumValues<IfuActivity>();
    for (int i = 0; i < _chips.size(); ++i) {
        // The chips are marked whatever the regime, even while hidden. The property alone does not
        // change their look, so each is polished again.
        _chips.at(i)->setProperty("selected", activity == values.at(i));
        repolish(_chips.at(i));
    }
}

ChoiceCard* TaxRegimePicker::card(TaxRegime regime) const {
    return regime == TaxRegime::real ? _real : _ifu;
}

QPushButton* TaxRegimePicker::chip(IfuActivity activity) const {
    return _chips.value(int(enumValues<IfuActivity>().indexOf(activity)));
}

bool TaxRegimePicker::showsActivities() const {
    // isHidden() tells whether the section itself was hidden. isVisible() would also be false
    // while the picker is not yet on screen.
    return !_activities->isHidden();
}

}  // namespace kordavel
