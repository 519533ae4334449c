#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPagedPaintDevice;

// A small layout layer over QPainter: blocks measured in points (72 to the inch), a flow that
// spreads them over pages, and a document that paints itself on a PDF writer or a printer.
namespace kordavel::pdf {

// The bundled face that draws the Arabic letters of a text; Latin text is always Liberation Sans.
enum class ArabicFace { cairo, tajawal };

struct TextStyle {
    qreal size = 10;
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;
    ArabicFace arabic = ArabicFace::cairo;

    TextStyle withSize(qreal s) const { return {s, bold, italic, color, arabic}; }
    TextStyle asBold() const { return {size, true, italic, color, arabic}; }
};

enum class HAlign { left, center, right };
enum class VAlign { top, center, bottom };

// An immutable piece of content: asked for its height at a width, then painted in a rectangle of
// that width and height.
class Block {
  public:
    virtual ~Block() = default;
    virtual qreal height(qreal width) const = 0;
    // The width it takes without wrapping.
    virtual qreal naturalWidth() const = 0;
    // The narrowest width it can take (its longest word, for text).
    virtual qreal minimumWidth() const { return naturalWidth(); }
    virtual void paint(QPainter& painter, const QRectF& rect) const = 0;
};
using BlockPtr = std::shared_ptr<const Block>;

BlockPtr text(const QString& content, const TextStyle& style = {}, HAlign align = HAlign::left,
              int maxLines = 0);
BlockPtr spacer(qreal height);
// A horizontal line across the width, with `gap` of space above and below.
BlockPtr rule(qreal thickness = 0.5, qreal gap = 2, const QColor& color = Qt::black);
// Children stacked top to bottom, each as wide as the column.
BlockPtr column(QList<BlockPtr> children);

struct RowItem {
    enum class Sizing { natural, flex, fixed };
    BlockPtr block;
    Sizing sizing = Sizing::flex;
    qreal value = 1;  // flex weight or fixed width
};
// Children side by side; natural ones take their width, flex ones share what is left.
BlockPtr row(QList<RowItem> items, VAlign align = VAlign::top, qreal spacing = 0);
// A child inside padding and an optional border.
BlockPtr box(BlockPtr child, qreal padding, qreal border = 0.5,
             const QColor& borderColor = Qt::black);
// A QR code of the payload, `side` points square, black modules on white with a quiet zone.
BlockPtr qrCode(const QString& payload, qreal side);

// The encoded modules of a payload (true = dark), row by row, without quiet zone.
struct QrMatrix {
    int width = 0;
    std::vector<bool> modules;
    bool dark(int x, int y) const { return modules[std::size_t(y) * width + x]; }
};
QrMatrix encodeQr(const QString& payload);

struct TableColumn {
    enum class Sizing { content, fixed, share };
    Sizing sizing = Sizing::content;
    qreal value = 1;  // fixed width or share of what the fixed columns leave
};

struct TableCell {
    QString text;
    std::optional<TextStyle> style{};
    std::optional<HAlign> align{};
};

struct TableSpec {
    QList<TableColumn> columns;  // empty: every column follows its content
    QList<TableCell> header;
    QList<QList<TableCell>> rows;
    TextStyle headerStyle{};
    TextStyle cellStyle{};
    HAlign headerAlign = HAlign::center;
    HAlign cellAlign = HAlign::left;
    VAlign cellVAlign = VAlign::bottom;
    qreal paddingX = 5;
    qreal paddingY = 5;
    qreal border = 1;
    std::optional<QColor> headerBackground{};
    bool repeatHeader = true;
};

class Table;
std::shared_ptr<const Table> table(TableSpec spec);

struct PageFormat {
    QSizeF size;
    QMarginsF margins;
    // The page is exactly as tall as its content (the receipt roll); never more than one page.
    bool heightFollowsContent = false;

    static PageFormat a4();
    static PageFormat roll80();
    static PageFormat qrSheet();
    QRectF contentRect() const;
};

struct PageContext {
    int page = 1;
    int pages = 1;
};

// A laid-out document: pages of placed blocks. Painting it gives the same pages on any device.
class PdfDocument {
  public:
    struct Placed {
        BlockPtr block;
        QRectF rect;
    };
    struct Page {
        QSizeF size;
        std::vector<Placed> items;
    };

    void addPage(Page page) { _pages.push_back(std::move(page)); }
    const std::vector<Page>& pages() const { return _pages; }
    int pageCount() const { return int(_pages.size()); }

    void setTitle(const QString& title) { _title = title; }
    const QString& title() const { return _title; }

    // The document as PDF bytes, fonts embedded.
    QByteArray toPdf() const;
    // Paints every page on a PDF writer or a printer, each page at its own size.
    void paint(QPagedPaintDevice& device) const;

  private:
    std::vector<Page> _pages;
    QString _title;
};

// Lays blocks top to bottom over pages: a block that does not fit on what is left of a page moves
// whole to the next; a table breaks between rows and repeats its header; the footer is laid out
// once the page count is known.
class Flow {
  public:
    explicit Flow(PageFormat format) : _format(std::move(format)) {}
    void setFooter(std::function<BlockPtr(const PageContext&)> footer) {
        _footer = std::move(footer);
    }
    // A block repeated at the top of every page; the body starts below it.
    void setHeader(BlockPtr header) { _header = std::move(header); }
    void add(BlockPtr block);
    void add(const std::shared_ptr<const Table>& table);
    // Throws AppException when one block is taller than a page.
    PdfDocument layout() const;

  private:
    struct Item {
        BlockPtr block;
        std::shared_ptr<const Table> table;
    };
    PageFormat _format;
    std::function<BlockPtr(const PageContext&)> _footer;
    BlockPtr _header;
    QList<Item> _items;
};

// A text table that can be cut between rows.
class Table : public std::enable_shared_from_this<Table> {
  public:
    explicit Table(TableSpec spec);
    const TableSpec& spec() const { return _spec; }
    QList<qreal> columnWidths(qreal width) const;
    qreal headerHeight(const QList<qreal>& widths) const;
    qreal rowHeight(int row, const QList<qreal>& widths) const;
    // Rows [first, last) with the header on top when asked.
    BlockPtr slice(int first, int last, bool withHeader, const QList<qreal>& widths) const;
    int rowCount() const { return int(_rows.size()); }

  private:
    struct CellBlock {
        BlockPtr block;
        HAlign align;
    };
    QList<CellBlock> makeRow(const QList<TableCell>& cells, const TextStyle& style,
                             HAlign align) const;
    TableSpec _spec;
    QList<CellBlock> _header;
    QList<QList<CellBlock>> _rows;
    friend class TableSlice;
};

}  // namespace kordavel::pdf
