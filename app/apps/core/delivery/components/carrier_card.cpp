/*
 * Draws the pieces of a carrier's panel: a painted row of steps, a framed card that takes in other
 * widgets, and a strip with a tracking address. Texts come from sources or keys that are asked
 * again when the language changes, so no widget keeps a translated string as its own state. The
 * card and the strip are assembled from child widgets and layouts in their constructors, while the
 * row of steps paints itself from its labels, its current index and its failed flag.
 */
#include "apps/core/delivery/components/carrier_card.h"

#include "apps/core/delivery/components/kept_looks.h"
#include "core/components/basics/plain_label.h"
#include "core/components/seams/clipboard.h"
#include "core/components/seams/url_opener.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/localization/localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

// The index is not checked against the labels: with -1 every step is drawn as an empty ring, and
// an index past the end gives an empty accessible name because value() tolerates it.
CarrierProgress::CarrierProgress(QList<TextSource> labels, int current, bool failed,
                                 QWidget* parent)
    : QWidget(parent), _labels(std::move(labels)), _current(current), _failed(failed) {
    setObjectName(QStringLiteral("carrier_progress"));
    setMinimumHeight(52);
    // A repaint is enough for a new language, since paintEvent() asks the sources for their texts
    // each time.
    followLanguage(this, [this] { update(); });
    setAccessibleName(this->labels().value(_current));
}

QStringList CarrierProgress::labels() const {
    QStringList texts;
    // A source that is not set still adds an empty string, so a text keeps the same index as its
    // step.
    for (const TextSource& label : _labels) texts << (label ? label() : QString());
    return texts;
}

QSize CarrierProgress::sizeHint() const {
    return {360, 56};
}

QSize CarrierProgress::minimumSizeHint() const {
    return {160, 52};
}

// Splits the width into equal slots, one per step, then draws the connecting lines, and after them
// each circle with its label. No labels means nothing to draw, and leaving early also avoids
// dividing by zero.
void CarrierProgress::paintEvent(QPaintEvent*) {
    const int count = int(_labels.size());
    if (count == 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double slot = double(width()) / count;
    constexpr double radius = 10;
    const double y = radius + 4;
    // In a right-to-left layout the slots are mirrored. With a width of 360 and 4 steps a slot is
    // 90 wide, so step 0 is centred at x = 45, or at 315 when mirrored.
    auto centreOf = [&](int i) {
        const int at = rtl ? count - 1 - i : i;
        return QPointF(slot * at + slot / 2, y);
    };
    // Line i leads into step i and takes the colour of that step. It stops one radius short of
    // both centres: with slots of 90 the first runs from 55 to 125, or from 305 to 235 right to
    // left, which is why the offset changes sign.
    for (int i = 1; i < count; ++i) {
        painter.setPen(QPen(i <= _current ? AppColors::primary() : AppColors::border(), 2));
        painter.drawLine(centreOf(i - 1) + QPointF(rtl ? -radius : radius, 0),
                         centreOf(i) - QPointF(rtl ? -radius : radius, 0));
    }
    const QStringList texts = labels();
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    for (int i = 0; i < count; ++i) {
        const QPointF c = centreOf(i);
        const bool done = i <= _current;
        // Failure marks the current step alone; the steps before it keep their check and the
        // primary colour.
        const bool crossed = i == _current && _failed;
        const QColor colour = crossed ? AppColors::danger() : AppColors::primary();
        if (done) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(c, radius, radius);
            painter.setPen(QPen(AppColors::white(), 2, Qt::SolidLine, Qt::RoundCap));
            if (crossed) {
                painter.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
                painter.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
            } else {
                QPainterPath tick;
                tick.moveTo(c + QPointF(-4.5, 0));
                tick.lineTo(c + QPointF(-1.5, 3.5));
                tick.lineTo(c + QPointF(4.5, -3.5));
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(tick);
            }
        } else {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(AppColors::border(), 2));
            // The pen is 2 wide and centred on the outline, so a ring drawn at radius 9 ends at
            // 10, the same outer size as a filled circle.
            painter.drawEllipse(c, radius - 1, radius - 1);
        }
        QFont f = small;
        f.setBold(i == _current);
        painter.setFont(f);
        painter.setPen(done ? colour : AppColors::textMuted());
        // The label gets the full slot width and whatever height is left under the circle. At the
        // hinted height of 56 the box starts at 14 + 10 + 4 = 28 and is 28 high; longer texts wrap
        // inside it.
        const QRectF box(c.x() - slot / 2, y + radius + 4, slot, height() - y - radius - 4);
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, texts.value(i));
    }
}

// The header is one row in which the title takes the spare width, and the body is a nested layout
// below it, so widgets added later always land under the header.
CarrierCard::CarrierCard(AppIcon icon, TextSource title, QToolButton* trailing, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("carrier_card"));
    setFrameShape(QFrame::StyledPanel);
    // The selector names this object, so the border and the rounded corners are not inherited by
    // the widgets placed inside the card. It depends on the object name set above.
    setStyleSheet(
        QStringLiteral("#carrier_card { border: 1px solid palette(mid); border-radius: 12px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(new IconView(
        icon, 22, [] { return AppColors::primary(); }, this));
    auto* titleLabel = new ElidedLabel(title ? title() : QString(), this);
    titleLabel->setObjectName(QStringLiteral("carrier_card_title"));
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    head->addWidget(titleLabel, 1);
    // The button is optional; when given, it becomes a child of the card and is destroyed with it.
    if (trailing) {
        trailing->setParent(this);
        head->addWidget(trailing);
    }
    column->addLayout(head);
    _body = new QVBoxLayout;
    _body->setSpacing(8);
    column->addLayout(_body);
    followLanguage(this, [titleLabel, title] {
        if (title) titleLabel->setText(title());
    });
}

// Takes over the widget, which must not be null, and appends it below those already added.
void CarrierCard::addBody(QWidget* widget) {
    widget->setParent(this);
    _body->addWidget(widget);
}

// The clipboard and the opener are kept by reference in the click handlers, so both must outlive
// this widget. The handlers themselves go away with it, as it is the context of both connections.
PublicTrackingLink::PublicTrackingLink(QUrl url, Clipboard& clipboard, UrlOpener& urls,
                                       QWidget* parent)
    : QFrame(parent), _url(std::move(url)) {
    setObjectName(QStringLiteral("public_tracking_link"));
    keepBackground(this, [] { return AppColors::surfaceMuted(); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 6, 6);
    row->addWidget(new IconView(
        AppIcon::info, 18, [] { return AppColors::primary(); }, this));
    auto* texts = new QVBoxLayout;
    auto* caption = new PlainLabel(this);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    auto* address = new PlainLabel(_url.toString(), this);
    address->setObjectName(QStringLiteral("public_tracking_address"));
    address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    address->setWordWrap(false);
    QPalette link = address->palette();
    link.setColor(QPalette::WindowText, AppColors::primary());
    address->setPalette(link);
    // The address does not wrap, and with the Ignored policy its length no longer counts as a
    // wished width. A long address therefore cannot stretch the panel; the label takes the room
    // left by the buttons, down to 40.
    address->setMinimumWidth(40);
    address->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(caption);
    texts->addWidget(address);
    row->addLayout(texts, 1);
    auto* copy = new QToolButton(this);
    copy->setObjectName(QStringLiteral("public_tracking_copy"));
    copy->setAutoRaise(true);
    keepIcon(
        copy, AppIcon::receipt, [] { return AppColors::textPrimary(); }, 18);
    auto* open = new QToolButton(this);
    open->setObjectName(QStringLiteral("public_tracking_open"));
    open->setAutoRaise(true);
    keepIcon(
        open, AppIcon::checkCircle, [] { return AppColors::textPrimary(); }, 18);
    row->addWidget(copy);
    row->addWidget(open);
    // Copying hands over the address as it was given, whatever its scheme; the check applies to
    // opening only.
    connect(copy, &QToolButton::clicked, this, [this, &clipboard] {
        clipboard.setText(_url.toString());
        UIHelper::showSnackBar(translate(QStringLiteral("dlv.public_link_copied")));
    });
    connect(open, &QToolButton::clicked, this, [this, &urls] {
        // When SafeUrl does not accept the address there is no value, and the click does nothing.
        if (const std::optional<SafeUrl> safe = SafeUrl::https(_url.toString())) urls.open(*safe);
    });
    // Used for the first texts and for each change of language. The tooltips are set first because
    // the accessible names are read back from them.
    auto retranslate = [caption, copy, open] {
        caption->setText(translate(QStringLiteral("dlv.public_link")));
        copy->setToolTip(translate(QStringLiteral("dlv.public_link_copy")));
        copy->setAccessibleName(copy->toolTip());
        open->setToolTip(translate(QStringLiteral("dlv.public_link_open")));
        open->setAccessibleName(open->toolTip());
    };
    followLanguage(this, retranslate);
    retranslate();
}

}  // namespace kordavel
