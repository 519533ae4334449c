/*
 * Turns text, rows, boxes, QR codes and tables into blocks that know their height at a given
 * width, places them on pages and paints the pages through QPainter. A text block is measured as
 * soon as it is built; Flow::layout() then asks the blocks for their heights and stores them with
 * their rectangles in a PdfDocument, whose paint() hands the same rectangles back to the blocks.
 * Measuring and painting must therefore derive widths the same way, or text would leave its
 * rectangle. Rectangles are kept in points and turned into device units when painted.
 */
#include "core/services/pdf/layout/pdf_layout.h"

#include "core/errors/app_exception.h"
#include "core/services/pdf/layout/pdf_fonts.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHash>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>

#include <qrencode.h>

#include <algorithm>
#include <limits>

namespace kordavel::pdf {

namespace {

constexpr qreal k = kUnitsPerPoint;

// Layout works in points, painting in device units: a rectangle 10 points wide is painted 160
// units wide.
QRectF toDevice(const QRectF& r) {
    return {r.x() * k, r.y() * k, r.width() * k, r.height() * k};
}

// The metrics answer in device units, so widths read from them are divided by k; ascent and
// lineHeight are already converted.
struct FontEntry {
    QFont font;
    QFontMetricsF metrics;
    qreal ascent;      // points
    qreal lineHeight;  // points
};

// Fonts and their metrics by style; documents are built on the user-interface thread only. Never
// destroyed: fonts must not outlive the application's font database at exit.
const FontEntry& fontFor(const TextStyle& style) {
    static auto& cache = *new QHash<quint32, FontEntry*>;
    // The size is rounded as PdfFonts::font() rounds it, so sizes that share a pixel size share an
    // entry. Bold 10 points in Cairo gives 160 << 3 | 2 = 1282. The colour is left out because it
    // is set on the painter, not on the font.
    const quint32 key = quint32(qRound(style.size * k)) << 3 |
                        (style.arabic == ArabicFace::tajawal ? 4u : 0u) | (style.bold ? 2u : 0u) |
                        (style.italic ? 1u : 0u);
    const auto it = cache.constFind(key);
    if (it != cache.cend()) return **it;
    // Must come before the font and its metrics are made, or Qt would measure a substitute family
    // and the cache would keep those widths. Throws when a face is missing, and nothing is cached
    // then.
    PdfFonts::ensureLoaded();
    QFont font = PdfFonts::font(style.size, style.bold, style.italic, style.arabic);
    QFontMetricsF metrics(font);
    // Allocated on its own and stored by pointer, so the references that text blocks hold stay
    // valid when the hash grows.
    auto* entry = new FontEntry{font, metrics, metrics.ascent() / k, metrics.height() / k};
    cache.insert(key, entry);
    return *entry;
}

// Left edge of content `used` wide within `available`. From left 10 with 100 available and 40
// used: left gives 10, center 40, right 70. Content wider than the space spills over both sides
// when centred and over the left edge when right-aligned.
qreal alignedX(HAlign align, qreal left, qreal available, qreal used) {
    switch (align) {
        case HAlign::left:
            return left;
        case HAlign::center:
            return left + (available - used) / 2;
        case HAlign::right:
            return left + available - used;
    }
    return left;
}

// The vertical counterpart of alignedX(), with y growing downwards.
qreal alignedY(VAlign align, qreal top, qreal available, qreal used) {
    switch (align) {
        case VAlign::top:
            return top;
        case VAlign::center:
            return top + (available - used) / 2;
        case VAlign::bottom:
            return top + available - used;
    }
    return top;
}

// Text split at its line breaks and wrapped to the width it is given. Empty content still makes
// one empty paragraph, so it is one line high.
class TextBlock final : public Block {
  public:
    TextBlock(QString content, TextStyle style, HAlign align, int maxLines)
        : _content(std::move(content)),
          _style(std::move(style)),
          _align(align),
          _maxLines(maxLines),
          _font(fontFor(_style)) {
        // The widest paragraph gives the natural width, the widest single word the minimum width.
        // Table::columnWidths() sizes content columns between these two.
        _paragraphs = _content.split(u'\n');
        for (const QString& p : _paragraphs)
            _natural = std::max(_natural, _font.metrics.horizontalAdvance(p) / k);
        static const QRegularExpression spaces(QStringLiteral("\\s+"));
        for (const QString& word : _content.split(spaces, Qt::SkipEmptyParts))
            _minimum = std::max(_minimum, _font.metrics.horizontalAdvance(word) / k);
    }

    qreal height(qreal width) const override {
        return qreal(lines(width).size()) * _font.lineHeight;
    }
    qreal naturalWidth() const override { return _natural; }
    qreal minimumWidth() const override { return _minimum; }

    void paint(QPainter& painter, const QRectF& rect) const override {
        painter.setFont(_font.font);
        painter.setPen(_style.color);
        // Uses the same wrapping as height(), so the lines painted are the lines that were
        // measured when the width is the same.
        const QStringList& shown = lines(rect.width());
        qreal y = rect.top();
        for (const QString& line : shown) {
            const qreal used = _font.metrics.horizontalAdvance(line) / k;
            const qreal x = alignedX(_align, rect.left(), rect.width(), used);
            // drawText() takes the baseline, not the top of the line, hence the ascent.
            painter.drawText(QPointF(x * k, (y + _font.ascent) * k), line);
            y += _font.lineHeight;
        }
    }

  private:
    // Wraps the paragraphs to a width in points and keeps the result for the last width asked,
    // since height() and paint() ask for the same one in turn. The returned reference holds until
    // a call with another width replaces the lines.
    const QStringList& lines(qreal width) const {
        // qFuzzyCompare() compares relatively and is of no use near zero; adding 1 to both sides
        // makes widths around 0 comparable.
        if (_linesWidth && qFuzzyCompare(*_linesWidth + 1, width + 1)) return _lines;
        QStringList result;
        for (const QString& paragraph : _paragraphs) {
            // The tolerance absorbs rounding, so that text given exactly its natural width, after
            // paddings were added and taken off again, is not wrapped.
            if (_font.metrics.horizontalAdvance(paragraph) / k <= width + 0.01) {
                result << paragraph;
                continue;
            }
            QTextLayout layout(paragraph, _font.font);
            QTextOption option;
            // Breaks between words, and inside a word only when the word alone is wider than the
            // line.
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The line has no text range until its width is set, so this comes before
                // textStart() and textLength(). The width is in device units because the font's
                // pixel size is.
                line.setLineWidth(width * k);
                // Drops the space left at the break, which would otherwise count in the line's
                // width and shift centred and right-aligned text.
                result << paragraph.mid(line.textStart(), line.textLength()).trimmed();
            }
            layout.endLayout();
        }
        // Lines past the limit are dropped without an ellipsis; 0 sets no limit.
        if (_maxLines > 0 && result.size() > _maxLines) result = result.mid(0, _maxLines);
        _lines = std::move(result);
        _linesWidth = width;
        return _lines;
    }

    QString _content;
    TextStyle _style;
    HAlign _align;
    int _maxLines;
    // Initialised from _style, so it must stay declared after it.
    const FontEntry& _font;
    QStringList _paragraphs;
    qreal _natural = 0;
    qreal _minimum = 0;
    // The wrapping cache, written by const calls: the blocks rely on being used from one thread.
    mutable std::optional<qreal> _linesWidth;
    mutable QStringList _lines;
};

class SpacerBlock final : public Block {
  public:
    explicit SpacerBlock(qreal h) : _h(h) {}
    qreal height(qreal) const override { return _h; }
    qreal naturalWidth() const override { return 0; }
    void paint(QPainter&, const QRectF&) const override {}

  private:
    qreal _h;
};

class RuleBlock final : public Block {
  public:
    RuleBlock(qreal thickness, qreal gap, QColor color)
        : _thickness(thickness), _gap(gap), _color(std::move(color)) {}
    // With a thickness of 0.5 and a gap of 2 the block is 4.5 points high and the line starts 2
    // points below its top.
    qreal height(qreal) const override { return _thickness + 2 * _gap; }
    // A rule claims no width of its own: in a column it stretches to the width set by its
    // neighbours, and as a natural item of a row it gets none.
    qreal naturalWidth() const override { return 0; }
    void paint(QPainter& painter, const QRectF& rect) const override {
        painter.fillRect(toDevice(QRectF(rect.left(), rect.top() + _gap, rect.width(), _thickness)),
                         _color);
    }

  private:
    qreal _thickness;
    qreal _gap;
    QColor _color;
};

// Heights add up while widths take the largest child. An empty column measures 0 both ways.
class ColumnBlock final : public Block {
  public:
    explicit ColumnBlock(QList<BlockPtr> children) : _children(std::move(children)) {}
    qreal height(qreal width) const override {
        qreal h = 0;
        for (const auto& c : _children) h += c->height(width);
        return h;
    }
    qreal naturalWidth() const override {
        qreal w = 0;
        for (const auto& c : _children) w = std::max(w, c->naturalWidth());
        return w;
    }
    qreal minimumWidth() const override {
        qreal w = 0;
        for (const auto& c : _children) w = std::max(w, c->minimumWidth());
        return w;
    }
    void paint(QPainter& painter, const QRectF& rect) const override {
        qreal y = rect.top();
        for (const auto& c : _children) {
            // Asked again at the width of the rectangle, so the children fill the height that
            // height() returned for that width.
            const qreal h = c->height(rect.width());
            c->paint(painter, QRectF(rect.left(), y, rect.width(), h));
            y += h;
        }
    }

  private:
    QList<BlockPtr> _children;
};

// widthsAt() decides the item widths for both height() and paint(), which keeps the two in step.
// minimumWidth() is not overridden, so a row reports its natural width as its minimum.
class RowBlock final : public Block {
  public:
    RowBlock(QList<RowItem> items, VAlign align, qreal spacing)
        : _items(std::move(items)), _align(align), _spacing(spacing) {}

    qreal height(qreal width) const override {
        const QList<qreal> widths = widthsAt(width);
        qreal h = 0;
        for (int i = 0; i < _items.size(); ++i) h = std::max(h, _items[i].block->height(widths[i]));
        return h;
    }
    qreal naturalWidth() const override {
        // An empty row has no gaps; without the max the count would be -1.
        qreal w = _spacing * std::max<qsizetype>(0, _items.size() - 1);
        for (const auto& item : _items)
            w += item.sizing == RowItem::Sizing::fixed ? item.value : item.block->naturalWidth();
        return w;
    }
    void paint(QPainter& painter, const QRectF& rect) const override {
        const QList<qreal> widths = widthsAt(rect.width());
        qreal x = rect.left();
        for (int i = 0; i < _items.size(); ++i) {
            const qreal h = _items[i].block->height(widths[i]);
            // Items shorter than the row are moved by the row's alignment; paint() gives them
            // their own height, not that of the row.
            const qreal y = alignedY(_align, rect.top(), rect.height(), h);
            _items[i].block->paint(painter, QRectF(x, y, widths[i], h));
            x += widths[i] + _spacing;
        }
    }

  private:
    // Splits the width in two passes: fixed and natural items first, then the flex items share the
    // rest by weight. For a width of 200, spacing 10 and items fixed 50, flex 1 and flex 3, the
    // gaps leave 180, the fixed item 130, and the flex items get 32.5 and 97.5.
    QList<qreal> widthsAt(qreal width) const {
        QList<qreal> widths(_items.size(), 0);
        qreal left = width - _spacing * std::max<qsizetype>(0, _items.size() - 1);
        qreal weights = 0;
        for (int i = 0; i < _items.size(); ++i) {
            const RowItem& item = _items[i];
            if (item.sizing == RowItem::Sizing::fixed) widths[i] = item.value;
            // A natural item is capped by what the items before it left over, so the order of the
            // items matters when space is short.
            if (item.sizing == RowItem::Sizing::natural)
                widths[i] = std::min(item.block->naturalWidth(), std::max<qreal>(left, 0));
            if (item.sizing == RowItem::Sizing::flex)
                weights += item.value;
            else
                left -= widths[i];
        }
        // Needs the complete sum of weights, hence a second pass. Fixed items can take more than
        // the width; flex items then get 0 rather than a negative width. With no positive sum of
        // weights they keep 0.
        for (int i = 0; i < _items.size(); ++i)
            if (_items[i].sizing == RowItem::Sizing::flex && weights > 0)
                widths[i] = std::max<qreal>(left, 0) * _items[i].value / weights;
        return widths;
    }

    QList<RowItem> _items;
    VAlign _align;
    qreal _spacing;
};

class BoxBlock final : public Block {
  public:
    BoxBlock(BlockPtr child, qreal padding, qreal border, QColor color)
        : _child(std::move(child)), _padding(padding), _border(border), _color(std::move(color)) {}
    // The child is measured at the width left inside both insets. With padding 4 and border 0.5, a
    // box 100 wide gives its child 91 and adds 9 to the child's height.
    qreal height(qreal width) const override {
        return _child->height(width - 2 * inset()) + 2 * inset();
    }
    qreal naturalWidth() const override { return _child->naturalWidth() + 2 * inset(); }
    qreal minimumWidth() const override { return _child->minimumWidth() + 2 * inset(); }
    void paint(QPainter& painter, const QRectF& rect) const override {
        if (_border > 0) {
            QPen pen(_color, _border * k);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // A pen is centred on the outline it draws, so the rectangle shrinks by half the
            // border to keep the whole stroke inside the box.
            const qreal half = _border / 2;
            painter.drawRect(toDevice(rect.adjusted(half, half, -half, -half)));
        }
        const qreal in = inset();
        _child->paint(painter, rect.adjusted(in, in, -in, -in));
    }

  private:
    // The border takes up space as the padding does, so the child never lies under it.
    qreal inset() const { return _padding + _border; }
    BlockPtr _child;
    qreal _padding;
    qreal _border;
    QColor _color;
};

// Light margin on each side of the code, counted in modules; the QR standard asks for four, which
// readers use to find the symbol.
constexpr int kQuietZone = 4;

// The payload is encoded at construction, so one that cannot be encoded throws before any layout
// starts. The side is kept whatever the width given, and the square is centred in it.
class QrBlock final : public Block {
  public:
    QrBlock(const QString& payload, qreal side) : _matrix(encodeQr(payload)), _side(side) {}
    qreal height(qreal) const override { return _side; }
    qreal naturalWidth() const override { return _side; }
    void paint(QPainter& painter, const QRectF& rect) const override {
        const qreal x0 = alignedX(HAlign::center, rect.left(), rect.width(), _side);
        const QRectF square(x0, rect.top(), _side, _side);
        painter.fillRect(toDevice(square), Qt::white);
        // The quiet zone is part of the side. A code of 21 modules counts 29 with it, so a side of
        // 87 points makes modules of 3 points.
        const int n = _matrix.width + 2 * kQuietZone;
        const qreal module = _side / n;
        for (int y = 0; y < _matrix.width; ++y) {
            int x = 0;
            // Each run of dark modules in a line becomes one rectangle, which keeps the number of
            // drawing calls down and leaves no joints inside a run.
            while (x < _matrix.width) {
                if (!_matrix.dark(x, y)) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < _matrix.width && _matrix.dark(end, y)) ++end;
                // Runs overlap by a hair so that no seam shows between modules.
                painter.fillRect(toDevice(QRectF(square.left() + (x + kQuietZone) * module,
                                                 square.top() + (y + kQuietZone) * module,
                                                 (end - x) * module + 0.01, module + 0.01)),
                                 Qt::black);
                // `end` is a light module or the end of the line, so the scan resumes past the run
                // and always moves forward.
                x = end;
            }
        }
    }

  private:
    QrMatrix _matrix;
    qreal _side;
};

}  // namespace

// Building the block looks up its font, so the first text of a style can throw AppException when
// the fonts are missing.
BlockPtr text(const QString& content, const TextStyle& style, HAlign align, int maxLines) {
    return std::make_shared<TextBlock>(content, style, align, maxLines);
}
BlockPtr spacer(qreal height) {
    return std::make_shared<SpacerBlock>(height);
}
BlockPtr rule(qreal thickness, qreal gap, const QColor& color) {
    return std::make_shared<RuleBlock>(thickness, gap, color);
}
BlockPtr column(QList<BlockPtr> children) {
    return std::make_shared<ColumnBlock>(std::move(children));
}
BlockPtr row(QList<RowItem> items, VAlign align, qreal spacing) {
    return std::make_shared<RowBlock>(std::move(items), align, spacing);
}
BlockPtr box(BlockPtr child, qreal padding, qreal border, const QColor& borderColor) {
    return std::make_shared<BoxBlock>(std::move(child), padding, border, borderColor);
}
BlockPtr qrCode(const QString& payload, qreal side) {
    return std::make_shared<QrBlock>(payload, side);
}

QrMatrix encodeQr(const QString& payload) {
    const QByteArray bytes = payload.toUtf8();
    // Version 0 lets the library pick the smallest symbol that holds the bytes. Level M lets a
    // reader recover about 15 percent of damaged data.
    QRcode* code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    if (!code)
        throw AppException(QStringLiteral("Failed to encode the QR code of %1").arg(payload));
    QrMatrix matrix;
    matrix.width = code->width;
    matrix.modules.resize(std::size_t(code->width) * code->width);
    // The library keeps one byte per module, line by line, and only the lowest bit tells dark from
    // light; the others mark the module's role in the symbol.
    for (std::size_t i = 0; i < matrix.modules.size(); ++i) matrix.modules[i] = code->data[i] & 1;
    // The library allocated the code; it is released once the modules are copied.
    QRcode_free(code);
    return matrix;
}

// ---- tables

class TableSlice final : public Block {
  public:
    // Rows run from `first` up to but not including `last`. The widths must be those the table was
    // measured with, since the slice uses them instead of the width it is given.
    TableSlice(std::shared_ptr<const Table> table, int first, int last, bool withHeader,
               QList<qreal> widths)
        : _owner(std::move(table)),
          _table(*_owner),
          _first(first),
          _last(last),
          _header(withHeader),
          _widths(widths) {}
    qreal height(qreal) const override {
        qreal h = _header ? _table.headerHeight(_widths) : 0;
        for (int r = _first; r < _last; ++r) h += _table.rowHeight(r, _widths);
        return h;
    }
    qreal naturalWidth() const override {
        qreal w = 0;
        for (qreal c : _widths) w += c;
        return w;
    }
    void paint(QPainter& painter, const QRectF& rect) const override {
        qreal y = rect.top();
        if (_header) {
            const qreal h = _table.headerHeight(_widths);
            // Private members of Table are reached through its friend declaration, which names a
            // class of this namespace: inside the unnamed namespace, TableSlice would be another
            // class without access.
            paintRow(painter, _table._header, rect.left(), y, h, true);
            y += h;
        }
        for (int r = _first; r < _last; ++r) {
            const qreal h = _table.rowHeight(r, _widths);
            paintRow(painter, _table._rows[r], rect.left(), y, h, false);
            y += h;
        }
    }

  private:
    // Paints one line of cells, all `h` high whatever their own text needs, so that borders and
    // backgrounds line up.
    void paintRow(QPainter& painter, const QList<Table::CellBlock>& cells, qreal x, qreal y,
                  qreal h, bool header) const {
        const TableSpec& spec = _table.spec();
        for (int c = 0; c < _widths.size(); ++c) {
            const QRectF cell(x, y, _widths[c], h);
            // The background goes first, so that the cell's border and text stay on top of it.
            if (header && spec.headerBackground)
                painter.fillRect(toDevice(cell), *spec.headerBackground);
            if (spec.border > 0) {
                painter.setPen(QPen(Qt::black, spec.border * k));
                painter.setBrush(Qt::NoBrush);
                // The stroke is centred on the cell's edge, so the borders of two neighbours fall
                // on the same line instead of doubling.
                painter.drawRect(toDevice(cell));
            }
            // A row with fewer cells than columns still gets its empty bordered cells; cells past
            // the last column are not painted.
            if (c < cells.size()) {
                const QRectF inner =
                    cell.adjusted(spec.paddingX, spec.paddingY, -spec.paddingX, -spec.paddingY);
                // The same inner width as in rowHeight() and headerHeight(); a different one could
                // wrap the text into more lines than the row has room for.
                const qreal th = cells[c].block->height(inner.width());
                const VAlign valign = header ? VAlign::center : spec.cellVAlign;
                cells[c].block->paint(
                    painter, QRectF(inner.left(), alignedY(valign, inner.top(), inner.height(), th),
                                    inner.width(), th));
            }
            x += _widths[c];
        }
    }

    // Keeps the table alive as long as the slice, since a document can outlive the Flow that made
    // it. _table refers to it and must stay declared after it.
    std::shared_ptr<const Table> _owner;
    const Table& _table;
    int _first;
    int _last;
    bool _header;
    QList<qreal> _widths;
};

// Cell blocks are built once and serve to measure the columns and rows and to paint every slice.
Table::Table(TableSpec spec) : _spec(std::move(spec)) {
    _header = makeRow(_spec.header, _spec.headerStyle, _spec.headerAlign);
    _rows.reserve(_spec.rows.size());
    for (const auto& r : _spec.rows) _rows.append(makeRow(r, _spec.cellStyle, _spec.cellAlign));
}

QList<Table::CellBlock> Table::makeRow(const QList<TableCell>& cells, const TextStyle& style,
                                       HAlign align) const {
    QList<CellBlock> out;
    out.reserve(cells.size());
    for (const TableCell& cell : cells) {
        // A cell's own alignment and style win over those of the header or body.
        const HAlign a = cell.align.value_or(align);
        out.append({text(cell.text, cell.style.value_or(style), a), a});
    }
    return out;
}

// Returns one width per column, padding included. Fixed columns come first; what they leave goes
// to the content and share columns.
QList<qreal> Table::columnWidths(qreal width) const {
    // Without column specifications the header decides how many columns there are.
    const qsizetype n = _spec.columns.isEmpty() ? _header.size() : _spec.columns.size();
    QList<qreal> widths(n, 0), maxW(n, 0), minW(n, 0);
    // Widens each column's natural and minimum widths to its largest cell, so header and rows must
    // both be measured before any width is set.
    auto measure = [&](const QList<CellBlock>& cells) {
        for (int c = 0; c < std::min<qsizetype>(n, cells.size()); ++c) {
            maxW[c] = std::max(maxW[c], cells[c].block->naturalWidth() + 2 * _spec.paddingX);
            minW[c] = std::max(minW[c], cells[c].block->minimumWidth() + 2 * _spec.paddingX);
        }
    };
    measure(_header);
    for (const auto& r : _rows) measure(r);

    auto sizing = [&](int c) {
        return _spec.columns.isEmpty() ? TableColumn::Sizing::content : _spec.columns[c].sizing;
    };
    // `left` is what remains to hand out; sumMax and sumMin are the totals the content columns
    // would like and need.
    qreal left = width, shares = 0, sumMax = 0, sumMin = 0;
    for (int c = 0; c < n; ++c) {
        if (sizing(c) == TableColumn::Sizing::fixed) {
            widths[c] = _spec.columns[c].value;
            left -= widths[c];
        } else if (sizing(c) == TableColumn::Sizing::share) {
            shares += _spec.columns[c].value;
        } else {
            sumMax += maxW[c];
            sumMin += minW[c];
        }
    }
    if (shares > 0) {
        // Content columns take their natural width; shares divide the rest.
        for (int c = 0; c < n; ++c)
            if (sizing(c) == TableColumn::Sizing::content) {
                widths[c] = maxW[c];
                left -= maxW[c];
            }
        // A width of 500 with a fixed column of 100, a content column of 80 and shares 1 and 3
        // leaves 320, split into 80 and 240. When nothing is left the share columns get 0.
        for (int c = 0; c < n; ++c)
            if (sizing(c) == TableColumn::Sizing::share)
                widths[c] = std::max<qreal>(left, 0) * _spec.columns[c].value / shares;
        return widths;
    }
    // Without shares, the content columns fill what is left in one of three ways: stretched in
    // proportion when their natural widths fit, shrunk in proportion when even the minimum widths
    // do not, and otherwise set between minimum and natural width.
    for (int c = 0; c < n; ++c) {
        if (sizing(c) != TableColumn::Sizing::content) continue;
        // Naturals 100 and 50 in 300 become 200 and 100. Minimums 120 and 80 in 100 become 60 and
        // 40, where long words get broken. Minimums 40 and 20 with naturals 160 and 100 in 160
        // share the spare 100 as 120 to 80, giving 100 and 60.
        if (sumMax <= left)
            widths[c] = sumMax > 0 ? maxW[c] + (left - sumMax) * maxW[c] / sumMax : left / n;
        else if (sumMin >= left)
            widths[c] = minW[c] * left / sumMin;
        else
            widths[c] = minW[c] + (left - sumMin) * (maxW[c] - minW[c]) / (sumMax - sumMin);
    }
    return widths;
}

qreal Table::headerHeight(const QList<qreal>& widths) const {
    qreal h = 0;
    for (int c = 0; c < std::min(widths.size(), _header.size()); ++c)
        h = std::max(h, _header[c].block->height(widths[c] - 2 * _spec.paddingX));
    return h + 2 * _spec.paddingY;
}

// The tallest cell at its column's inner width sets the height. Vertical padding is added once per
// row, so a row without cells is still 2 * paddingY high.
qreal Table::rowHeight(int r, const QList<qreal>& widths) const {
    qreal h = 0;
    const auto& cells = _rows[r];
    for (int c = 0; c < std::min(widths.size(), cells.size()); ++c)
        h = std::max(h, cells[c].block->height(widths[c] - 2 * _spec.paddingX));
    return h + 2 * _spec.paddingY;
}

// The slice shares ownership through shared_from_this(), so the table must already be held by a
// shared_ptr, as table() arranges; otherwise this throws std::bad_weak_ptr.
BlockPtr Table::slice(int first, int last, bool withHeader, const QList<qreal>& widths) const {
    return std::make_shared<TableSlice>(shared_from_this(), first, last, withHeader, widths);
}

std::shared_ptr<const Table> table(TableSpec spec) {
    return std::make_shared<Table>(std::move(spec));
}

// ---- pages

PageFormat PageFormat::a4() {
    // Centimetres to points: 2 cm are 56.69 points and the page is 595.28 by 841.89.
    const qreal margin = 2 / 2.54 * 72;
    return {QSizeF(21 / 2.54 * 72, 29.7 / 2.54 * 72), QMarginsF(margin, margin, margin, margin),
            false};
}

// An 8 cm roll with 0.4 cm margins leaves 204.09 points for content. The height of 0 is not used
// by Flow::layout(), which derives it from the content.
PageFormat PageFormat::roll80() {
    const qreal margin = 0.4 / 2.54 * 72;
    return {QSizeF(8 / 2.54 * 72, 0), QMarginsF(margin, margin, margin, margin), true};
}

PageFormat PageFormat::qrSheet() {
    return {a4().size, QMarginsF(16, 16, 16, 16), false};
}

QRectF PageFormat::contentRect() const {
    return QRectF(QPointF(0, 0), size).marginsRemoved(margins);
}

// An item holds either a block or a table, and layout() tells them apart by whether the block is
// set.
void Flow::add(BlockPtr block) {
    _items.append({std::move(block), nullptr});
}

void Flow::add(const std::shared_ptr<const Table>& t) {
    _items.append({nullptr, t});
}

// Works in two passes. The first places the blocks and table slices and thereby finds the number
// of pages; the second sets page sizes and adds header and footer, whose rectangles were kept free
// from the start.
PdfDocument Flow::layout() const {
    // Space between the body and the footer, reserved with the footer's height.
    constexpr qreal kFooterGap = 8;
    const QRectF content =
        _format.heightFollowsContent
            ? QRectF(_format.margins.left(), _format.margins.top(),
                     _format.size.width() - _format.margins.left() - _format.margins.right(),
                     std::numeric_limits<qreal>::max() / 4)
            : _format.contentRect();
    const qreal width = content.width();
    // The page count is not known yet, so the footer is measured with three-digit numbers. It is
    // called again for each page, and its real height should not exceed this one, or it eats into
    // the gap.
    const qreal footerHeight =
        _footer ? _footer(PageContext{999, 999})->height(width) + kFooterGap : 0;
    const qreal pageHeaderHeight = _header ? _header->height(width) : 0;
    const qreal top = content.top() + pageHeaderHeight;
    const qreal bottom = content.bottom() - footerHeight;
    const qreal bodyHeight = bottom - top;

    std::vector<std::vector<PdfDocument::Placed>> pages(1);
    qreal y = top;
    // A roll has a single page, so the request is ignored and y runs on.
    auto newPage = [&] {
        if (_format.heightFollowsContent) return;
        pages.emplace_back();
        y = top;
    };
    auto tooTall = [] {
        return AppException(QStringLiteral(
            "A block of the document is taller than a page and cannot be laid out."));
    };

    for (const Item& item : _items) {
        if (item.block) {
            const qreal h = item.block->height(width);
            if (h > bodyHeight) throw tooTall();
            // The test on y avoids a blank page in front of a block that already starts at the
            // top.
            if (y + h > bottom && y > top) newPage();
            pages.back().push_back({item.block, QRectF(content.left(), y, width, h)});
            y += h;
            continue;
        }
        const Table& t = *item.table;
        const QList<qreal> widths = t.columnWidths(width);
        const qreal headerHeight = t.headerHeight(widths);
        int next = 0;
        bool first = true;
        // Each turn places one slice. The body runs at least once, so a table without rows still
        // gets its header.
        do {
            const bool withHeader = first || t.spec().repeatHeader;
            qreal used = withHeader ? headerHeight : 0;
            // The header is kept together with the row after it, so it is not left alone at the
            // foot of a page.
            const qreal firstRow = next < t.rowCount() ? t.rowHeight(next, widths) : 0;
            if (y + used + firstRow > bottom && y > top) newPage();
            // Header and row have to fit on an empty page; otherwise no page could take the row
            // and the loop would not advance.
            if (used + firstRow > bodyHeight) throw tooTall();
            const int start = next;
            // Takes rows while they fit. With 100 points left, a header of 20 and rows of 30, two
            // rows bring the slice to 80; a third would reach 110 and opens the next slice.
            while (next < t.rowCount()) {
                const qreal h = t.rowHeight(next, widths);
                if (y + used + h > bottom) break;
                used += h;
                ++next;
            }
            pages.back().push_back(
                {t.slice(start, next, withHeader, widths), QRectF(content.left(), y, width, used)});
            y += used;
            first = false;
            if (next < t.rowCount()) newPage();
        } while (next < t.rowCount());
    }

    PdfDocument document;
    const int count = int(pages.size());
    for (int i = 0; i < count; ++i) {
        PdfDocument::Page page;
        // On a roll, y is now the end of the body, so the page closes with the footer's space and
        // the bottom margin.
        page.size = _format.heightFollowsContent
                        ? QSizeF(_format.size.width(), y + _format.margins.bottom() + footerHeight)
                        : _format.size;
        page.items = std::move(pages[std::size_t(i)]);
        // The same block is shared by all pages and goes in front of the body, so it is painted
        // first.
        if (_header)
            page.items.insert(page.items.begin(), {_header, QRectF(content.left(), content.top(),
                                                                   width, pageHeaderHeight)});
        if (_footer) {
            BlockPtr footer = _footer(PageContext{i + 1, count});
            const qreal h = footer->height(width);
            // The footer sits on the bottom margin, so one shorter than measured leaves a wider
            // gap above it.
            const qreal footerTop = page.size.height() - _format.margins.bottom() - h;
            page.items.push_back({footer, QRectF(content.left(), footerTop, width, h)});
        }
        document.addPage(std::move(page));
    }
    return document;
}

// The writer sits in an inner scope so that it is gone before the bytes are returned. At
// kResolution the scale in paint() is 1.
QByteArray PdfDocument::toPdf() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kResolution);
        writer.setCreator(QStringLiteral("Kordavel"));
        writer.setTitle(_title);
        paint(writer);
    }
    return bytes;
}

namespace {

// A page within half a point of A4 gets Qt's named size. Others are given in millimetres, and
// ExactMatch keeps Qt from replacing them with a similar standard size.
QPageSize pageSizeOf(const QSizeF& points) {
    const QSizeF a4 = QPageSize(QPageSize::A4).definitionSize() / 25.4 * 72;
    if (qAbs(points.width() - a4.width()) < 0.5 && qAbs(points.height() - a4.height()) < 0.5)
        return QPageSize(QPageSize::A4);
    return QPageSize(points / 72 * 25.4, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

}  // namespace

void PdfDocument::paint(QPagedPaintDevice& device) const {
    if (_pages.empty()) return;
    // The placed rectangles already include the margins, so the device must start at the edge of
    // the paper. Margins and first page size are set before painting begins, because the first
    // page opens with the painter.
    device.setPageMargins(QMarginsF(0, 0, 0, 0));
    device.setPageSize(pageSizeOf(_pages.front().size));
    QPainter painter;
    if (!painter.begin(&device))
        throw AppException(QStringLiteral("Failed to paint the document: the device refused it."));
    // Each line takes the direction of its first letter, never the interface's: a French label
    // of the Arabic interface reads left to right, an Arabic name right to left.
    painter.setLayoutDirection(Qt::LayoutDirectionAuto);
    // Blocks paint at 1152 units an inch. A printer at 576 dpi gets a scale of 0.5, so the layout
    // stays the same on both.
    const qreal scale = qreal(device.logicalDpiX()) / kResolution;
    for (std::size_t i = 0; i < _pages.size(); ++i) {
        if (i > 0) {
            // A size set while painting applies from the next page on, so it has to come before
            // newPage().
            device.setPageSize(pageSizeOf(_pages[i].size));
            device.newPage();
        }
        // Without the reset, the scale would multiply from page to page.
        painter.resetTransform();
        painter.scale(scale, scale);
        painter.fillRect(toDevice(QRectF(QPointF(0, 0), _pages[i].size)), Qt::white);
        for (const Placed& placed : _pages[i].items) placed.block->paint(painter, placed.rect);
    }
    painter.end();
}

}  // namespace kordavel::pdf
