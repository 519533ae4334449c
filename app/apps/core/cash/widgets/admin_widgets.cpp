/*
 * Layout pieces for admin pages: a scope that tells its descendants which device size to lay out
 * for, a scrolling page body with one centred column, and a header with texts and actions. The
 * scope is found by walking up the parents, so what a widget reads from it depends on where it
 * stands in the tree at that moment.
 */
#include "apps/core/cash/widgets/admin_widgets.h"

#include "core/components/responsive/flow_layout.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kordavel {

DeviceSizeScope::DeviceSizeScope(DeviceSize size, QWidget* child, QWidget* parent)
    : QWidget(parent), _size(size) {
    setObjectName(QStringLiteral("deviceSizeScope"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (child) column->addWidget(child);
}

// The search starts at the widget itself and the nearest scope wins, so a nested scope overrides
// an outer one. Without a scope, or for null, the answer is desktop.
DeviceSize DeviceSizeScope::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* scope = qobject_cast<const DeviceSizeScope*>(w)) return scope->size();
    return DeviceSize::desktop;
}

PageBody::PageBody(int maximumWidth, QWidget* parent)
    : QScrollArea(parent), _maximumWidth(maximumWidth) {
    setObjectName(QStringLiteral("pageBody"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    _inner = new QWidget;
    auto* row = new QHBoxLayout(_inner);
    // The side stretches have factor 0 and the column 1, so the column takes the whole width up to
    // its maximum and only the excess goes to the sides. With a maximum of 760 in 968 free pixels,
    // each side gets 104.
    row->addStretch(0);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("pageBodyColumn"));
    column->setMaximumWidth(maximumWidth);
    row->addWidget(column, 1);
    row->addStretch(0);
    _column = new QVBoxLayout(column);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(12);
    _column->addStretch(1);
    setWidget(_inner);
    applyMargin();
}

// The constructor's stretch stays last and keeps short content at the top. With two children
// count() is 3, so a third goes in at index 2.
void PageBody::add(QWidget* child, int stretch) {
    // Before the closing stretch.
    _column->insertWidget(_column->count() - 1, child, stretch);
}

bool PageBody::event(QEvent* event) {
    // The constructor may run before the page stands under its scope, so the margin is worked out
    // again on a new parent and on show, which also covers a change higher up the tree.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) applyMargin();
    return QScrollArea::event(event);
}

void PageBody::applyMargin() {
    _margin = DeviceSizeScope::of(this) == DeviceSize::mobile ? 12 : 16;
    _inner->layout()->setContentsMargins(_margin, _margin, _margin, _margin);
}

// The texts are kept as functions, not strings, so refresh() can ask for them again in the new
// language. The action buttons become children of the group; an empty list adds no group to the
// flow.
AdminHeader::AdminHeader(TextSource title, TextSource subtitle, const QList<QWidget*>& actions,
                         QWidget* parent)
    : QWidget(parent), _titleText(title), _subtitleText(subtitle) {
    setObjectName(QStringLiteral("adminHeader"));
    auto* flow = new FlowLayout(this, 12, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setJustify(FlowLayout::Justify::spaceBetween);
    auto* texts = new QWidget;
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    _title = new ElidedLabel(title());
    _title->setObjectName(QStringLiteral("adminHeaderTitle"));
    _title->setMaxLines(2);
    AppFonts::apply(_title, 24, QFont::Bold);
    column->addWidget(_title);
    _subtitle = new ElidedLabel(subtitle());
    _subtitle->setObjectName(QStringLiteral("adminHeaderSubtitle"));
    _subtitle->setMaxLines(0);
    _subtitle->setColour([] { return AppColors::textSecondary(); });
    column->addWidget(_subtitle);
    texts->setMinimumWidth(200);
    flow->addWidget(texts);
    if (!actions.isEmpty()) {
        auto* group = new QWidget;
        auto* row = new QHBoxLayout(group);
        row->setContentsMargins(0, 0, 0, 0);
        for (QWidget* action : actions) row->addWidget(action);
        flow->addWidget(group);
    }
    // Comes after both labels exist, since refresh() writes to them.
    followLanguage(this, [this] { refresh(); });
}

void AdminHeader::refresh() {
    _title->setText(_titleText());
    _subtitle->setText(_subtitleText());
}

QString AdminHeader::title() const {
    return _title->text();
}

QString AdminHeader::subtitle() const {
    return _subtitle->text();
}

}  // namespace kordavel
