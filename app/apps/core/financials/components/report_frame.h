#pragma once

#include "core/components/basics/text_views.h"
#include "core/components/responsive/device_size.h"
#include "core/services/pdf/layout/pdf_layout.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;

namespace kordavel {

class PrintDialog;

// The outer margin of a report on its four sides: 8 on phones, 12 on tablets, 18 on desktops.
int reportPadding(DeviceSize size);

// A report's title and its actions: on phones the title above the actions, which wrap (8 apart
// both ways; no gap when there is no action); elsewhere one row, the title taking the room left,
// the actions 8 apart.
class ReportHeader : public QWidget {
    Q_OBJECT
  public:
    ReportHeader(QWidget* title, QList<QWidget*> actions, DeviceSize size,
                 QWidget* parent = nullptr);
    DeviceSize size() const { return _size; }

  private:
    DeviceSize _size;
};

// A report page: the report built for the window's width (phone up to 480, tablet up to 1024,
// desktop above); the desktop layout keeps `desktopMinimum` of width and scrolls sideways in a
// narrower space. Each layout is named "<name>_mobile", "<name>_tablet" or "<name>_desktop".
class ReportPage : public QWidget {
    Q_OBJECT
  public:
    using Builder = std::function<QWidget*(DeviceSize size)>;
    ReportPage(const QString& name, int desktopMinimum, Builder report, QWidget* parent = nullptr);
};

namespace report {

// A label in a design size and weight; plain text.
QLabel* label(const QString& text, double size = 14, QFont::Weight weight = QFont::Normal,
              const QString& name = {}, QWidget* parent = nullptr);
// Colours a label by a role read now (the reports rebuild on every change of theme).
void tint(QLabel* label, const QColor& colour);
// A label and its figure at the two ends of a row (the figure named `name`, its label
// "<name>_label"), both bold when `bold`; the figure in `colour` when one is given.
QWidget* figureRow(const QString& label, const QString& value, const QString& name, bool bold,
                   const QColor& colour = {});
// The small grey help line under a report's header.
QLabel* helpLine(const QString& text);
// A message centred in the space it is given.
QWidget* centred(const QString& text, const QString& name, const QColor& colour = {});
// A progress indicator centred in the space it is given.
QWidget* busy(const QString& name);
// A thin horizontal rule in a space `height` high.
QWidget* divider(int height = 1, double thickness = 1);
// A card with rounded corners (12) and the given inner margin.
QFrame* card(int padding, QWidget* parent = nullptr);
// The filled "Export PDF" button.
QPushButton* exportButton(QWidget* parent = nullptr);
// Builds the document and hands it to the print dialog under `fileName`; a failure shows in the
// error snack bar. Runs detached, owned by `owner`.
void exportPdf(QWidget* owner, PrintDialog& print, QString fileName,
               std::function<QCoro::Task<pdf::PdfDocument>()> build);

}  // namespace report

}  // namespace kordavel
