#pragma once

#include "core/models/company/company_model.h"
#include "core/services/pdf/layout/pdf_layout.h"
#include "tests/support/fixed_company.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace kordavel::test {

// The company the builders read, as the company service would answer it.
using StoredCompany = FixedCompany;

inline CompanyModel sampleCompany(TaxRegime regime = TaxRegime::real) {
    return CompanyModel(CompanyModel::Fields{
        .nif = QStringLiteral("000216001234567"),
        .companyName = QStringLiteral("Atlas Négoce"),
        .address = AddressModel(AddressModel::Fields{.address1 = QStringLiteral("12 rue Didouche"),
                                                     .city = QStringLiteral("Alger"),
                                                     .countryId = QStringLiteral("DZ"),
                                                     .postalCode = QStringLiteral("16000")}),
        .phone = QStringLiteral("021 00 00 00"),
        .taxRegime = regime,
    });
}

// A produced PDF read back with poppler's tools.
class PdfFile {
  public:
    explicit PdfFile(const pdf::PdfDocument& document, const QString& name = QStringLiteral("doc"))
        : _path(_dir.filePath(name + QStringLiteral(".pdf"))) {
        QFile file(_path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        _bytes = document.toPdf();
        file.write(_bytes);
    }

    const QString& path() const { return _path; }
    const QByteArray& bytes() const { return _bytes; }

    // The text of every page, laid out as printed (pages split at form feeds).
    QStringList pages() const {
        QStringList pages = run(QStringLiteral("pdftotext"),
                                {QStringLiteral("-layout"), _path, QStringLiteral("-")})
                                .split(QChar(u'\f'));
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
        return pages;
    }
    QString text() const { return pages().join(QChar(u'\n')); }
    // Lines of the text with runs of spaces reduced to one, for matching a label with its value.
    QStringList lines() const {
        QStringList out;
        static const QRegularExpression spaces(QStringLiteral(" {2,}"));
        for (const QString& line : text().split(u'\n')) {
            const QString simple = line.trimmed().replace(spaces, QStringLiteral("  "));
            if (!simple.isEmpty()) out << simple;
        }
        return out;
    }
    // A printed line, alone or as one column of a line (columns stand two spaces apart or more).
    // pdftotext does not always see the single space before a one-letter word ("5 %"), so single
    // spaces are left out on both sides of the comparison.
    bool hasLine(const QString& line) const {
        const QString wanted = squeezed(line);
        for (const QString& l : lines()) {
            const QString have = squeezed(l);
            if (have == wanted || have.startsWith(wanted + u'|') || have.endsWith(u'|' + wanted) ||
                have.contains(u'|' + wanted + u'|'))
                return true;
        }
        return false;
    }
    // A text that may wrap over several lines.
    bool containsText(const QString& part) const {
        return text().simplified().contains(part.simplified());
    }
    static QString squeezed(QString line) {
        static const QRegularExpression columns(QStringLiteral(" {2,}"));
        return line.trimmed().replace(columns, QStringLiteral("|")).remove(u' ');
    }

    int pageCount() const {
        static const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
        return re.match(info()).captured(1).toInt();
    }
    // Page sizes in points, page by page.
    QList<QSizeF> pageSizes() const {
        QList<QSizeF> sizes;
        static const QRegularExpression re(
            QStringLiteral("Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"));
        auto it = re.globalMatch(
            run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                            QStringLiteral("-l"), QStringLiteral("9999"), _path}));
        while (it.hasNext()) {
            const auto m = it.next();
            sizes << QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
        }
        return sizes;
    }
    QString fonts() const { return run(QStringLiteral("pdffonts"), {_path}); }
    // The fonts the document uses as pdffonts lists them: the name without its subset prefix
    // ("ABCDEF+"), and whether the font program is embedded.
    struct UsedFont {
        QString name;
        bool embedded = false;
    };
    QList<UsedFont> usedFonts() const {
        QList<UsedFont> used;
        const QStringList lines = fonts().split(u'\n', Qt::SkipEmptyParts);
        static const QRegularExpression subset(QStringLiteral("^[A-Z]{6}\\+"));
        // Two heading lines; then name, type, encoding, emb, sub, uni and the object number.
        for (qsizetype i = 2; i < lines.size(); ++i) {
            const QStringList cells = lines[i].split(u' ', Qt::SkipEmptyParts);
            if (cells.size() < 7) continue;
            used.append({QString(cells.front()).remove(subset),
                         cells[cells.size() - 5] == QLatin1String("yes")});
        }
        return used;
    }

    // Renders one page as PNG (at `dpi`) and gives the image's path.
    QString render(int page, int dpi, const QString& into) const {
        QDir().mkpath(into);
        const QString base = QDir(into).filePath(QFileInfo(_path).completeBaseName());
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
             QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
             QString::number(page), QStringLiteral("-singlefile"), _path, base});
        return base + QStringLiteral(".png");
    }
    // A look by eye: page 1 in the build folder.
    void preview(const QString& name) const {
        const QString into = QStringLiteral(KORDAVEL_PDF_PREVIEW_DIR);
        QDir().mkpath(into);
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
             QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
             QStringLiteral("-singlefile"), _path, QDir(into).filePath(name)});
    }

    static QString run(const QString& program, const QStringList& args) {
        QProcess process;
        process.start(program, args);
        EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
        EXPECT_EQ(process.exitCode(), 0)
            << program.toStdString() << ": " << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

  private:
    QString info() const { return run(QStringLiteral("pdfinfo"), {_path}); }

    QTemporaryDir _dir;
    QString _path;
    QByteArray _bytes;
};

}  // namespace kordavel::test
