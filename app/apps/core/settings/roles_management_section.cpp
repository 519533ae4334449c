/*
 * Shows a company's members and, to its owner, the custom roles, with dialogs to change both. A
 * RecordHolder reads the two lists together, and its changed signal leads to rebuild, which
 * replaces the whole content widget instead of updating rows. A click opens a dialog, the answer
 * is copied out as the dialog closes, and run hands the resulting service call to the holder. A
 * change that succeeds triggers a new read; one that fails puts its message on the status line.
 * The handlers check busy() and isOwner() before opening a dialog, and run checks busy() again,
 * since time has passed.
 */
#include "apps/core/settings/roles_management_section.h"

#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/tinted_badge.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/design_system/design_system.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/errors/error_text.h"
#include "core/components/responsive/wide_content.h"
#include "core/components/screen/status_bar.h"
#include "core/components/theme/tone.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/helpers/theme/role_colors.h"
#include "core/services/auth/auth_service.h"
#include "core/services/localization/localization.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

QLabel* mutedLabel(const QString& text, QWidget* parent) {
    auto* label = new PlainLabel(text, parent);
    setTone(label, Tone::muted);
    return label;
}

// Column weights of the member table.
constexpr int kWeights[4] = {3, 2, 3, 2};

// The header and the member rows both get their layout here. Equal margins and spacing, together
// with the shared kWeights, keep the columns in line; a margin changed for one of them alone would
// shift it against the other.
QHBoxLayout* tableRow(QWidget* owner) {
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    return row;
}

}  // namespace

// A username or email that is present but empty is passed over like a missing one. The user id is
// the last resort and is returned as it is.
QString memberDisplayName(const MembershipModel& member) {
    if (member.username() && !member.username()->isEmpty()) return *member.username();
    if (member.email() && !member.email()->isEmpty()) return *member.email();
    return member.userId();
}

// Takes the first letter of the first and of the last word and skips those between: "north east
// depot" gives "ND", "depot" gives "D", and a blank name gives "?".
QString memberInitials(const QString& name) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty()) return QStringLiteral("?");
    QString initials = words.first().left(1);
    if (words.size() >= 2 && !words.last().isEmpty()) initials += words.last().left(1);
    return initials.toUpper();
}

// Picks the icon and colour by looking for word stems in the lower-cased label. The first match
// wins, so the order of the tests is the priority: "Directeur des ventes" is styled as a director,
// not as sales, and "Admin stock" as an admin. A stem covers several forms, as "caiss" does for
// "Caisse" and "Caissier". A name with none of the stems, such as "Manager", gets the neutral last
// style. The two flags decide without the label, which may be in any language.
RolePillStyle rolePillStyle(const QString& label, bool owner, bool noRole) {
    const QString text = label.toLower();
    // Decoded as UTF-8 because one of the words has an accented letter. The words must be written
    // in lower case, as the label has been lowered.
    const auto has = [&text](const char* word) { return text.contains(QString::fromUtf8(word)); };
    if (owner || has("propriétaire") || has("admin"))
        return {QStringLiteral("◆"), AppColors::danger()};
    if (has("directeur")) return {QStringLiteral("★"), AppColors::info()};
    if (has("stock")) return {QStringLiteral("▦"), AppColors::success()};
    if (has("achat")) return {QStringLiteral("◍"), AppColors::warning()};
    if (has("vente")) return {QStringLiteral("◍"), AppColors::info()};
    if (has("caiss")) return {QStringLiteral("⌧"), cashierRoleColour()};
    if (has("comptab")) return {QStringLiteral("●"), AppColors::primary()};
    if (noRole || has("aucun")) return {QStringLiteral("⊖"), AppColors::textSecondary()};
    return {QStringLiteral("◈"), AppColors::textSecondary()};
}

namespace {

// Both at once; the first failure is the read's.
QCoro::Task<RolesData> loadRoles(AuthService* auth, qint64 company) {
    // Both tasks are made before the first co_await, which lets the two requests overlap; awaiting
    // the members before asking for the roles would run them one after the other.
    auto members = capture(auth->fetchMemberships(company));
    auto roles = capture(auth->fetchRoles(company));
    Outcome<QList<MembershipModel>> m = co_await std::move(members);
    Outcome<QList<RoleModel>> r = co_await std::move(roles);
    // Checked only after both have ended, so neither request is still pending when this throws. If
    // both failed, the members' failure is the one passed on.
    if (!m.ok()) std::rethrow_exception(m.failure());
    if (!r.ok()) std::rethrow_exception(r.failure());
    co_return RolesData{std::move(m.value()), std::move(r.value())};
}

}  // namespace

// The order counts: the status bar is bound to the holder, so the holder comes first, and changed
// is connected before load() so that no notice of the first read is missed. The rebuild() in
// between puts up the empty content shown until there is a value.
RolesManagementSection::RolesManagementSection(ScreenServices& services, qint64 companyId,
                                               int reloadToken, QWidget* parent)
    : QWidget(parent), _services(services), _companyId(companyId), _reloadToken(reloadToken) {
    setObjectName(QStringLiteral("roles_section"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _holder = new RecordHolder<RolesData>(fetchFor(companyId),
                                          QStringLiteral("Loading the members and roles"), this);
    // "roles_status", "roles_busy", and "roles_error" with "roles_retry": a failed read, or the
    // failure of a change.
    _status = StatusBar::boundTo(*_holder, QStringLiteral("roles"), this);
    _column->addWidget(_status);
    connect(_holder, &LoadingHolder::changed, this, &RolesManagementSection::rebuild);
    rebuild();
    _holder->load();
}

// The closure holds the service and the company id, not the section, so a read under way does not
// reach back into it. As the id is fixed inside, another company needs a new closure.
RecordHolder<RolesData>::Fetch RolesManagementSection::fetchFor(qint64 companyId) {
    AuthService* auth = &_services.auth;
    return [auth, companyId] { return loadRoles(auth, companyId); };
}

// The token is only compared, so any different value asks for a new read. After company 7 with
// token 1, the pair (7, 1) does nothing, while (7, 2) sets the fetch again for the same company.
void RolesManagementSection::setParameters(qint64 companyId, int reloadToken) {
    if (companyId == _companyId && reloadToken == _reloadToken) return;
    _companyId = companyId;
    _reloadToken = reloadToken;
    _holder->setFetch(fetchFor(companyId));
}

bool RolesManagementSection::loading() const {
    return _holder->loadState().loading;
}

bool RolesManagementSection::busy() const {
    return _holder->busy();
}

// Takes off the read still under way: with generation 3 the answer is 2 while loading and 3 once
// that read has ended.
int RolesManagementSection::loads() const {
    return _holder->generation() - (loading() ? 1 : 0);
}

// Answers from the text of the status line itself, so the failure of a change, put there by run,
// is reported just as a failed read is.
std::optional<QString> RolesManagementSection::error() const {
    if (_status->text().isEmpty()) return std::nullopt;
    return _status->text();
}

// Returns a reference, so an empty static list stands in until there is a value. The reference
// leads into the holder's value: copy whatever must outlast the next read, as the click handlers
// do with their member or role.
const QList<MembershipModel>& RolesManagementSection::memberships() const {
    static const QList<MembershipModel> none;
    return _holder->hasValue() ? _holder->value()->memberships : none;
}

const QList<RoleModel>& RolesManagementSection::roles() const {
    static const QList<RoleModel> none;
    return _holder->hasValue() ? _holder->value()->roles : none;
}

// Looks the signed-in user up among the loaded members. It is therefore false before the first
// answer, with nobody signed in, and for a user who is not in the list, and in those cases no
// editing is offered.
bool RolesManagementSection::isOwner() const {
    const std::optional<QString> me = _services.auth.currentUserId();
    if (!me) return false;
    for (const MembershipModel& member : memberships())
        if (member.userId() == *me) return member.isOwner();
    return false;
}

// Performs one change at a time: an action that comes while the holder is busy is dropped, not
// queued. The lists are never patched by hand; a success reads them again, and a failure leaves
// them as they were. The context names the attempted action in the error text.
void RolesManagementSection::run(std::function<QCoro::Task<void>()> action, QString context) {
    if (busy()) return;
    _holder->perform<void>(std::move(action), [this, context](Outcome<void>&& done) {
        if (done.ok()) {
            _holder->load();
            return;
        }
        // Until the next change of the holder: the next change or read.
        _status->setMessage(errorText(done.failure(), context));
    });
}

std::optional<RoleModel> RolesManagementSection::roleOf(const MembershipModel& member) const {
    // Needed before the loop, since both ids are optionals and two empty ones compare equal: a
    // member without a role would otherwise match a role without an id.
    if (!member.roleId()) return std::nullopt;
    for (const RoleModel& role : roles())
        if (role.id() == member.roleId()) return role;
    // The member's role is not among the loaded ones; callers treat this like having no role.
    return std::nullopt;
}

void RolesManagementSection::changeEvent(QEvent* event) {
    // The texts are fetched while the widgets are built, so a new language means building them
    // again.
    if (event->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(event);
}

// Builds everything anew from the holder's present state. The enabled state of the buttons is also
// read only here, so it stays as it is until the next rebuild.
void RolesManagementSection::rebuild() {
    // A rebuild can be set off from a click on a button inside the old content, so that is deleted
    // later, not under the running handler. Hiding it at once keeps old and new from showing
    // together until then.
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    auto* content = new QWidget(this);
    _content = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _column->addWidget(content);
    // Nothing to show before the first answer: the status line says it is loading.
    if (!_holder->hasValue()) {
        // This early way out has to show the content and emit stateChanged just like the normal
        // end, or listeners would miss the state without a value.
        content->show();
        emit stateChanged();
        return;
    }
    // Worked out once for the whole table: each call searches the member list.
    const bool owner = isOwner();

    auto* heading = new PlainLabel(translate(QStringLiteral("roles.users")), content);
    AppFonts::apply(heading, 16, QFont::Bold);
    column->addWidget(heading);
    auto* card = new AppCard(nullptr, QMargins(0, 4, 0, 4), std::nullopt);
    card->setObjectName(QStringLiteral("members_card"));
    auto* header = new QWidget(card);
    auto* headerRow = tableRow(header);
    const QStringList headings = {QStringLiteral("roles.user"), QStringLiteral("roles.role"),
                                  QStringLiteral("roles.permissions"),
                                  QStringLiteral("roles.action")};
    // Each heading takes the weight of the same index, and memberRow uses these indexes for its
    // cells. A fifth column needs a fifth entry in kWeights, or this reads past the end of the
    // array.
    for (int i = 0; i < headings.size(); ++i) {
        QLabel* label = mutedLabel(translate(headings.at(i)), header);
        AppFonts::apply(label, 12, QFont::Bold);
        headerRow->addWidget(label, kWeights[i]);
    }
    card->contentLayout()->addWidget(header);
    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    card->contentLayout()->addWidget(divider);
    for (const MembershipModel& member : memberships())
        card->contentLayout()->addWidget(memberRow(member, owner));
    // Four columns need room: narrower windows scroll the table sideways.
    auto* wide = new WideContent(640, card, content);
    // The whole table and the sideways bar, without a second, vertical scroll.
    wide->setMinimumHeight(card->sizeHint().height() +
                           wide->horizontalScrollBar()->sizeHint().height());
    column->addWidget(wide);

    // The custom roles and the button for a new one are for the owner; the others see the member
    // table alone.
    if (owner) {
        auto* line = new QHBoxLayout;
        auto* custom = new PlainLabel(translate(QStringLiteral("roles.custom")), content);
        AppFonts::apply(custom, 16, QFont::Bold);
        line->addWidget(custom, 1);
        auto* add =
            new QPushButton(QStringLiteral("+ ") + translate(QStringLiteral("roles.new")), content);
        add->setObjectName(QStringLiteral("new_role_button"));
        add->setAccessibleName(translate(QStringLiteral("roles.new")));
        add->setProperty("variant", QStringLiteral("text"));
        add->setEnabled(!busy());
        connect(add, &QPushButton::clicked, this, [this] { openRoleEditor(std::nullopt); });
        line->addWidget(add);
        column->addLayout(line);
        if (roles().isEmpty()) {
            auto* none = mutedLabel(translate(QStringLiteral("roles.none_yet")), content);
            none->setObjectName(QStringLiteral("roles_none_yet"));
            none->setWordWrap(true);
            column->addWidget(none);
        }
        for (const RoleModel& role : roles()) column->addWidget(roleTile(role));
    }
    // Shown once whole: its rows then show with it.
    content->show();
    emit stateChanged();
}

// Builds one line of the table with four cells in the order of the headings, each given its weight
// from kWeights. The widget is made without a parent and gets one when rebuild adds it to the
// card's layout. The object names carry the membership's id, so that single cells can be found:
// member 12 has "member_12_role" and "member_12_permissions".
QWidget* RolesManagementSection::memberRow(const MembershipModel& member, bool owner) {
    auto* rowWidget = new QWidget;
    rowWidget->setObjectName(QStringLiteral("member_%1").arg(member.id()));
    rowWidget->setProperty("variant", QStringLiteral("row"));
    rowWidget->setAttribute(Qt::WA_StyledBackground);
    auto* row = tableRow(rowWidget);
    const QString name = memberDisplayName(member);

    auto* who = new QHBoxLayout;
    auto* avatar = new TintedBadge({.fill = [] { return AppColors::primaryLight(); },
                                    .opacity = 1.0,
                                    .radius = 16,
                                    .ink = [] { return AppColors::primary(); }},
                                   {32, 32}, rowWidget);
    avatar->setText(memberInitials(name));
    avatar->setObjectName(QStringLiteral("member_%1_initials").arg(member.id()));
    who->addWidget(avatar);
    auto* names = new QVBoxLayout;
    auto* nameLabel = new ElidedLabel(name, rowWidget);
    AppFonts::apply(nameLabel, 14, QFont::Bold);
    names->addWidget(nameLabel);
    if (member.email() && !member.email()->isEmpty()) {
        auto* mail = new ElidedLabel(*member.email(), rowWidget);
        mail->setColour([] { return AppColors::textSecondary(); });
        AppFonts::apply(mail, 12);
        names->addWidget(mail);
    }
    who->addLayout(names, 1);
    row->addLayout(who, kWeights[0]);

    const std::optional<RoleModel> role = roleOf(member);
    const bool isOwnerLine = member.isOwner();
    // The owner's line counts as owner whatever role it may also carry. For the others, a role id
    // that is not in the loaded list shows as no role, the same as a missing id.
    const bool noRole = !isOwnerLine && !role;
    const QString label = isOwnerLine ? translate(QStringLiteral("roles.owner"))
                          : role      ? role->name()
                                      : translate(QStringLiteral("roles.no_role"));
    const RolePillStyle style = rolePillStyle(label, isOwnerLine, noRole);
    // The pill is the role's colour at a tenth of its strength, with the text in the full colour.
    // The fill has to be written with HexArgb: the plain name() leaves out the alpha, and the text
    // would vanish into a solid background of its own colour.
    QColor fill = style.colour;
    fill.setAlphaF(0.10);
    auto* pill = new PlainLabel(style.icon + QStringLiteral(" ") + label, rowWidget);
    pill->setObjectName(QStringLiteral("member_%1_role").arg(member.id()));
    pill->setProperty("pillColour", style.colour);
    pill->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px; "
                                       "padding: 2px 8px; font-weight: 600;")
                            .arg(fill.name(QColor::HexArgb), style.colour.name()));
    // Maximum keeps the pill no wider than its text, and the stretch after it takes the rest of
    // the cell.
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* pillBox = new QHBoxLayout;
    pillBox->addWidget(pill);
    pillBox->addStretch(1);
    row->addLayout(pillBox, kWeights[1]);

    // The owner gets a single line for full access, a member with a role gets that role's
    // permissions, and a member without one gets nothing, which shows as a dash.
    QStringList items;
    if (isOwnerLine)
        items << translate(QStringLiteral("roles.full_access"));
    else if (role)
        for (const QString& key : role->permissions()) items << PermissionCatalog::labelFor(key);
    auto* bullets = new QVBoxLayout;
    bullets->setSpacing(2);
    auto* bulletBox = new QWidget(rowWidget);
    bulletBox->setObjectName(QStringLiteral("member_%1_permissions").arg(member.id()));
    bulletBox->setLayout(bullets);
    if (items.isEmpty()) {
        bullets->addWidget(mutedLabel(QStringLiteral("—"), bulletBox));
    } else {
        // Shows three permissions at most and counts the rest: five give three lines and "+2",
        // exactly three give no count. The type of std::min is spelled out because size() is a
        // qsizetype and 3 an int, which it would not accept together.
        for (int i = 0; i < std::min<qsizetype>(3, items.size()); ++i) {
            auto* item = new PlainLabel(QStringLiteral("✓ ") + items.at(i), bulletBox);
            AppFonts::apply(item, 12);
            bullets->addWidget(item);
        }
        if (items.size() > 3)
            bullets->addWidget(
                mutedLabel(QStringLiteral("+") + QString::number(items.size() - 3), bulletBox));
    }
    row->addWidget(bulletBox, kWeights[2]);

    auto* actions = new QHBoxLayout;
    // The owner's own line gets no buttons, so the owner can be neither given another role nor
    // removed from here.
    if (owner && !isOwnerLine) {
        auto* edit = new QPushButton(translate(QStringLiteral("common.edit")), rowWidget);
        edit->setObjectName(QStringLiteral("member_%1_edit").arg(member.id()));
        edit->setProperty("variant", QStringLiteral("text"));
        edit->setEnabled(!busy());
        // The member is captured by value: the reference passed in leads into the holder's list,
        // which a new read replaces.
        connect(edit, &QPushButton::clicked, this,
                [this, member] { openMemberRoleEditor(member); });
        auto* remove = new QPushButton(translate(QStringLiteral("common.delete")), rowWidget);
        remove->setObjectName(QStringLiteral("member_%1_delete").arg(member.id()));
        remove->setProperty("variant", QStringLiteral("text"));
        setTone(remove, Tone::danger);
        remove->setEnabled(!busy());
        connect(remove, &QPushButton::clicked, this, [this, member] { confirmAndRemove(member); });
        actions->addWidget(edit);
        actions->addWidget(remove);
    }
    actions->addStretch(1);
    row->addLayout(actions, kWeights[3]);
    return rowWidget;
}

QWidget* RolesManagementSection::roleTile(const RoleModel& role) {
    // A role without an id becomes 0, but only in the object names; the click handlers carry the
    // role itself.
    const qint64 id = role.id().value_or(0);
    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("role_%1").arg(id));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    auto* name = new PlainLabel(role.name(), tile);
    AppFonts::apply(name, 14, QFont::DemiBold);
    texts->addWidget(name);
    texts->addWidget(mutedLabel(
        translate(QStringLiteral("roles.permission_count"),
                  {{QStringLiteral("count"), QString::number(role.permissions().size())}}),
        tile));
    row->addLayout(texts, 1);
    auto* edit = new QToolButton(tile);
    edit->setObjectName(QStringLiteral("role_%1_edit").arg(id));
    // The button shows a mere symbol, so the accessible name and the tooltip have to say what it
    // does. The same goes for the delete button below.
    edit->setText(QStringLiteral("✎"));
    edit->setAccessibleName(translate(QStringLiteral("roles.edit")));
    edit->setToolTip(edit->accessibleName());
    edit->setEnabled(!busy());
    connect(edit, &QToolButton::clicked, this, [this, role] { openRoleEditor(role); });
    auto* remove = new QToolButton(tile);
    remove->setObjectName(QStringLiteral("role_%1_delete").arg(id));
    remove->setText(QStringLiteral("✕"));
    remove->setAccessibleName(translate(QStringLiteral("common.delete")));
    remove->setToolTip(remove->accessibleName());
    remove->setEnabled(!busy());
    connect(remove, &QToolButton::clicked, this, [this, role] { confirmAndDeleteRole(role); });
    row->addWidget(edit);
    row->addWidget(remove);
    return tile;
}

namespace {

// Builds a dialog with a cancel and an accepting button but does not open it: the caller adds the
// content and opens it. The buttons are named after the dialog, as in "role_editor_yes". The
// dialog deletes itself on closing, so a caller must take what it needs from the fields while
// finished is being handled. yesKey is a translation key, not the text itself.
AppDialog* yesNoDialog(QWidget* parent, const QString& name, TextSource title, QString yesKey,
                       bool destructive) {
    auto* dialog = new AppDialog(parent, std::move(title));
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->addButton({.objectName = name + QStringLiteral("_cancel"),
                       .label = trText(QStringLiteral("common.cancel")),
                       .isCancel = true});
    dialog->addButton(
        {.objectName = name + QStringLiteral("_yes"),
         .label = trText(std::move(yesKey)),
         .kind = DialogButton::Kind::filled,
         .colour = destructive ? ColourRole([] { return AppColors::danger(); }) : ColourRole(),
         .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
         .isDefault = true});
    return dialog;
}

}  // namespace

// Lets the owner pick a role for a member, then assigns it through run. The member comes by value
// because the dialog can stay open across a new read of the lists. The conditions are tested here
// too, since the button shows only the state of the last rebuild.
void RolesManagementSection::openMemberRoleEditor(MembershipModel member) {
    if (busy() || !isOwner()) return;
    auto* dialog =
        yesNoDialog(this, QStringLiteral("member_role_dialog"),
                    plainText(memberDisplayName(member)), QStringLiteral("common.save"), false);
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->addWidget(new PlainLabel(translate(QStringLiteral("roles.role")), body));
    auto* choice = new QComboBox(body);
    choice->setObjectName(QStringLiteral("member_role_choice"));
    choice->setAccessibleName(translate(QStringLiteral("roles.role")));
    // The first entry carries an invalid QVariant, which is how "no role" is told from the role
    // ids behind the other entries.
    choice->addItem(translate(QStringLiteral("roles.no_role_assigned")), QVariant());
    for (const RoleModel& role : roles())
        choice->addItem(role.name(), QVariant::fromValue(role.id().value_or(0)));
    // findData gives -1 for a role that is no longer in the list; the max below turns that into 0,
    // so "no role" is selected and the box is never left without a choice.
    const int start = member.roleId() ? choice->findData(QVariant::fromValue(*member.roleId())) : 0;
    choice->setCurrentIndex(std::max(0, start));
    column->addWidget(choice);
    dialog->setContent(body);
    // Read while the dialog closes: its fields go with it.
    auto chosen = std::make_shared<std::optional<std::optional<qint64>>>();
    // The two optionals tell three outcomes apart: an empty outer one means the dialog was not
    // accepted, a set outer one with an empty inner one means "no role", and both set give the
    // role's id.
    connect(dialog, &QDialog::finished, dialog, [chosen, choice](int result) {
        if (result != QDialog::Accepted) return;
        // Both branches below yield an optional<qint64>, so the outer one is set even for "no
        // role". Assigning a bare nullopt would empty the outer one, and the choice would pass for
        // a cancel.
        const QVariant data = choice->currentData();
        *chosen = data.isValid() ? std::optional<qint64>(data.toLongLong()) : std::nullopt;
    });
    startDetached(
        this,
        [dialog, chosen]() -> QCoro::Task<std::optional<std::optional<qint64>>> {
            dialog->open();
            co_await closed(dialog);
            co_return *chosen;
        },
        QStringLiteral("The member's role"),
        [this, member](Outcome<std::optional<std::optional<qint64>>>&& chosen) {
            // A failure or a cancelled dialog ends here, with nothing changed.
            if (!chosen.ok() || !chosen.value()) return;
            AuthService* auth = &_services.auth;
            const qint64 company = _companyId;
            const std::optional<qint64> roleId = *chosen.value();
            // The action captures plain values and the service, not the section; an empty roleId
            // is passed on as it is when "no role" was chosen.
            run([auth, company, id = member.id(),
                 roleId]() { return auth->assignMembershipRole(company, id, roleId); },
                QStringLiteral("Assigning a role"));
        });
}

// Asks first, then removes the member through run. The dialog has no fields, so its result code is
// the whole answer and nothing needs to be copied out while it closes.
void RolesManagementSection::confirmAndRemove(MembershipModel member) {
    if (busy() || !isOwner()) return;
    auto* dialog = yesNoDialog(this, QStringLiteral("remove_member_dialog"),
                               trText(QStringLiteral("roles.remove_title")),
                               QStringLiteral("common.delete"), true);
    auto* body = new PlainLabel(translate(QStringLiteral("roles.remove_body"),
                                          {{QStringLiteral("name"), memberDisplayName(member)}}),
                                dialog);
    body->setWordWrap(true);
    dialog->setContent(body);
    startDetached(
        this,
        [dialog]() -> QCoro::Task<int> {
            dialog->open();
            co_return co_await closed(dialog);
        },
        QStringLiteral("Removing a member"),
        [this, member](Outcome<int>&& result) {
            // Anything other than Accepted counts as a no, however the dialog was closed.
            if (!result.ok() || result.value() != QDialog::Accepted) return;
            AuthService* auth = &_services.auth;
            const qint64 company = _companyId;
            run([auth, company, id = member.id()]() { return auth->removeMember(company, id); },
                QStringLiteral("Removing a member"));
        });
}

void RolesManagementSection::confirmAndDeleteRole(RoleModel role) {
    // The test of the id is also what allows *role.id() to be read after the dialog without
    // looking again.
    if (busy() || !isOwner() || !role.id()) return;
    // A deleted role cannot be brought back: ask first.
    auto* dialog = yesNoDialog(this, QStringLiteral("delete_role_dialog"),
                               trText(QStringLiteral("roles.delete_title")),
                               QStringLiteral("common.delete"), true);
    auto* body = new PlainLabel(
        translate(QStringLiteral("roles.delete_body"), {{QStringLiteral("name"), role.name()}}),
        dialog);
    body->setWordWrap(true);
    dialog->setContent(body);
    startDetached(
        this,
        [dialog]() -> QCoro::Task<int> {
            dialog->open();
            co_return co_await closed(dialog);
        },
        QStringLiteral("Deleting a role"),
        [this, role](Outcome<int>&& result) {
            if (!result.ok() || result.value() != QDialog::Accepted) return;
            AuthService* auth = &_services.auth;
            const qint64 company = _companyId;
            run([auth, company, id = *role.id()]() { return auth->deleteRole(company, id); },
                QStringLiteral("Deleting a role"));
        });
}

// Serves both for a new role and for an existing one: without a role the fields start empty and
// the end is createRole, with one they start from its name and permissions and the end is
// updateRole.
void RolesManagementSection::openRoleEditor(std::optional<RoleModel> existing) {
    if (busy() || !isOwner()) return;
    auto* dialog =
        yesNoDialog(this, QStringLiteral("role_editor"),
                    trText(existing ? QStringLiteral("roles.edit") : QStringLiteral("roles.new")),
                    QStringLiteral("common.save"), false);
    // The list grows with the permission catalogue, so it scrolls inside the dialog and does not
    // stretch it.
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumSize(360, 420);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    auto* nameLabel = new PlainLabel(translate(QStringLiteral("roles.name")), body);
    column->addWidget(nameLabel);
    auto* name = new QLineEdit(existing ? existing->name() : QString(), body);
    name->setObjectName(QStringLiteral("role_name"));
    name->setAccessibleName(nameLabel->text());
    column->addWidget(name);
    // Ticked keys in the order they were ticked.
    auto ticked = std::make_shared<QStringList>(existing ? existing->permissions() : QStringList());
    // The ticked list starts from the role's stored permissions, while boxes are made only for
    // keys in the catalogue. A stored key that the catalogue lacks has no box to untick it, so it
    // stays in the list and is saved again.
    for (const auto& [category, permissions] : PermissionCatalog::byCategory()) {
        auto* heading = new PlainLabel(PermissionCatalog::categoryLabel(category), body);
        AppFonts::apply(heading, 14, QFont::Bold);
        column->addWidget(heading);
        for (const Permission& permission : permissions) {
            auto* box = new QCheckBox(permission.label(), body);
            box->setObjectName(QStringLiteral("permission_") + permission.key());
            box->setChecked(ticked->contains(permission.key()));
            // Connected after setChecked, so setting the initial tick does not run the handler.
            // Ticking adds at the end: with stored keys a and b, unticking a and ticking it again
            // leaves b, a.
            connect(box, &QCheckBox::toggled, box, [ticked, key = permission.key()](bool on) {
                if (on && !ticked->contains(key)) ticked->append(key);
                if (!on) ticked->removeAll(key);
            });
            column->addWidget(box);
        }
    }
    scroll->setWidget(body);
    dialog->setContent(scroll);
    auto named = std::make_shared<std::optional<QString>>();
    // The name has to be read here, while its field still exists. The ticks need no such copy, as
    // the boxes write straight into the shared list. An untouched optional means the dialog was
    // not accepted.
    connect(dialog, &QDialog::finished, dialog, [named, name](int result) {
        if (result == QDialog::Accepted) *named = name->text().trimmed();
    });
    startDetached(
        this,
        [dialog, name, named]() -> QCoro::Task<std::optional<QString>> {
            dialog->open();
            name->setFocus();
            co_await closed(dialog);
            co_return *named;
        },
        QStringLiteral("The role editor"),
        [this, existing, ticked](Outcome<std::optional<QString>>&& named) {
            // A name of blanks only has been trimmed to nothing and is treated like a cancel: no
            // role is created or updated.
            if (!named.ok() || !named.value() || named.value()->isEmpty()) return;
            // An existing role keeps its id, which ties the update to it; a new one is sent
            // without an id. The rest is made afresh from the dialog, with the ticked keys
            // replacing the former permissions as a whole.
            RoleModel role({.id = existing ? existing->id() : std::nullopt,
                            .companyId = _companyId,
                            .name = *named.value(),
                            .permissions = *ticked});
            AuthService* auth = &_services.auth;
            const bool create = !existing;
            // The role and the create flag are captured by value, because the dialog and its
            // fields are done with by the time the call runs.
            run(
                [auth, role, create]() -> QCoro::Task<void> {
                    if (create)
                        co_await auth->createRole(role);
                    else
                        co_await auth->updateRole(role);
                },
                create ? QStringLiteral("Creating a role") : QStringLiteral("Updating a role"));
        });
}

}  // namespace kordavel
