/*
 * Provides text sources, a wrapping label that elides, a pill-shaped tag, and helpers that keep
 * widgets in step with theme, language and reading direction. ElidedLabel breaks its text in
 * lines(), which serves both heightForWidth() and paintEvent(), so the height a layout reserves
 * matches what is painted. Its widest line is cached in `_textWidth` and must be reset to -1 when
 * text or font changes. Colours are functions called at paint, so a change of theme mode needs
 * just a repaint. The follower helpers tie their objects and connections to the widget, which ends
 * them when it is destroyed.
 */
#include "core/components/basics/text_views.h"

#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>

namespace kordavel {

// Translates at each call, not here, so a source that is kept gives the text in the language
// current when it is asked.
TextSource trText(QString key, QMap<QString, QString> args) {
    return [key = std::move(key), args = std::move(args)] { return translate(key, args); };
}

TextSource plainText(QString text) {
    return [text = std::move(text)] { return text; };
}

namespace {

// The width of the widest line of `text`, measured once into `cache` (-1: not yet).
int widestLine(const QString& text, const QFont& font, int& cache) {
    // An empty text measures 0, which counts as measured; only a negative value triggers the work.
    if (cache < 0) {
        const QFontMetrics metrics(font);
        cache = 0;
        for (const QString& part : text.split(u'\n'))
            cache = qMax(cache, metrics.horizontalAdvance(part));
    }
    return cache;
}

}  // namespace

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QWidget(parent), _text(text), _colour([] { return AppColors::textPrimary(); }) {
    // As tall as its lines at the width it gets, never stretched.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without this flag a layout would ignore heightForWidth() and give wrapped text the height of
    // its hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Screen readers get the full text, even when the painted one is cut.
    setAccessibleName(text);
    followThemeMode(this);
}

void ElidedLabel::setText(const QString& text) {
    if (text == _text) return;
    _text = text;
    // The old width belongs to the old text. Left in place, it would give wrong hints and could
    // make heightForWidth() take its shortcut for a single line.
    _textWidth = -1;
    setAccessibleName(text);
    updateGeometry();
    update();
}

// Zero or less means no limit: lines() cuts only when the limit is positive.
void ElidedLabel::setMaxLines(int lines) {
    _maxLines = lines;
    updateGeometry();
    update();
}

void ElidedLabel::setColour(ColourRole colour) {
    _colour = std::move(colour);
    update();
}

QColor ElidedLabel::colour() const {
    return _colour();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    _alignment = alignment;
    update();
}

// Breaks the text for `width` and reports through `elided`, which may be null, whether something
// was cut. An empty text or a width of 0 gives no lines at all, so callers can't count on a first
// one.
QStringList ElidedLabel::lines(int width, bool* elided) const {
    QStringList out;
    if (elided) *elided = false;
    if (_text.isEmpty() || width <= 0) return out;
    const QFontMetrics metrics(font());
    QTextLayout layout(_text, font());
    QTextOption option;
    // Breaks between words where it can and inside a word that is wider than the line, so a long
    // unbroken name doesn't run out of the widget.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The last permitted line takes all the text that is left and elides it to the width. With
        // a limit of 2, the first line is broken as usual and the second receives the whole rest,
        // ending in an ellipsis if it doesn't fit.
        if (_maxLines > 0 && out.size() == _maxLines - 1) {
            const QString rest = _text.mid(line.textStart());
            const QString cut = metrics.elidedText(rest, Qt::ElideRight, width);
            if (elided) *elided = cut != rest;
            out << cut;
            break;
        }
        // The space at a break belongs to the line before it; kept, it would push centred or
        // right-aligned text off its place.
        out << _text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const int widest = widestLine(_text, font(), _textWidth);
    // As tall as the lines at the width it has now, so that a layout that keeps it at its hint
    // height still shows every line.
    return QSize(widest + 2, width() > 0 ? heightForWidth(width()) : metrics.height());
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    // Lets a layout squeeze the label to four ellipses' width, or to the text's own if that is
    // less. A text 200 wide with an ellipsis of 12 may shrink to 48.
    return QSize(qMin(sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("…")) * 4),
                 metrics.height());
}

int ElidedLabel::heightForWidth(int width) const {
    const QFontMetrics metrics(font());
    // One line is one line at any width: no need to lay the text out (a page of many labels
    // asks this on every pass of its layout).
    if (_maxLines == 1) return metrics.lineSpacing();
    // Nor is a text of one line that is narrower than the width.
    if (widestLine(_text, font(), _textWidth) <= width && !_text.contains(u'\n'))
        return metrics.lineSpacing();
    // An empty text still takes one line, so the label doesn't collapse to no height.
    return qMax(1, int(lines(width, nullptr).size())) * metrics.lineSpacing();
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(_colour());
    p.setFont(font());
    const QFontMetrics metrics(font());
    // Also records whether this paint cut the text, so `_elided` describes the last paint and not
    // a text or width set since.
    const QStringList parts = lines(width(), &_elided);
    const int total = int(parts.size()) * metrics.lineSpacing();
    int y = 0;
    // Centres the block of lines: 36 pixels of text in a height of 60 start at y = 12. The bound
    // of 0 keeps the first line visible when the text is taller than the widget.
    if (_alignment & Qt::AlignVCenter) y = qMax(0, (height() - total) / 2);
    if (_alignment & Qt::AlignBottom) y = qMax(0, height() - total);
    const Qt::Alignment horizontal = _alignment & Qt::AlignHorizontal_Mask;
    for (const QString& part : parts) {
        const QRect line(0, y, width(), metrics.lineSpacing());
        // visualAlignment() swaps left and right on a right-to-left page, unless the alignment is
        // marked absolute.
        p.drawText(line,
                   int(QStyle::visualAlignment(layoutDirection(), horizontal)) | Qt::AlignVCenter,
                   part);
        y += metrics.lineSpacing();
    }
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The value is a height in pixels, despite its name. Announcing only a changed height stops a
    // loop in which each layout pass resizes the label and each resize asks for another pass.
    const int lines = heightForWidth(width());
    if (lines != _heightAtWidth) {
        _heightAtWidth = lines;
        updateGeometry();
    }
}

void ElidedLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        _textWidth = -1;
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

Pill::Pill(const QString& text, Look look, QWidget* parent)
    : QWidget(parent), _text(text), _look(std::move(look)) {
    AppFonts::apply(this, _look.fontSize, _look.weight);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    followThemeMode(this);
}

void Pill::setText(const QString& text) {
    _text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void Pill::setLook(Look look) {
    _look = std::move(look);
    // The font comes before updateGeometry(), since sizeHint() measures with it.
    AppFonts::apply(this, _look.fontSize, _look.weight);
    updateGeometry();
    update();
}

QSize Pill::sizeHint() const {
    const QFontMetrics metrics(font());
    // The 2 spare pixels keep the text from being elided at its hinted width: a text of 40 with a
    // padding of 8 asks for 58, and paintEvent() has 42 left for it.
    return QSize(metrics.horizontalAdvance(_text) + 2 * _look.horizontalPadding + 2,
                 metrics.height() + 2 * _look.verticalPadding);
}

QSize Pill::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(qMin(sizeHint().width(),
                      metrics.horizontalAdvance(QStringLiteral("…")) + 2 * _look.horizontalPadding),
                 sizeHint().height());
}

void Pill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards on each side, so that the outline of 1 pixel lies wholly inside the
    // widget and isn't clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Limits the radius to half the height: a pill 24 high has a box of 23, so any radius above
    // 11.5 gives fully round ends.
    const double radius = qMin<double>(_look.radius, box.height() / 2);
    // The outline may be left empty, but fill and text are called without a test and must be set.
    p.setPen(_look.outline ? QPen(_look.outline(), 1) : Qt::NoPen);
    p.setBrush(_look.fill());
    p.drawRoundedRect(box, radius, radius);
    p.setPen(_look.text());
    p.setFont(font());
    const QRect inner = rect().adjusted(_look.horizontalPadding, 0, -_look.horizontalPadding, 0);
    const QString shown = QFontMetrics(font()).elidedText(_text, Qt::ElideRight, inner.width());
    p.drawText(inner, Qt::AlignCenter, shown);
}

namespace {

class LanguageFollower : public QObject {
  public:
    LanguageFollower(QWidget* widget, std::function<void()> retranslate)
        : QObject(widget), _retranslate(std::move(retranslate)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returns false in either case, so the widget still handles the event itself. The function
        // isn't run at construction: the caller sets the first text.
        if (watched == parent() && event->type() == QEvent::LanguageChange) _retranslate();
        return false;
    }

  private:
    std::function<void()> _retranslate;
};

// A QLabel aligns its text by the direction of the text itself: a company's Latin name stays at
// the left of a right-to-left page. This pins the reading side of the page instead.
class PageSideAligner : public QObject {
  public:
    explicit PageSideAligner(QLabel* label) : QObject(label), _label(label) {
        // The vertical part is read once and put back at each change of direction, so set it
        // before calling alignWithPage(); a later one would be overwritten.
        _vertical = label->alignment() & Qt::AlignVertical_Mask;
        align();
        label->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _label && event->type() == QEvent::LayoutDirectionChange) align();
        return false;
    }

  private:
    void align() {
        const Qt::Alignment side =
            _label->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        // AlignAbsolute is needed because Qt mirrors left and right on a right-to-left page:
        // without it, the AlignRight chosen here would end up at the left.
        _label->setAlignment(side | Qt::AlignAbsolute | _vertical);
    }
    QLabel* _label;
    Qt::Alignment _vertical;
};

}  // namespace

void alignWithPage(QLabel* label) {
    new PageSideAligner(label);
}

void followThemeMode(QWidget* widget, std::function<void()> restyle) {
    QObject::connect(&AppColors::notifier(), &AppColorsNotifier::modeChanged, widget,
                     [widget, restyle = std::move(restyle)] {
                         // `restyle` may be empty, for widgets that need just a repaint. It runs
                         // first, so the repaint shows its result.
                         if (restyle) restyle();
                         widget->update();
                     });
}

// Unlike followThemeMode(), this needs a function that isn't empty, as it is called without a
// test.
void followLanguage(QWidget* widget, std::function<void()> retranslate) {
    new LanguageFollower(widget, std::move(retranslate));
}

}  // namespace kordavel
