#pragma once

#include <QColor>
#include <QFont>
#include <QMap>
#include <QWidget>

#include <functional>

class QLabel;

namespace kordavel {

using ColourRole = std::function<QColor()>;
// A text read again at every change of language: a translation key with its arguments, or a
// text given as it is.
using TextSource = std::function<QString()>;
TextSource trText(QString key, QMap<QString, QString> args = {});
TextSource plainText(QString text);

// Text on up to `maxLines` lines (0: as many as it needs), the last one cut with an ellipsis.
// Its colour is asked for at every paint, so that it follows the palette's mode.
class ElidedLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
  public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString& text);
    void setMaxLines(int lines);
    int maxLines() const { return _maxLines; }
    void setColour(ColourRole colour);
    QColor colour() const;
    void setAlignment(Qt::Alignment alignment);
    // Whether the text was cut at the last paint.
    bool isElided() const { return _elided; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QStringList lines(int width, bool* elided) const;

    QString _text;
    int _maxLines = 1;
    ColourRole _colour;
    Qt::Alignment _alignment = Qt::AlignLeading | Qt::AlignVCenter;
    bool _elided = false;
    int _heightAtWidth = -1;
    // The width of the widest line at the current font, measured once (layouts ask often).
    mutable int _textWidth = -1;
};

// A rounded pill with one line of text: a status, a chip, a badge.
class Pill : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
  public:
    struct Look {
        ColourRole text;
        ColourRole fill;
        ColourRole outline = {};
        double fontSize = 12;
        QFont::Weight weight = QFont::DemiBold;
        int radius = 12;
        int horizontalPadding = 8;
        int verticalPadding = 2;
    };

    Pill(const QString& text, Look look, QWidget* parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString& text);
    void setLook(Look look);
    QColor textColour() const { return _look.text(); }
    QColor fillColour() const { return _look.fill(); }
    QColor outlineColour() const { return _look.outline ? _look.outline() : QColor(); }
    int radius() const { return _look.radius; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString _text;
    Look _look;
};

// Repaints `widget` (and runs `restyle`, when given) whenever the palette changes mode.
void followThemeMode(QWidget* widget, std::function<void()> restyle = {});
// Keeps the label's text at the start of the page's reading direction, whatever the direction of
// the text (a Latin name on an Arabic page starts at the right).
void alignWithPage(QLabel* label);
// Runs `retranslate` whenever the widget is told that the language changed.
void followLanguage(QWidget* widget, std::function<void()> retranslate);

}  // namespace kordavel
