/*
 * Builds the widgets the pages share, from cards and title bars to status pills, tags, buttons and
 * currency signs. Translated texts arrive as functions: a constructor calls them once and
 * registers with followLanguage to call them again, so the labels they fill have to exist by then.
 * The fills of cards, tags and buttons are asked for when painting or styling, which
 * followThemeMode prompts after a change of theme. Cards draw their shadows through CardShadow,
 * which keeps the blurred images in one static cache. Several children are made without a parent
 * and get one from the layout they join.
 */
#include "core/components/design_system/design_system.h"

#include "core/components/images/avatar_widgets.h"
#include "core/components/images/profile_photo_helper.h"
#include "core/components/responsive/flow_layout.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/current_context_service.h"

#include <QCache>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

QT_BEGIN_NAMESPACE
// Qt's own blur, the one its drop shadow effect uses; exported by Qt Widgets without a header.
extern Q_WIDGETS_EXPORT void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius,
                                          bool quality, bool alphaOnly, int transposed = 0);
QT_END_NAMESPACE

namespace kordavel {

// Neutral leaves the switch and shares the last return, which also gives a colour to a value
// outside the enum.
QColor statusToneFill(StatusTone tone) {
    switch (tone) {
        case StatusTone::success:
            return AppColors::success();
        case StatusTone::warning:
            return AppColors::warning();
        case StatusTone::danger:
            return AppColors::danger();
        case StatusTone::info:
            return AppColors::info();
        case StatusTone::neutral:
            break;
    }
    return AppColors::textSecondary();
}

QColor statusToneText(StatusTone tone) {
    switch (tone) {
        case StatusTone::success:
            return AppColors::successText();
        case StatusTone::warning:
            return AppColors::warningText();
        case StatusTone::danger:
            return AppColors::dangerText();
        case StatusTone::info:
            return AppColors::infoText();
        case StatusTone::neutral:
            break;
    }
    return AppColors::neutralText();
}

namespace {

// Qt's effect blurs again whenever its owner repaints, which CardShadow avoids, so this one suits
// small widgets that seldom repaint. The colour is read once, at the call.
QGraphicsDropShadowEffect* shadow(QWidget* owner, double opacity, QPointF offset, double blur) {
    auto* effect = new QGraphicsDropShadowEffect(owner);
    effect->setColor(AppColors::shade(opacity));
    effect->setOffset(offset);
    effect->setBlurRadius(blur);
    return effect;
}

// A card's drop shadow as Qt's would draw it for an opaque rounded card, but blurred once:
// Qt's effect blurs the whole card at every repaint of anything in it (a busy indicator turning in
// a report card kept the interface thread blurring). Away from its corners the shadow of a long
// edge is the same all along it, so a card larger than a small one draws the small card's shadow
// with its middle stretched: a page-sized shadow kept per size took 3 MB a card, and blurring it
// woke a thread per core.
class CardShadow : public QGraphicsEffect {
  public:
    CardShadow(QColor colour, QPointF offset, qreal blur, QObject* parent)
        : QGraphicsEffect(parent), _colour(colour), _offset(offset), _blur(blur) {}

    // Covers the card and its shadow, which is the card moved by the offset and grown by the blur
    // on each side. A 100 by 100 card at the origin with offset (0, 4) and blur 12 gives x from
    // -12 to 112 and y from -8 to 116. Anything drawn outside this rectangle may be clipped or
    // left behind on a repaint.
    QRectF boundingRectFor(const QRectF& rect) const override {
        return rect.united(rect.translated(_offset).adjusted(-_blur, -_blur, _blur, _blur));
    }

  protected:
    void draw(QPainter* painter) override {
        const QRectF card = sourceBoundingRect(Qt::LogicalCoordinates);
        const QRect area = boundingRectFor(card).toAlignedRect();
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QSizeF small = smallCard();
        // Both sides have to reach the small card's, or the target of the middle strip would get a
        // negative length. With AppCard's values the limit is 112, so a 300 by 200 card is drawn
        // stretched, while a 300 by 80 one gets an image blurred at its own size.
        if (card.width() >= small.width() && card.height() >= small.height()) {
            const QRectF smallCardRect(QPointF(0, 0), small);
            const QRect smallArea = boundingRectFor(smallCardRect).toAlignedRect();
            const QImage shadow = kept(smallCardRect, smallArea, ratio);
            drawStretched(painter, shadow, smallCardRect.center() - smallArea.topLeft(),
                          smallArea.size(), area);
        } else {
            painter->drawImage(area.topLeft(), kept(card, area, ratio));
        }
        // Drawn last, so that the card covers the part of the shadow beneath it.
        drawSource(painter);
    }

  private:
    // The middle of the small card, stretched along the edges of a larger one.
    static constexpr int kMiddle = 8;

    // The smallest card whose middle lies beyond the reach of its corners and of the blur.
    QSizeF smallCard() const {
        const qreal reach =
            kCornerRadius + 3 * _blur + std::max(std::abs(_offset.x()), std::abs(_offset.y()));
        // Rounding the reach up to a multiple of 4 puts the centre and both cuts on whole logical
        // pixels. For AppCard the reach is 12 + 36 + 4 = 52, so the side is 2 * 52 + 8 = 112.
        const qreal side = 2 * std::ceil(reach / 4) * 4 + kMiddle;
        return {side, side};
    }

    // Shared by the cards of a size (by every large card), so that a page opened again finds
    // its shadow blurred.
    QImage kept(const QRectF& card, const QRect& area, qreal ratio) const {
        // The limit is 4 MiB, since each entry is charged its size in bytes. No lock guards the
        // cache, which relies on widgets being painted on the GUI thread alone.
        static QCache<QString, QImage> shadows(4 << 20);
        // Holds each value that shapes the image; one added to shadowOf() has to be added here
        // too, or cards would get each other's shadows. The position is left out because the card
        // is moved into the image's own coordinates before it is drawn.
        const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                                .arg(card.width())
                                .arg(card.height())
                                .arg(ratio)
                                .arg(_colour.rgba())
                                .arg(_offset.x())
                                .arg(_offset.y())
                                .arg(_blur);
        if (const QImage* found = shadows.object(key)) return *found;
        const QImage shadow = shadowOf(card.translated(-area.topLeft()), area.size(), ratio);
        // The cache owns the copy and deletes it at once if it costs more than the whole limit, so
        // the local image is returned, not the cached one. QImage shares its pixels, so neither
        // copy duplicates them.
        shadows.insert(key, new QImage(shadow), shadow.sizeInBytes());
        return shadow;
    }

    // Draws `shadow` (of `size`, the small card's centre at `centre`) over `area`: the parts
    // before and after the middle strip as they are, the strip stretched over the rest.
    static void drawStretched(QPainter* painter, const QImage& shadow, QPointF centre, QSize size,
                              const QRect& area) {
        const qreal ratio = shadow.devicePixelRatio();
        // The cuts of one axis: in the image (logical), and over the area.
        struct Cuts {
            qreal source[4];
            qreal target[4];
        };
        // Keeps the parts before and after the strip at their own length and gives the rest to the
        // strip. For a 300 wide AppCard at x = 0 the image is 136 wide with its middle at 68, so
        // the source cuts are 0, 64, 72 and 136. The area starts at -12 and is 324 long, so the
        // target cuts are -12, 52, 248 and 312: the strip of 8 is stretched to 196.
        const auto cuts = [](qreal middle, qreal extent, qreal start, qreal length) {
            const qreal first = middle - kMiddle / 2.0;
            const qreal second = middle + kMiddle / 2.0;
            return Cuts{{0, first, second, extent},
                        {start, start + first, start + length - (extent - second), start + length}};
        };
        const Cuts x = cuts(centre.x(), size.width(), area.left(), area.width());
        const Cuts y = cuts(centre.y(), size.height(), area.top(), area.height());
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                const QRectF target(QPointF(x.target[column], y.target[row]),
                                    QPointF(x.target[column + 1], y.target[row + 1]));
                // Source rectangles are counted in the image's pixels while targets are logical,
                // hence the ratio on this side alone.
                const QRectF source(QPointF(x.source[column], y.source[row]) * ratio,
                                    QPointF(x.source[column + 1], y.source[row + 1]) * ratio);
                // Of the nine parts the corners keep their size, the edges stretch along one axis
                // and the centre along both.
                painter->drawImage(target, shadow, source);
            }
    }

    // Has to match the radius AppCard::paintEvent() draws with, or the shadow's corners would no
    // longer follow the card's.
    static constexpr qreal kCornerRadius = 12;

    // The card's rounded shape moved by the offset, its alpha blurred, then tinted, as
    // QPixmapDropShadowFilter does with the card's own picture. The blurred half-size picture
    // is scaled up and tinted by the image, not by a painter: Qt's painter shares a transformed
    // or translucent fill of more than about a hundred lines among threads, which it starts for
    // it, one per core, and which live on idle.
    QImage shadowOf(const QRectF& card, QSize size, qreal ratio) const {
        QImage shape(size * ratio, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the blur would spread them.
        shape.fill(0);
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Only the alpha of this shape counts; the colour comes with the tint below.
        p.setBrush(Qt::black);
        p.scale(ratio, ratio);
        p.drawRoundedRect(card.translated(_offset), kCornerRadius, kCornerRadius);
        p.end();
        QImage blurred = shape;
        // With no painter given, the result stays in the image itself, which may come back at half
        // size; the check below brings it to full size again.
        qt_blurImage(nullptr, blurred, _blur, false, true);
        if (blurred.size() != shape.size())
            blurred = blurred.scaled(shape.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The loop reads each pixel as a 32-bit premultiplied value, so the format has to be this
        // one whatever the blur and the scaling returned.
        blurred = std::move(blurred).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Source-in with the colour: the colour, premultiplied, times the blurred alpha.
        const QRgb tint = qPremultiply(_colour.rgba());
        // Multiplies two values of 0 to 255 and divides by 255 with rounding, without a division.
        // For 10 and 128: 1280 + 128 = 1408, then (1408 + 5) >> 8 = 5. An alpha of 255 gives the
        // channel back unchanged, and 0 gives 0.
        const auto times = [](uint channel, uint alpha) {
            const uint t = channel * alpha + 0x80;
            return (t + (t >> 8)) >> 8;
        };
        for (int y = 0; y < blurred.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(blurred.scanLine(y));
            for (int x = 0; x < blurred.width(); ++x) {
                const uint alpha = qAlpha(line[x]);
                // All four channels are scaled by the same alpha, so no colour channel exceeds the
                // new alpha and the pixel stays validly premultiplied.
                line[x] = qRgba(int(times(qRed(tint), alpha)), int(times(qGreen(tint), alpha)),
                                int(times(qBlue(tint), alpha)), int(times(qAlpha(tint), alpha)));
            }
        }
        // Set last, as the steps above count in pixels. From here on the image has its logical
        // size: at ratio 2 an image 272 pixels wide covers 136 units, and drawStretched() reads
        // the ratio back from it.
        blurred.setDevicePixelRatio(ratio);
        return blurred;
    }

    QColor _colour;
    QPointF _offset;
    qreal _blur;
};

ElidedLabel* label(double size, QFont::Weight weight, ColourRole colour,
                   QWidget* parent = nullptr) {
    // The text stays empty until the caller sets it. Without a parent the label belongs to nobody
    // until it joins a widget's layout.
    auto* l = new ElidedLabel(QString(), parent);
    AppFonts::apply(l, size, weight);
    l->setColour(std::move(colour));
    return l;
}

}  // namespace

// AppCard

AppCard::AppCard(QWidget* child, std::optional<QMargins> padding, std::optional<int> width,
                 QWidget* parent)
    : QFrame(parent), _layout(new QVBoxLayout(this)) {
    _layout->setContentsMargins(padding.value_or(QMargins(20, 20, 20, 20)));
    _layout->setSpacing(0);
    // Joining the layout makes the card the child's parent and owner. StatCard passes no child and
    // fills contentLayout() itself.
    if (child) _layout->addWidget(child);
    if (width) setFixedWidth(*width);
    // A widget has one graphics effect at a time and owns it, so setting another on a card, such
    // as an opacity effect, deletes this shadow.
    setGraphicsEffect(new CardShadow(AppColors::shade(0.04), QPointF(0, 4), 12, this));
    followThemeMode(this);
}

void AppCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::surface());
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// UserChip

UserChip::UserChip(CurrentContextService* context, QWidget* parent)
    : QWidget(parent), _context(context) {
    setObjectName(QStringLiteral("user_chip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _avatar = new UserAvatar(16, context, std::nullopt, this);
    row->addWidget(_avatar);
    _name = label(
        14, QFont::Bold, [] { return AppColors::textPrimary(); }, this);
    _name->setObjectName(QStringLiteral("user_chip_name"));
    row->addWidget(_name);
    // A changed photo refreshes the name as well, while a change of language matters here only for
    // the fallback text.
    connect(&ProfilePhotoHelper::changes(), &ProfilePhotoHelper::changed, this, &UserChip::refresh);
    followLanguage(this, [this] { refresh(); });
    refresh();
}

QString UserChip::text() const {
    return _name->text();
}

void UserChip::refresh() {
    const CompanyContext* context = _context ? _context->context() : nullptr;
    // A missing service, a missing context, an absent name and one of blanks alone all end as an
    // empty string, which shows the translated account text instead.
    const QString name = context && context->fullName ? context->fullName->trimmed() : QString();
    _name->setText(name.isEmpty() ? translate(QStringLiteral("topbar.account")) : name);
}

// AppTopBar

AppTopBar::AppTopBar(DeviceSize size, TextSource title, TextSource subtitle,
                     QList<QWidget*> actions, CurrentContextService* context, QWidget* parent)
    : QWidget(parent), _titleText(std::move(title)), _subtitleText(std::move(subtitle)) {
    setObjectName(QStringLiteral("app_top_bar"));
    const bool desktop = size == DeviceSize::desktop;
    _title = label(size == DeviceSize::mobile ? 22 : 26, QFont::Bold,
                   [] { return AppColors::textPrimary(); });
    _title->setObjectName(QStringLiteral("app_top_bar_title"));
    _title->setMaxLines(desktop ? 1 : 2);
    // Has no parent yet, and neither do its labels. They get one when the row or the column below
    // takes the layout in, so each branch has to add it.
    auto* heading = new QVBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(4);
    heading->addWidget(_title);
    if (_subtitleText) {
        _subtitle = label(13, QFont::Normal, [] { return AppColors::textSecondary(); });
        _subtitle->setObjectName(QStringLiteral("app_top_bar_subtitle"));
        _subtitle->setMaxLines(2);
        heading->addWidget(_subtitle);
    }
    if (desktop) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // The stretch gives the heading all the spare width, which pushes the actions and the chip
        // to the end of the row.
        row->addLayout(heading, 1);
        if (!actions.isEmpty()) {
            auto* group = new QHBoxLayout;
            group->setSpacing(8);
            for (QWidget* action : actions) group->addWidget(action);
            row->addLayout(group);
            row->addSpacing(16);
        }
        // The chip is made on desktops alone, so the context has no effect at the other sizes.
        row->addWidget(new UserChip(context, this));
    } else {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addLayout(heading);
        if (!actions.isEmpty()) {
            column->addSpacing(12);
            auto* holder = new QWidget(this);
            holder->setObjectName(QStringLiteral("app_top_bar_actions"));
            // Wraps the actions onto further lines where the width of a phone or tablet can't hold
            // them in one.
            auto* flow = new FlowLayout(holder, 8, 8);
            for (QWidget* action : actions) flow->addWidget(action);
            column->addWidget(holder);
        }
    }
    followLanguage(this, [this] { retranslate(); });
    retranslate();
}

QString AppTopBar::title() const {
    return _title->text();
}

void AppTopBar::retranslate() {
    _title->setText(_titleText ? _titleText() : QString());
    // The subtitle label exists only if its source was set, so this check covers the call of the
    // source too.
    if (_subtitle) _subtitle->setText(_subtitleText());
}

// StatCard

StatCard::StatCard(TextSource labelText, QString value, TextSource caption, ColourRole accent,
                   QWidget* parent)
    : AppCard(nullptr, std::nullopt, std::nullopt, parent),
      _labelText(std::move(labelText)),
      _captionText(std::move(caption)),
      _accent(std::move(accent)) {
    setObjectName(QStringLiteral("stat_card"));
    _label = label(13, QFont::Normal, [] { return AppColors::textSecondary(); });
    _label->setObjectName(QStringLiteral("stat_card_label"));
    _label->setMaxLines(2);
    contentLayout()->addWidget(_label);
    contentLayout()->addSpacing(10);
    _value = label(24, QFont::Bold, [] { return AppColors::textPrimary(); });
    _value->setObjectName(QStringLiteral("stat_card_value"));
    _value->setText(value);
    contentLayout()->addWidget(_value);
    if (_captionText) {
        contentLayout()->addSpacing(6);
        // The role reads the accent through this, so it depends on _accent being initialised
        // before the constructor's body runs, as it is in the list above.
        _caption = label(12.5, QFont::DemiBold, [this] { return captionColour(); });
        _caption->setObjectName(QStringLiteral("stat_card_caption"));
        _caption->setMaxLines(2);
        contentLayout()->addWidget(_caption);
    }
    followLanguage(this, [this] { retranslate(); });
    retranslate();
}

// The value is plain text, not a source, so a change of language leaves it as it is; a host whose
// figures depend on the language has to set it again.
void StatCard::setValue(const QString& value) {
    _value->setText(value);
}

QColor StatCard::captionColour() const {
    return _accent ? AppColors::textOn(_accent()) : AppColors::textSecondary();
}

void StatCard::retranslate() {
    // Called without a check, unlike the title of AppTopBar, so a card needs a label source.
    _label->setText(_labelText());
    if (_caption) _caption->setText(_captionText());
}

// StatusText and StatusChip

StatusText::StatusText(TextSource labelText, StatusTone tone, QWidget* parent)
    : Pill(labelText(),
           Look{.text = [tone] { return statusToneText(tone); },
                .fill =
                    [tone] {
                        // The theme is looked up each time the role is called, not once at
                        // construction, so the stronger dark fill and the fainter light one follow
                        // the mode.
                        return AppColors::withOpacity(statusToneFill(tone),
                                                      AppColors::isDarkMode() ? 0.18 : 0.10);
                    },
                .fontSize = 12.5,
                .weight = QFont::DemiBold,
                .radius = 8,
                .horizontalPadding = 8,
                .verticalPadding = 3},
           parent),
      _labelText(std::move(labelText)),
      _tone(tone) {
    setObjectName(QStringLiteral("status_text"));
    // The first text came from labelText() in the base's initialiser, which runs before the source
    // is moved into the member. Later texts have to come from the member.
    followLanguage(this, [this] { setText(_labelText()); });
}

StatusChip::StatusChip(TextSource labelText, ColourRole colour, QWidget* parent)
    : Pill(labelText(),
           Look{.text = colour,
                .fill = [colour] { return AppColors::withOpacity(colour(), 0.12); },
                .fontSize = 12,
                .weight = QFont::DemiBold,
                .radius = 12,
                .horizontalPadding = 8,
                .verticalPadding = 2},
           parent),
      _labelText(std::move(labelText)) {
    setObjectName(QStringLiteral("status_chip"));
    // Both roles above hold their own copy of the colour function, as the constructor's argument
    // is gone by the time they are called. The fill calls it unchecked, so a chip needs a colour.
    followLanguage(this, [this] { setText(_labelText()); });
}

// TagWidget

TagWidget::TagWidget(TextSource text, AppIcon icon, ColourRole colour, Look look, QWidget* parent)
    : QWidget(parent), _textSource(std::move(text)), _colour(std::move(colour)), _look(look) {
    setObjectName(QStringLiteral("tag"));
    auto* row = new QHBoxLayout(this);
    // The bottom margin is part of the widget but lies outside the pill: with the default look the
    // text has 4 + 16 = 20 below it, of which paintEvent() leaves the last 16 unpainted.
    row->setContentsMargins(look.horizontalPadding, look.verticalPadding, look.horizontalPadding,
                            look.verticalPadding + look.bottomMargin);
    row->setSpacing(8);
    // The constructor's text and colour were moved from in the initialiser list, so the body has
    // to use the members.
    row->addWidget(new IconView(icon, look.iconSize, _colour, this), 0, Qt::AlignVCenter);
    _text = label(look.textSize, QFont::DemiBold, _colour, this);
    _text->setMaxLines(2);
    row->addWidget(_text, 1);
    // The tag may shrink below the width of its content but doesn't grow past it, so a wide page
    // doesn't stretch the pill.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    followThemeMode(this);
    followLanguage(this, [this] { _text->setText(_textSource()); });
    _text->setText(_textSource());
}

QString TagWidget::text() const {
    return _text->text();
}

void TagWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Cuts off the bottom margin, then moves in by half a pixel so that the 1-pixel border falls
    // on whole pixels instead of smearing over two. A default tag of 100 by 45 gets a box from 0.5
    // to 99.5 across and from 0.5 to 28.5 down.
    const QRectF box =
        QRectF(rect().adjusted(0, 0, 0, -_look.bottomMargin)).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppColors::withOpacity(_colour(), 0.30), 1));
    p.setBrush(AppColors::withOpacity(_colour(), 0.10));
    p.drawRoundedRect(box, _look.radius, _look.radius);
}

// CustomElevatedButton

CustomElevatedButton::CustomElevatedButton(TextSource labelText, Callback callback,
                                           ColourRole background, QWidget* parent)
    : QPushButton(parent),
      _labelText(std::move(labelText)),
      _callback(std::move(callback)),
      _background(std::move(background)) {
    setMinimumSize(250, 50);
    AppFonts::apply(this, 16, QFont::Bold);
    setCursor(Qt::PointingHandCursor);
    setGraphicsEffect(shadow(this, 0.26, QPointF(2, 4), 8));
    connect(this, &QPushButton::clicked, this, &CustomElevatedButton::press);
    followThemeMode(this, [this] { restyle(); });
    followLanguage(this, [this] {
        setText(_labelText());
        // Reads the text just set, so the order of these two lines matters.
        setAccessibleName(text());
    });
    setText(_labelText());
    setAccessibleName(text());
    restyle();
}

void CustomElevatedButton::setFailureHandler(std::function<void(std::exception_ptr)> handler) {
    _onFailure = std::move(handler);
}

QColor CustomElevatedButton::backgroundColour() const {
    return _background ? _background() : AppColors::ink();
}

void CustomElevatedButton::restyle() {
    const QColor fill = backgroundColour();
    // The colours are written into the style sheet as text, so a change of theme shows only after
    // this runs again. The four values are filled in by one arg() call, so a percent sign inside
    // one of them isn't taken for a placeholder.
    setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; "
                                 "border-radius: 10px; padding: 0px 20px; }"
                                 "QPushButton:hover { background-color: %3; }"
                                 "QPushButton:focus { border: 2px solid %4; }")
                      .arg(AppColors::css(fill), AppColors::css(AppColors::white()),
                           AppColors::css(fill.lighter(115)), AppColors::css(AppColors::brand())));
}

// Acts on whichever kind of callback the variant holds; with none set, or an empty function, a
// click does nothing. A plain callback runs to its end here, without touching isRunning(), the
// failure handler or finished(). The button stays enabled during a task, so a second click starts
// a second one beside it.
void CustomElevatedButton::press() {
    if (auto* plain = std::get_if<std::function<void()>>(&_callback)) {
        if (*plain) (*plain)();
        return;
    }
    auto* awaited = std::get_if<std::function<QCoro::Task<void>()>>(&_callback);
    if (!awaited || !*awaited) return;
    // A count, not a flag, because tasks can overlap: after two clicks it is 2, and isRunning()
    // stays true when the first task ends. It is raised before the start, so it already holds if
    // the task ends at once.
    ++_running;
    startDetached(this, *awaited, QStringLiteral("Button action"), [this](Outcome<void> outcome) {
        // Lowered before the handler and the signal, so isRunning() asked from either tells only
        // of other tasks. The handler is looked up now, so one set after the click still gets the
        // failure.
        --_running;
        if (!outcome.ok() && _onFailure) _onFailure(outcome.failure());
        emit finished();
    });
}

// CurrencyIcon

QString currencySign(CurrencyKind currency) {
    // The dinar leaves the switch for the last return, so "DA" is also the answer for a value
    // outside the enum.
    switch (currency) {
        case CurrencyKind::usd:
            return QStringLiteral("$");
        case CurrencyKind::eur:
            return QStringLiteral("€");
        case CurrencyKind::dzd:
            break;
    }
    return QStringLiteral("DA");
}

CurrencyIcon::CurrencyIcon(CurrencyKind currency, QWidget* parent)
    : ElidedLabel(currencySign(currency), parent) {
    // The sign is the same in each language, so it is set once and no language change is followed.
    setObjectName(QStringLiteral("currency_icon"));
}

}  // namespace kordavel
