#pragma once

#include "core/components/seams/screen_seams.h"
#include "tests/support/test_clock.h"

#include <QList>
#include <QPrinter>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

namespace kordavel::test {

// The print dialog's double: records the document names asked for; when it accepts, the pages
// are painted on a PDF printer in a temporary folder (`lastPdf`).
class RecordingPrintDialog : public PrintDialog {
  public:
    bool accept = true;
    QStringList asked;
    QString lastPdf;

    QCoro::Task<bool> print(QWidget*, QString documentName, Painter paint) override {
        asked << documentName;
        if (!accept) co_return false;
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        lastPdf = _folder.filePath(QStringLiteral("printed-%1.pdf").arg(asked.size()));
        printer.setOutputFileName(lastPdf);
        paint(printer);
        co_return true;
    }

  private:
    QTemporaryDir _folder;
};

// The file dialogs' double: answers the scripted paths in order (none once they run out) and
// records each title asked.
class ScriptedFileDialogs : public FileDialogs {
  public:
    QList<std::optional<QString>> answers;
    QStringList titles;
    QStringList suggested;

    QCoro::Task<std::optional<QString>> saveFile(QWidget*, QString title, QString suggestedName,
                                                 QString) override {
        titles << title;
        suggested << suggestedName;
        co_return next();
    }
    QCoro::Task<std::optional<QString>> openFile(QWidget*, QString title, QString) override {
        titles << title;
        co_return next();
    }

  private:
    std::optional<QString> next() {
        if (answers.isEmpty()) return std::nullopt;
        return answers.takeFirst();
    }
};

class ScriptedImagePicker : public ImagePicker {
  public:
    std::optional<PickedImage> answer;
    int asked = 0;
    QCoro::Task<std::optional<PickedImage>> pickImage(QWidget*, QString) override {
        ++asked;
        co_return answer;
    }
};

class ScriptedDatePicker : public DatePicker {
  public:
    std::optional<QDate> date;
    std::optional<DateRange> range;
    int asked = 0;
    QCoro::Task<std::optional<QDate>> pickDate(QWidget*, QString, QDate, QDate, QDate) override {
        ++asked;
        co_return date;
    }
    QCoro::Task<std::optional<DateRange>> pickDateRange(QWidget*, QString, DateRange, QDate,
                                                        QDate) override {
        ++asked;
        co_return range;
    }
};

// Records each address; `accept` false stands for a system that cannot open it.
class RecordingUrlOpener : public UrlOpener {
  public:
    QList<QUrl> opened;
    bool accept = true;
    bool open(const SafeUrl& url) override {
        opened << url.url();
        return accept;
    }
};

class MemoryClipboard : public Clipboard {
  public:
    QString value;
    void setText(const QString& text) override { value = text; }
    QString text() const override { return value; }
};

// Every seam's double, for a screen test.
struct TestSeams {
    RecordingPrintDialog print;
    ScriptedFileDialogs files;
    ScriptedImagePicker images;
    ScriptedDatePicker dates;
    RecordingUrlOpener urls;
    MemoryClipboard clipboard;
    ManualClock clock;

    ScreenSeams seams() { return {print, files, images, dates, urls, clipboard, clock}; }
};

}  // namespace kordavel::test
