#pragma once

#include "core/components/basics/app_icons.h"
#include "core/components/basics/text_views.h"
#include "core/components/responsive/device_size.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QPushButton>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <variant>

class QBoxLayout;
class QVBoxLayout;

namespace kordavel {

class CurrentContextService;
class FlowLayout;
class UserAvatar;

// The colour of a status.
enum class StatusTone { success, warning, danger, info, neutral };
QColor statusToneFill(StatusTone tone);
QColor statusToneText(StatusTone tone);

// A child on a rounded card of the surface colour with a soft shadow.
class AppCard : public QFrame {
    Q_OBJECT
  public:
    // Padding 20 on every side unless given; a fixed width when given.
    explicit AppCard(QWidget* child = nullptr, std::optional<QMargins> padding = std::nullopt,
                     std::optional<int> width = std::nullopt, QWidget* parent = nullptr);
    // The card's own layout, for a host that puts several children in it.
    QVBoxLayout* contentLayout() const { return _layout; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QVBoxLayout* _layout;
};

// The signed-in user's chip at the end of a desktop page title: the avatar and the full name.
class UserChip : public QWidget {
    Q_OBJECT
  public:
    explicit UserChip(CurrentContextService* context, QWidget* parent = nullptr);
    QString text() const;

  private:
    void refresh();
    CurrentContextService* _context;
    UserAvatar* _avatar;
    ElidedLabel* _name;
};

// A page's title: a row with the user's chip on desktops, a column on phones and tablets.
class AppTopBar : public QWidget {
    Q_OBJECT
  public:
    AppTopBar(DeviceSize size, TextSource title, TextSource subtitle = {},
              QList<QWidget*> actions = {}, CurrentContextService* context = nullptr,
              QWidget* parent = nullptr);
    QString title() const;

  private:
    void retranslate();
    TextSource _titleText;
    TextSource _subtitleText;
    ElidedLabel* _title;
    ElidedLabel* _subtitle = nullptr;
};

// A figure on a card: its label, the value large and bold, and an optional caption in a colour
// readable on the accent.
class StatCard : public AppCard {
    Q_OBJECT
  public:
    StatCard(TextSource label, QString value, TextSource caption = {}, ColourRole accent = {},
             QWidget* parent = nullptr);
    void setValue(const QString& value);
    QColor captionColour() const;

  private:
    void retranslate();
    TextSource _labelText;
    TextSource _captionText;
    ColourRole _accent;
    ElidedLabel* _label;
    ElidedLabel* _value;
    ElidedLabel* _caption = nullptr;
};

// A status label on a pill of its tone.
class StatusText : public Pill {
    Q_OBJECT
  public:
    StatusText(TextSource label, StatusTone tone, QWidget* parent = nullptr);
    StatusTone tone() const { return _tone; }

  private:
    TextSource _labelText;
    StatusTone _tone;
};

// A label in a colour on a pill of that colour.
class StatusChip : public Pill {
    Q_OBJECT
  public:
    StatusChip(TextSource label, ColourRole colour, QWidget* parent = nullptr);

  private:
    TextSource _labelText;
};

// A tag: an icon and up to two lines of text in a colour, on a faint fill of it.
class TagWidget : public QWidget {
    Q_OBJECT
  public:
    struct Look {
        double textSize = 14;
        int iconSize = 17;
        int verticalPadding = 4;
        int horizontalPadding = 12;
        int radius = 12;
        int bottomMargin = 16;
    };
    TagWidget(TextSource text, AppIcon icon, ColourRole colour, Look look,
              QWidget* parent = nullptr);
    TagWidget(TextSource text, AppIcon icon, ColourRole colour, QWidget* parent = nullptr)
        : TagWidget(std::move(text), icon, std::move(colour), Look{}, parent) {}
    QString text() const;
    QColor colour() const { return _colour(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TextSource _textSource;
    ColourRole _colour;
    Look _look;
    ElidedLabel* _text;
};

// The large raised button of the forms: 250 by 50 at least, white bold label, in its own colour
// or the palette's ink. A callback that returns a task is awaited; its failure goes to the
// failure handler (logged when there is none).
class CustomElevatedButton : public QPushButton {
    Q_OBJECT
  public:
    using Callback =
        std::variant<std::monostate, std::function<void()>, std::function<QCoro::Task<void>()>>;

    CustomElevatedButton(TextSource label, Callback callback, ColourRole background = {},
                         QWidget* parent = nullptr);
    void setFailureHandler(std::function<void(std::exception_ptr)> handler);
    // Whether an awaited callback is still running.
    bool isRunning() const { return _running > 0; }
    QColor backgroundColour() const;

  signals:
    // An awaited callback ended (after its failure, if any, was handled).
    void finished();

  private:
    void press();
    void restyle();
    TextSource _labelText;
    Callback _callback;
    ColourRole _background;
    std::function<void(std::exception_ptr)> _onFailure;
    int _running = 0;
};

// The currencies of the sign (`Currency` is the currencies table's class).
enum class CurrencyKind { usd, eur, dzd };
// "$", "€" or "DA".
QString currencySign(CurrencyKind currency);

// A currency's sign as text.
class CurrencyIcon : public ElidedLabel {
    Q_OBJECT
  public:
    explicit CurrencyIcon(CurrencyKind currency, QWidget* parent = nullptr);
};

}  // namespace kordavel
