/*
 * Draws the onboarding wizard's state as a two-step form and turns presses and typing into calls
 * on the wizard. The view keeps no answers of its own: on each changed signal, and on a change of
 * language, rebuild makes the whole content again and swaps it into the scroll area. Step 0 asks
 * for activity and tax regime; the account step shows either the standalone form or the sign-in
 * panel, which itself has four forms. OnboardingForm places the view by device size and goes to
 * the dashboard once the wizard is finished.
 */
#include "apps/core/onboarding/onboarding_form.h"

#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/company_profile/company_profile_pickers.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/design_system/design_system.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

namespace kordavel {

namespace {

// The label is returned without a parent; the layout it is added to gives it one, so the caller
// has to add it. The same holds for the other builders here.
QLabel* obLabel(const QString& text, const QString& name, double size = 14,
                QFont::Weight weight = QFont::Normal) {
    auto* l = new PlainLabel(text);
    l->setObjectName(name);
    l->setWordWrap(true);
    AppFonts::apply(l, size, weight);
    return l;
}

// Changes the text colour on a copy of the widget's palette, so its other colours stay as they
// are.
void obTint(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// variant is stored as a dynamic property, and left unset when null. The accessible name is taken
// from the text at this point, so a later setText does not alter it.
QPushButton* obButton(const QString& key, const QString& name, const char* variant = nullptr) {
    auto* b = new QPushButton(translate(key));
    b->setObjectName(name);
    b->setAccessibleName(b->text());
    if (variant) b->setProperty("variant", variant);
    return b;
}

// A main button of the account step: its label, and a small ring in place of the icon while
// the wizard is busy.
QWidget* obPrimary(const QString& key, const QString& name, bool busy,
                   std::function<void()> onPress) {
    auto* host = new QWidget;
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // While busy the button is disabled as well, so the action cannot be pressed twice. Ring and
    // button need no updating in place, since the form is rebuilt on changed.
    if (busy) {
        auto* ring = new BusyIndicator(16);
        ring->setObjectName(name + QStringLiteral("_busy"));
        row->addWidget(ring);
    }
    QPushButton* b = obButton(key, name);
    b->setDefault(true);
    b->setEnabled(!busy);
    QObject::connect(b, &QPushButton::clicked, b, std::move(onPress));
    row->addWidget(b);
    return host;
}

// Two numbered marks joined by a line.
class StepHeader : public QWidget {
  public:
    explicit StepHeader(int step) : _step(step) {
        setObjectName(QStringLiteral("step_header"));
        // The circles reach down to 30 and the captions run from 34 to 54, so 56 holds both.
        setMinimumHeight(56);
    }

  protected:
    // _step counts from 0. At step 0 the first mark is lit with a 1 and the second is muted with a
    // 2; at step 1 the first is lit with a tick and the second lit with a 2, and the line between
    // them is coloured too.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int r = 14;
        // At a width of 400 the centres lie at x 100 and 300, and the line runs from 114 to 286,
        // from edge to edge of the circles.
        const QPointF first(width() * 0.25, r + 2), second(width() * 0.75, r + 2);
        p.setPen(QPen(_step >= 1 ? AppColors::primary() : AppColors::border(), 2));
        p.drawLine(first + QPointF(r, 0), second - QPointF(r, 0));
        const QString labels[] = {translate(QStringLiteral("onboarding.step_activity")),
                                  translate(QStringLiteral("onboarding.step_account"))};
        const QPointF centres[] = {first, second};
        for (int i = 0; i < 2; ++i) {
            const bool lit = i <= _step;
            p.setPen(Qt::NoPen);
            p.setBrush(lit ? AppColors::primary() : AppColors::surfaceMuted());
            p.drawEllipse(centres[i], r, r);
            p.setPen(lit ? AppColors::white() : AppColors::textSecondary());
            const QRectF mark(centres[i] - QPointF(r, r), QSizeF(2 * r, 2 * r));
            p.drawText(mark, Qt::AlignCenter,
                       i < _step ? QStringLiteral("✓") : QString::number(i + 1));
            // font() gives the widget's own font, so the bold set for the current step's caption
            // does not carry over to the other caption.
            QFont f = font();
            f.setBold(i == _step);
            p.setFont(f);
            p.setPen(AppColors::textPrimary());
            p.drawText(QRectF(centres[i].x() - 80, 2 * r + 6, 160, 20), Qt::AlignCenter, labels[i]);
        }
    }

  private:
    int _step;
};

}  // namespace

OnboardingFormView::OnboardingFormView(DeviceSize size, OnboardingWizard& wizard, QWidget* parent)
    : QWidget(parent), _size(size), _wizard(wizard) {
    setObjectName(QStringLiteral("onboarding_view"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The scroll area lasts as long as the view; rebuild replaces only what is inside it.
    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(_scroll);
    connect(&wizard, &OnboardingWizard::changed, this, &OnboardingFormView::rebuild);
    followLanguage(this, [this] { rebuild(); });
    rebuild();
}

void OnboardingFormView::rebuild() {
    const OnboardingState& s = _wizard.state();
    auto* outer = new QWidget;
    auto* centring = new QHBoxLayout(outer);
    centring->setContentsMargins(12, 24, 12, 24);
    auto* panel = new AppCard;
    panel->setObjectName(QStringLiteral("onboarding_panel"));
    panel->setMinimumWidth(_size == DeviceSize::mobile ? 0 : 320);
    panel->setMaximumWidth(980);
    centring->addStretch(1);
    // The 1:20:1 stretches give the panel nearly all the width until it reaches 980; beyond that
    // the two sides share what is left and keep it centred.
    centring->addWidget(panel, 20);
    centring->addStretch(1);
    QVBoxLayout* column = panel->contentLayout();
    column->setSpacing(16);
    column->addWidget(obLabel(translate(QStringLiteral("onboarding.welcome")),
                              QStringLiteral("onboarding_title"), 24, QFont::Bold));
    column->addWidget(new StepHeader(s.step));
    // Any step other than 0 shows the account step. Both builders read the wizard's state again
    // and return a new widget.
    column->addWidget(s.step == 0 ? profileStep() : accountStep());
    if (s.error) {
        QLabel* box = obLabel(*s.error, QStringLiteral("error_box"));
        // A label does not fill its background by default; without this the tinted Window colour
        // set below would not show.
        box->setAutoFillBackground(true);
        QPalette palette = box->palette();
        palette.setColor(QPalette::Window, AppColors::withOpacity(AppColors::danger(), 0.12));
        palette.setColor(QPalette::WindowText, AppColors::danger());
        box->setPalette(palette);
        box->setContentsMargins(12, 10, 12, 10);
        column->addWidget(box);
    }
    // The old content may be the sender of the signal that brought us here.
    if (QWidget* old = _scroll->takeWidget()) {
        // setWidget would delete the old content at once, so it is taken out first and left for
        // the event loop to delete, after the running signal handler has returned.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    _scroll->setWidget(outer);
}

QWidget* OnboardingFormView::profileStep() {
    const OnboardingState& s = _wizard.state();
    auto* step = new QWidget;
    step->setObjectName(QStringLiteral("profile_step"));
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Three cases: no company from the server gives the general question, a company with a name
    // puts that name in, and one whose name is unset or empty gets the your_company text. The
    // isEmpty test covers both of the last, so the name is read only when it is there.
    const QString title =
        !s.serverCompany ? translate(QStringLiteral("onboarding.which_activity"))
                         : translate(QStringLiteral("onboarding.which_activity_of"),
                                     {{QStringLiteral("company"),
                                       s.serverCompany->companyName().value_or(QString()).isEmpty()
                                           ? translate(QStringLiteral("onboarding.your_company"))
                                           : *s.serverCompany->companyName()}});
    column->addWidget(obLabel(title, QStringLiteral("profile_title"), 18, QFont::Bold));
    column->addWidget(obLabel(translate(QStringLiteral("onboarding.menus_hint")),
                              QStringLiteral("profile_hint")));
    auto* profiles =
        new BusinessProfilePicker(s.profile, [this](BusinessProfile p) { _wizard.setProfile(p); });
    profiles->setObjectName(QStringLiteral("profile_picker"));
    column->addWidget(profiles);
    // With the regime locked the user sees it as a line of text and has no picker to change it.
    // For IFU the activity is filled in, or left blank when it is not set.
    if (!s.regimeLocked) {
        auto* regimes = new TaxRegimePicker(
            s.regime, s.ifuActivity, [this](TaxRegime r) { _wizard.setRegime(r); },
            [this](IfuActivity a) { _wizard.setIfuActivity(a); });
        regimes->setObjectName(QStringLiteral("regime_picker"));
        column->addWidget(regimes);
    } else {
        const QString line =
            s.regime == TaxRegime::ifu
                ? translate(QStringLiteral("onboarding.regime_ifu"),
                            {{QStringLiteral("activity"),
                              s.ifuActivity ? kordavel::label(*s.ifuActivity) : QString()}})
                : translate(QStringLiteral("onboarding.regime_real"));
        column->addWidget(obLabel(line, QStringLiteral("regime_line"), 14, QFont::DemiBold));
    }
    auto* buttons = new QHBoxLayout;
    if (!s.serverCompany) {
        QPushButton* have = obButton(QStringLiteral("account.have_account"),
                                     QStringLiteral("have_account_button"), "text");
        have->setEnabled(!s.busy);
        connect(have, &QPushButton::clicked, this, [this] { _wizard.haveAccount(); });
        buttons->addWidget(have);
    }
    buttons->addStretch(1);
    // Both labels belong to one action, pressMain; only the wording depends on whether the server
    // gave a company.
    QPushButton* main = obButton(s.serverCompany ? QStringLiteral("onboarding.finish")
                                                 : QStringLiteral("onboarding.continue"),
                                 QStringLiteral("main_button"));
    main->setDefault(true);
    // The enabled state is fixed at build time, so an answer that completes the step takes effect
    // here with the next changed signal.
    main->setEnabled(s.answersComplete() && !s.busy);
    connect(main, &QPushButton::clicked, this, [this] { _wizard.pressMain(); });
    buttons->addWidget(main);
    column->addLayout(buttons);
    return step;
}

QWidget* OnboardingFormView::accountStep() {
    const OnboardingState& s = _wizard.state();
    auto* step = new QWidget;
    step->setObjectName(QStringLiteral("account_step"));
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Only one of the two panels is built, so object names used in both, such as
    // company_name_field, occur once in the form at a time.
    if (s.accountMode == AccountMode::standalone) {
        column->addWidget(obLabel(translate(QStringLiteral("onboarding.company_title")),
                                  QStringLiteral("account_title"), 18, QFont::Bold));
        column->addWidget(obLabel(translate(QStringLiteral("onboarding.offline_intro")),
                                  QStringLiteral("offline_intro")));
        column->addWidget(standalonePanel());
    } else {
        column->addWidget(obLabel(translate(QStringLiteral("onboarding.sign_in_title")),
                                  QStringLiteral("account_title"), 18, QFont::Bold));
        column->addWidget(signInPanel());
    }
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    QPushButton* back =
        obButton(QStringLiteral("onboarding.step_activity"), QStringLiteral("back_button"), "text");
    // The arrow is added after obButton has set the accessible name, so a screen reader gets the
    // name without it.
    back->setText(QStringLiteral("← ") + back->text());
    back->setEnabled(!s.busy);
    connect(back, &QPushButton::clicked, this, [this] { _wizard.back(); });
    column->addWidget(back, 0, Qt::AlignLeft);
    return step;
}

namespace {

// The missing flag comes from the caller; the field itself checks nothing. The parts take their
// object names from name: full_name_field gives full_name_field_label and, when missing,
// full_name_field_error.
QWidget* obField(const QString& labelKey, const QString& name, const QString& text, bool busy,
                 bool missing, std::function<void(const QString&)> onEdit) {
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(obLabel(translate(labelKey), name + QStringLiteral("_label"), 13));
    auto* edit = new QLineEdit(text);
    edit->setObjectName(name);
    edit->setAccessibleName(translate(labelKey));
    edit->setEnabled(!busy);
    // textEdited is sent for typing but not for text set by code, so filling the field on a
    // rebuild does not call the wizard back.
    QObject::connect(edit, &QLineEdit::textEdited, edit, std::move(onEdit));
    column->addWidget(edit);
    if (missing) {
        QLabel* error = obLabel(translate(QStringLiteral("common.required")),
                                name + QStringLiteral("_error"), 12);
        obTint(error, AppColors::danger());
        column->addWidget(error);
    }
    return host;
}

}  // namespace

QWidget* OnboardingFormView::standalonePanel() {
    const OnboardingState& s = _wizard.state();
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("standalone_panel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Side by side, the equal stretch of 1 gives each field half of the width; on mobile they are
    // stacked instead.
    auto* fields = new QBoxLayout(_size == DeviceSize::mobile ? QBoxLayout::TopToBottom
                                                              : QBoxLayout::LeftToRight);
    fields->setSpacing(12);
    // Each edit goes straight to the wizard and the field is filled from there, so a rebuild need
    // not save the text of the old field.
    fields->addWidget(obField(QStringLiteral("onboarding.your_name"),
                              QStringLiteral("full_name_field"), _wizard.fullName(), s.busy,
                              s.nameMissing, [this](const QString& t) { _wizard.setFullName(t); }),
                      1);
    fields->addWidget(
        obField(QStringLiteral("account.company_name"), QStringLiteral("company_name_field"),
                _wizard.companyName(), s.busy, s.companyNameMissing,
                [this](const QString& t) { _wizard.setCompanyName(t); }),
        1);
    column->addLayout(fields);
    auto* terms = new QCheckBox(translate(QStringLiteral("onboarding.accept_terms")));
    terms->setObjectName(QStringLiteral("terms_check"));
    terms->setAccessibleName(terms->text());
    // Ticked before the connection is made, so restoring the state does not report a toggle, which
    // could lead to another rebuild from within this one.
    terms->setChecked(s.termsAccepted);
    connect(terms, &QCheckBox::toggled, this, [this](bool on) { _wizard.setTermsAccepted(on); });
    column->addWidget(terms);
    column->addWidget(obPrimary(QStringLiteral("onboarding.start"), QStringLiteral("start_button"),
                                s.busy, [this] { _wizard.startStandalone(); }));
    return panel;
}

// The four forms are tested in a fixed order and the first match returns: a binding waiting for an
// answer, then a choice of company, then an account without a company, and last the plain sign-in.
// The binding question therefore shows even while companyChoices is filled.
QWidget* OnboardingFormView::signInPanel() {
    const OnboardingState& s = _wizard.state();
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("sign_in_panel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (s.pendingBinding) {
        column->addWidget(obLabel(translate(QStringLiteral("onboarding.local_data_title")),
                                  QStringLiteral("binding_title"), 16, QFont::Bold));
        column->addWidget(obLabel(translate(QStringLiteral("onboarding.local_data_warning"),
                                            {{QStringLiteral("company"),
                                              s.pendingBinding->companyName().value_or(translate(
                                                  QStringLiteral("onboarding.your_company")))}}),
                                  QStringLiteral("binding_warning")));
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        QPushButton* cancel =
            obButton(QStringLiteral("common.cancel"), QStringLiteral("bind_cancel"), "text");
        // Cancel is an answer as well: it sends false where the confirm button sends true, so the
        // wizard hears of either press.
        connect(cancel, &QPushButton::clicked, this, [this] { _wizard.confirmBinding(false); });
        row->addWidget(cancel);
        QPushButton* confirm =
            obButton(QStringLiteral("onboarding.bind_confirm"), QStringLiteral("bind_confirm"));
        connect(confirm, &QPushButton::clicked, this, [this] { _wizard.confirmBinding(true); });
        row->addWidget(confirm);
        column->addLayout(row);
        return panel;
    }
    if (!s.companyChoices.isEmpty()) {
        column->addWidget(obLabel(translate(QStringLiteral("onboarding.choose_company")),
                                  QStringLiteral("choose_company_text")));
        for (int i = 0; i < s.companyChoices.size(); ++i) {
            // The lambda below keeps the index and not this reference, which points into the state
            // and may not outlive the next change. The index fits the list these buttons were
            // built from, and a new list comes with a rebuild.
            const CompanyModel& company = s.companyChoices.at(i);
            auto* choice = new QPushButton(company.companyName().value_or(
                translate(QStringLiteral("onboarding.your_company"))));
            choice->setObjectName(QStringLiteral("company_choice_%1").arg(i));
            choice->setAccessibleName(choice->text());
            choice->setProperty("variant", "outlined");
            choice->setEnabled(!s.busy);
            connect(choice, &QPushButton::clicked, this, [this, i] { _wizard.chooseCompany(i); });
            column->addWidget(choice);
        }
        return panel;
    }
    if (s.noCompany) {
        column->addWidget(obLabel(translate(QStringLiteral("onboarding.no_company")),
                                  QStringLiteral("no_company_text")));
        // This field reads and writes the same wizard value as the company name in the standalone
        // panel.
        column->addWidget(obField(QStringLiteral("account.company_name"),
                                  QStringLiteral("company_name_field"), _wizard.companyName(),
                                  s.busy, s.companyNameMissing,
                                  [this](const QString& t) { _wizard.setCompanyName(t); }));
        column->addWidget(obPrimary(QStringLiteral("onboarding.create_company"),
                                    QStringLiteral("create_company_button"), s.busy,
                                    [this] { _wizard.createCompanyForAccount(); }));
        return panel;
    }
    column->addWidget(obLabel(translate(QStringLiteral("onboarding.sign_in_hint")),
                              QStringLiteral("sign_in_hint")));
    column->addWidget(obPrimary(QStringLiteral("onboarding.sign_in"),
                                QStringLiteral("sign_in_button"), s.busy,
                                [this] { _wizard.signIn(); }));
    QPushButton* without = obButton(QStringLiteral("onboarding.without_account"),
                                    QStringLiteral("without_account_button"), "text");
    // Disabled while busy like the sign-in button, so this choice cannot be pressed while a
    // sign-in is under way.
    without->setEnabled(!s.busy);
    connect(without, &QPushButton::clicked, this, [this] { _wizard.withoutAccount(); });
    column->addWidget(without, 0, Qt::AlignHCenter);
    return panel;
}

// The wizard is used by reference, also in the lambda that builds the views, so it must outlive
// this form; navigation is copied.
OnboardingForm::OnboardingForm(OnboardingWizard& wizard, PageNavigation navigation, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("onboarding_page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // One factory serves all three device sizes; the size is passed to the view, which adapts
    // itself. As the answers live in the wizard, a view built for another size starts from the
    // same state.
    const auto variant = [&wizard](DeviceSize size) -> QWidget* {
        return new OnboardingFormView(size, wizard);
    };
    column->addWidget(new ResponsiveLayoutBuilder(variant, variant, variant, this));
    QPointer<OnboardingForm> self(this);
    connect(&wizard, &OnboardingWizard::changed, this, [self, &wizard, navigation] {
        if (self && wizard.state().finished) navigation.goNamed(QStringLiteral("dashboard"));
    });
}

}  // namespace kordavel
