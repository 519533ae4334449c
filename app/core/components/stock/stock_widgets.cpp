/*
 * Shows stock levels as a badge, as a matrix of variants and as a catalogue cell that can open the
 * variants in a dialog. VariantStockMatrix builds its cells once from a VariantStockGrid and keeps
 * a list of setters for the translated texts, which it runs again on a language change.
 * CatalogStockCell shows one total for the product and, on a click or key, opens a dialog holding
 * the matrix, or a plain list when the variants form no grid. Colours are passed as functions, so
 * that they are looked up when needed and not stored.
 */
#include "core/components/stock/stock_widgets.h"

#include "core/components/basics/app_icons.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Leaves the out of stock case to the last return, so the function has a result for any value. The
// switch has no default, which lets a compiler warn when a status is added.
QString stockStatusKey(StockStatus status) {
    switch (status) {
        case StockStatus::inStock:
            return QStringLiteral("stock_status.in");
        case StockStatus::lowStock:
            return QStringLiteral("stock_status.low");
        case StockStatus::outOfStock:
            break;
    }
    return QStringLiteral("stock_status.out");
}

// The level colour of a matrix cell (the palette's status roles).
QColor cellColour(const Decimal& quantity) {
    // The quantity is first turned into a status, so the cells share their thresholds with the
    // badges. The colours differ from those of stockStatusColour(), which has roles of its own.
    switch (stockStatusForQuantity(quantity)) {
        case StockStatus::inStock:
            return AppColors::success();
        case StockStatus::lowStock:
            return AppColors::warning();
        case StockStatus::outOfStock:
            break;
    }
    return AppColors::danger();
}

// One cell of the matrix: lines of text on a fill.
class MatrixCell : public QWidget {
  public:
    MatrixCell(ColourRole fill, QWidget* parent = nullptr)
        : QWidget(parent), _fill(std::move(fill)) {
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(12, 8, 12, 8);
        _column->setSpacing(0);
        followThemeMode(this);
    }
    // Adds a line below the earlier ones and returns it, so that the caller can set its text now
    // or from a setter later. The layout gives the label to the cell, which then owns it.
    ElidedLabel* addLine(double size, QFont::Weight weight, ColourRole colour) {
        auto* line = new ElidedLabel;
        line->setAlignment(Qt::AlignCenter);
        // The columns fit their content: no cell is cut.
        line->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        AppFonts::apply(line, size, weight);
        line->setColour(std::move(colour));
        _column->addWidget(line);
        return line;
    }
    std::function<void()> onTap;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The surface goes down first because the fill may be transparent or only a tint. Without
        // it, the border colour that MatrixTable paints over its whole area would show through the
        // cell.
        p.fillRect(rect(), AppColors::surface());
        p.fillRect(rect(), _fill());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (onTap && event->button() == Qt::LeftButton) onTap();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Gives the keyboard the same action as the mouse. A cell without onTap passes these keys
        // on to the base class like any other.
        if (onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                      event->key() == Qt::Key_Space)) {
            onTap();
            return;
        }
        QWidget::keyPressEvent(event);
    }

  private:
    ColourRole _fill;
    QVBoxLayout* _column;
};

// The lines between the cells and the rounded outline.
class MatrixTable : public QWidget {
  public:
    explicit MatrixTable(QWidget* parent = nullptr) : QWidget(parent) { followThemeMode(this); }
    // Called once the table has taken the size of its content again.
    std::function<void()> fitted;

  protected:
    // The table is no layout's item (the scroll area shows it at its own size), so nothing
    // resizes it when a text or a font of its cells changes: it follows its content itself.
    bool event(QEvent* event) override {
        // The base class handles the event first; only then is the size taken from the new layout.
        // fitted comes last, since the scroll area's height depends on the result, and it may
        // still be unset.
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::LayoutRequest) {
            adjustSize();
            if (fitted) fitted();
        }
        return handled;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::border(), 1));
        // The whole area is filled with the line colour. The cells cover it except for the grid's
        // margin and spacing of 1, and what stays visible there forms the lines.
        p.setBrush(AppColors::border());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

}  // namespace

QColor stockStatusColour(StockStatus status) {
    switch (status) {
        case StockStatus::inStock:
            return AppColors::stockIn();
        case StockStatus::lowStock:
            return AppColors::stockLow();
        case StockStatus::outOfStock:
            break;
    }
    return AppColors::stockOut();
}

// The base class is built before _status is set, so the text and the colour functions use the
// parameter here. The member serves the later language changes.
StockStatusBadge::StockStatusBadge(StockStatus status, QWidget* parent)
    : Pill(
          translate(stockStatusKey(status)),
          Look{.text = [status] { return stockStatusColour(status); },
               .fill = [status] { return AppColors::withOpacity(stockStatusColour(status), 0.12); },
               .outline = [status] { return stockStatusColour(status); },
               .fontSize = 11,
               .weight = QFont::Bold,
               .radius = 12,
               .horizontalPadding = 8,
               .verticalPadding = 2},
          parent),
      _status(status) {
    setObjectName(QStringLiteral("stock_status_badge"));
    followLanguage(this, [this] { setText(translate(stockStatusKey(_status))); });
}

// The grid is made from the variants before build() reads it, and build() fills _texts before
// retranslate() runs them. The headers and row labels have no text until that first run.
VariantStockMatrix::VariantStockMatrix(QList<ProductModel> variants, CellTap onCellTap,
                                       QWidget* parent)
    : QWidget(parent), _grid(VariantStockGrid::of(variants)), _onCellTap(std::move(onCellTap)) {
    setObjectName(QStringLiteral("variant_stock_matrix"));
    build();
    followLanguage(this, [this] { retranslate(); });
    retranslate();
}

void VariantStockMatrix::retranslate() {
    for (const auto& set : _texts) set();
    // An empty grid leaves no table and no scroll area, so there is nothing to measure.
    if (!_table) return;
    // The table keeps the width of its texts and scrolls sideways when the room is narrower.
    _table->adjustSize();
    fitScroll();
}

// Reserves the table's height plus that of the sideways scroll bar. The upright bar is switched
// off, so without the extra room the sideways bar would hide part of the last row. A table 120
// high with a bar of 14 gives a minimum of 134.
void VariantStockMatrix::fitScroll() {
    _scroll->setMinimumHeight(_table->sizeHint().height() +
                              _scroll->horizontalScrollBar()->sizeHint().height());
}

void VariantStockMatrix::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (_grid.isEmpty()) {
        // An explicit hide() also keeps the widget hidden when its parent is shown later.
        hide();
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("variant_stock_scroll"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* table = new MatrixTable;
    auto* grid = new QGridLayout(table);
    // Margin and spacing must stay above zero, as the lines of the table are the gaps between the
    // cells.
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(1);

    const auto header = [] { return AppColors::surfaceMuted(); };
    const auto plain = [] { return QColor(Qt::transparent); };
    const QStringList rowOptions = _grid.rowOptions();
    const bool hasRowOptions = !rowOptions.isEmpty();
    auto headerCell = [&](int row, int col, TextSource text, const QString& name) {
        auto* cell = new MatrixCell(header);
        cell->setObjectName(name);
        ElidedLabel* line =
            cell->addLine(12, QFont::DemiBold, [] { return AppColors::textSecondary(); });
        // The setter outlives build(), so it copies the label pointer and the text source.
        // Capturing by reference, as the enclosing lambda does, would leave it with dead locals.
        _texts << [line, text] { line->setText(text()); };
        grid->addWidget(cell, row, col);
        return line;
    };
    // For figures, which need no translation: the text is set once and no setter is kept.
    auto valueCell = [&](int row, int col, const QString& text, const QString& name,
                         ColourRole fill) {
        auto* cell = new MatrixCell(fill);
        cell->setObjectName(name);
        cell->addLine(14, QFont::Bold, [] { return AppColors::textPrimary(); })->setText(text);
        grid->addWidget(cell, row, col);
        return cell;
    };

    const QString corner = hasRowOptions ? rowOptions.join(VariantStockGrid::separator()) +
                                               QStringLiteral(" \\ ") + _grid.columnOption()
                                         : _grid.columnOption();
    headerCell(0, 0, plainText(corner), QStringLiteral("matrix_corner"));
    for (int c = 0; c < _grid.columns().size(); ++c)
        headerCell(0, c + 1, plainText(_grid.columns().at(c)), QStringLiteral("matrix_column"));
    // Column 0 holds the row labels, so values start at 1. With three columns the values take 1 to
    // 3 and the total takes 4.
    const int totalColumn = int(_grid.columns().size()) + 1;
    headerCell(0, totalColumn, trText(QStringLiteral("variant_stock.total")),
               QStringLiteral("matrix_total_header"));

    for (int r = 0; r < _grid.rows().size(); ++r) {
        const QString rowKey = _grid.rows().at(r);
        auto* rowLabel = new MatrixCell(plain);
        rowLabel->setObjectName(QStringLiteral("matrix_row_label"));
        ElidedLabel* line =
            rowLabel->addLine(14, QFont::Bold, [] { return AppColors::textPrimary(); });
        // Without row options the key has nothing to tell the reader, so a translated text stands
        // in its place; it is chosen inside the setter to follow the language.
        _texts << [line, rowKey, hasRowOptions] {
            line->setText(hasRowOptions ? rowKey
                                        : translate(QStringLiteral("variant_stock.on_hand")));
        };
        grid->addWidget(rowLabel, r + 1, 0);
        for (int c = 0; c < _grid.columns().size(); ++c) {
            const QString columnValue = _grid.columns().at(c);
            // Not every combination of options need exist as a variant. A gap gets a dash and a
            // tooltip instead of a zero, which would read as a product that is out of stock.
            const std::optional<ProductModel> variant = _grid.at(rowKey, columnValue);
            MatrixCell* cell = nullptr;
            if (!variant) {
                cell = new MatrixCell(plain);
                cell->addLine(14, QFont::Normal, [] { return AppColors::textMuted(); })
                    ->setText(QStringLiteral("—"));
                _texts << [cell] {
                    cell->setToolTip(translate(QStringLiteral("variant_stock.not_made")));
                };
                cell->setObjectName(QStringLiteral("variant_cell_empty"));
            } else {
                // The quantities are copied out because the colour functions and setters use them
                // long after this loop's variant is gone.
                const Decimal onHand = variant->quantity();
                // The background is a 10% tint of the colour the figure itself takes, so both
                // always show the same level.
                cell = new MatrixCell(
                    [onHand] { return AppColors::withOpacity(cellColour(onHand), 0.10); });
                cell->setObjectName(QStringLiteral("variant_cell"));
                cell->addLine(14, QFont::Bold, [onHand] { return cellColour(onHand); })
                    ->setText(onHand.toString());
                const Decimal reserved = variant->reservedQuantity();
                const Decimal expected = variant->previewQuantity();
                // Zero and negative amounts add no line, so a cell with nothing reserved or
                // expected shows only its stock figure.
                if (reserved.sign() > 0) {
                    ElidedLabel* l =
                        cell->addLine(10, QFont::Normal, [] { return AppColors::textSecondary(); });
                    _texts << [l, reserved] {
                        l->setText(translate(QStringLiteral("stockcell.reserved_n"),
                                             {{QStringLiteral("qty"), reserved.toString()}}));
                    };
                }
                if (expected.sign() > 0) {
                    ElidedLabel* l =
                        cell->addLine(10, QFont::Normal, [] { return AppColors::textSecondary(); });
                    _texts << [l, expected] {
                        l->setText(translate(QStringLiteral("stockcell.expected_n"),
                                             {{QStringLiteral("qty"), expected.toString()}}));
                    };
                }
                cell->setToolTip(variant->variantLabel());
                // Screen readers get label and figure together, for example "Red: 5", as the
                // figure alone would not say which variant it belongs to.
                cell->setAccessibleName(variant->variantLabel() + QStringLiteral(": ") +
                                        onHand.toString());
                // A cell reacts only when there is a handler and the variant has an id. Strong
                // focus lets it be reached by Tab as well as by a click, and keyPressEvent() needs
                // that focus.
                if (_onCellTap && variant->id()) {
                    cell->setCursor(Qt::PointingHandCursor);
                    cell->setFocusPolicy(Qt::StrongFocus);
                    cell->onTap = [this, tapped = *variant] {
                        // The task holds copies of the handler and the variant, so the work itself
                        // does not read them from the matrix.
                        startDetached(
                            this, [tap = _onCellTap, tapped] { return tap(tapped); },
                            QStringLiteral("Stock cell action"));
                    };
                }
            }
            // The filled cells share one object name, and so do the empty ones; row and column
            // tell them apart.
            cell->setProperty("row", rowKey);
            cell->setProperty("column", columnValue);
            grid->addWidget(cell, r + 1, c + 1);
        }
        valueCell(r + 1, totalColumn, _grid.rowTotal(rowKey).toString(),
                  QStringLiteral("matrix_row_total"), plain);
    }
    // The totals row stands right below the values: with four rows, these take grid rows 1 to 4
    // and the totals take row 5. Without row options it is left out, and the row label then shows
    // the on hand text.
    if (hasRowOptions) {
        const int totals = int(_grid.rows().size()) + 1;
        headerCell(totals, 0, trText(QStringLiteral("variant_stock.total")),
                   QStringLiteral("matrix_totals_label"));
        for (int c = 0; c < _grid.columns().size(); ++c)
            valueCell(totals, c + 1, _grid.columnTotal(_grid.columns().at(c)).toString(),
                      QStringLiteral("matrix_column_total"), header);
        valueCell(totals, totalColumn, _grid.total().toString(),
                  QStringLiteral("matrix_grand_total"), header);
    }
    // The table already has its layout here, as QScrollArea requires for a widget it is to show.
    // The scroll area owns the table from now on.
    scroll->setWidget(table);
    // The table keeps its own size rather than being squeezed to the view; that is what makes
    // sideways scrolling possible and why MatrixTable resizes itself.
    scroll->setWidgetResizable(false);
    _table = table;
    _scroll = scroll;
    // fitScroll() reads both _table and _scroll, so they are set before the table can call it.
    table->fitted = [this] { fitScroll(); };
    column->addWidget(scroll);

    // With two or more row options, a matrix row stands for a combination of values, so the sum
    // for one value is spread over several rows. Each option therefore gets a line of its own:
    // Colour with Red 5 and Blue 3 starts "Colour: Red 5", then the separator and "Blue 3".
    if (rowOptions.size() >= 2) {
        for (const QString& option : rowOptions) {
            QStringList entries;
            for (const auto& [value, sum] : _grid.totalsFor(option))
                entries << value + u' ' + sum.toString();
            auto* line = new ElidedLabel(option + QStringLiteral(": ") +
                                         entries.join(VariantStockGrid::separator()));
            line->setObjectName(QStringLiteral("matrix_option_totals"));
            line->setMaxLines(0);
            line->setColour([] { return AppColors::textSecondary(); });
            AppFonts::apply(line, 12);
            column->addWidget(line);
        }
    }
}

// A service has no stock to show and gets a pill; other products get a badge and their total. The
// total is read once here, so a changed catalogue needs a new cell.
CatalogStockCell::CatalogStockCell(ProductCatalogModel catalog, QWidget* parent)
    : QWidget(parent), _catalog(std::move(catalog)) {
    setObjectName(QStringLiteral("catalog_stock_cell"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (_catalog.productType() == ProductType::service) {
        // The pill starts empty; retranslate() gives it its text at the end of the constructor.
        _service = new Pill(
            QString(),
            Pill::Look{.text = [] { return AppColors::textSecondary(); },
                       .fill = [] { return AppColors::withOpacity(AppColors::textMuted(), 0.12); },
                       .outline = [] { return AppColors::border(); },
                       .fontSize = 12,
                       .weight = QFont::DemiBold,
                       .radius = 12});
        _service->setObjectName(QStringLiteral("stock_service_pill"));
        row->addWidget(_service);
    } else {
        const Decimal total = _catalog.totalQuantity();
        row->addWidget(new StockStatusBadge(stockStatusForQuantity(total)));
        auto* figure = new ElidedLabel(total.toString());
        figure->setObjectName(QStringLiteral("stock_total"));
        AppFonts::apply(figure, 14, QFont::DemiBold);
        row->addWidget(figure);
        // This flag decides alone whether the cell can be opened: the cursor, the focus, the
        // tooltip and both input handlers depend on it.
        _opensVariants = _catalog.hasVariants();
        if (_opensVariants) {
            auto* icon =
                new IconView(AppIcon::infoOutline, 14, [] { return AppColors::textSecondary(); });
            icon->setObjectName(QStringLiteral("stock_variants_icon"));
            row->addWidget(icon);
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        }
    }
    row->addStretch(1);
    followLanguage(this, [this] { retranslate(); });
    retranslate();
}

// Rebuilds the tooltip from a heading and one line per variant, such as "Red: 5". A cell that does
// not open has its tooltip cleared and leaves before the accessible name is set.
void CatalogStockCell::retranslate() {
    if (_service) _service->setText(translate(QStringLiteral("stockcell.service")));
    if (!_opensVariants) {
        setToolTip(QString());
        return;
    }
    QStringList lines{translate(QStringLiteral("stockcell.per_variant"))};
    // A catalogue without a product list counts as one with an empty list, which leaves just the
    // heading.
    for (const ProductModel& variant : _catalog.products().value_or(QList<ProductModel>())) {
        QString line =
            variant.variantLabel() + QStringLiteral(": ") + variant.quantity().toString();
        if (variant.reservedQuantity().sign() > 0)
            line += translate(QStringLiteral("stockcell.reserved"),
                              {{QStringLiteral("qty"), variant.reservedQuantity().toString()}});
        lines << line;
    }
    setToolTip(lines.join(u'\n'));
    setAccessibleName(lines.first());
}

void CatalogStockCell::mouseReleaseEvent(QMouseEvent* event) {
    // Only the left button opens the dialog; the event goes on to the base class in either case.
    if (_opensVariants && event->button() == Qt::LeftButton) showVariants();
    QWidget::mouseReleaseEvent(event);
}

void CatalogStockCell::keyPressEvent(QKeyEvent* event) {
    if (_opensVariants && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                           event->key() == Qt::Key_Space)) {
        showVariants();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returns null when the cell does not open. Otherwise the dialog is already open on return, and as
// it deletes itself on closing, the caller must not keep the pointer beyond that.
AppDialog* CatalogStockCell::showVariants() {
    if (!_opensVariants) return nullptr;
    const QString name = _catalog.name().value_or(QString());
    // The title is a function so that its translated part can be asked for again; the name is
    // copied and does not depend on the cell.
    auto* dialog = new AppDialog(this, [name] {
        return name + QStringLiteral(" — ") + translate(QStringLiteral("stockcell.per_variant"));
    });
    dialog->setObjectName(QStringLiteral("variant_stock_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QList<ProductModel> variants = _catalog.products().value_or(QList<ProductModel>());
    auto* scroll = new QScrollArea;
    scroll->setFixedWidth(520);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The matrix hides itself when its grid is empty, which would leave the dialog blank, so the
    // grid is tested first and a list is used instead. No tap handler is handed to the matrix
    // here.
    if (!VariantStockGrid::of(variants).isEmpty()) {
        column->addWidget(new VariantStockMatrix(variants));
    } else {
        for (const ProductModel& variant : variants) {
            auto* line = new QWidget;
            line->setObjectName(QStringLiteral("variant_line"));
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(10);
            row->addWidget(new StockStatusBadge(stockStatusForQuantity(variant.quantity())));
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            // A variant without a label is shown by its id, such as "#12", or as "#0" when it has
            // no id either.
            const QString label =
                variant.variantLabel().isEmpty()
                    ? QStringLiteral("#") + QString::number(variant.id().value_or(0))
                    : variant.variantLabel();
            auto* title = new ElidedLabel(label);
            title->setObjectName(QStringLiteral("variant_line_label"));
            texts->addWidget(title);
            QStringList extra;
            if (variant.reservedQuantity().sign() > 0)
                extra << translate(
                    QStringLiteral("stockcell.reserved_n"),
                    {{QStringLiteral("qty"), variant.reservedQuantity().toString()}});
            if (variant.previewQuantity().sign() > 0)
                extra << translate(QStringLiteral("stockcell.expected_n"),
                                   {{QStringLiteral("qty"), variant.previewQuantity().toString()}});
            // The second line is made only when something is reserved or expected; with both, a
            // dot separates them.
            if (!extra.isEmpty()) {
                auto* more = new ElidedLabel(extra.join(QStringLiteral(" · ")));
                more->setColour([] { return AppColors::textSecondary(); });
                AppFonts::apply(more, 12);
                texts->addWidget(more);
            }
            row->addLayout(texts, 1);
            auto* figure = new ElidedLabel(variant.quantity().toString());
            AppFonts::apply(figure, 14, QFont::DemiBold);
            row->addWidget(figure);
            column->addWidget(line);
        }
    }
    // The stretch takes up spare height, so that a few lines stay together at the top.
    column->addStretch(1);
    scroll->setWidget(body);
    // The content decides the height up to a limit: a body of 300 asks for 308, while one of 600
    // stops at 480 and scrolls. The hint is read only now, with the rows in place.
    scroll->setMinimumHeight(qMin(480, body->sizeHint().height() + 8));
    dialog->setContent(scroll);
    // As the only button added here, it is marked both as the default and as the cancel choice.
    dialog->addButton(DialogButton{.objectName = QStringLiteral("variant_stock_close"),
                                   .label = trText(QStringLiteral("common.close")),
                                   .isDefault = true,
                                   .isCancel = true});
    dialog->open();
    return dialog;
}

}  // namespace kordavel
