#pragma once

#include "core/components/basics/text_views.h"

#include <QDialog>
#include <QList>

#include <QCoro/QCoroTask>

#include <functional>

class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace kordavel {

class AppDialog;

// A button of a dialog's action row.
struct DialogButton {
    QString objectName;
    TextSource label;
    enum class Kind { text, filled } kind = Kind::text;
    // The label's colour of a text button (the scheme's primary when none).
    ColourRole colour = {};
    // What a press does; none closes the dialog with nothing.
    std::function<void(AppDialog&)> onPressed = {};
    // Enter presses it (when it is enabled).
    bool isDefault = false;
    // Escape presses it.
    bool isCancel = false;
};

// A dialog of the application: an optional title, the content and a row of actions at the end.
// Enter presses the default action, Escape the cancel action. A dialog that is not dismissible
// is not closed by Escape or by its window's close button unless one of its actions does it.
class AppDialog : public QDialog {
    Q_OBJECT
  public:
    AppDialog(QWidget* parent, TextSource title = {}, bool dismissible = true);

    void setContent(QWidget* content);
    QWidget* content() const { return _content; }
    QPushButton* addButton(DialogButton button);
    QList<QPushButton*> buttons() const { return _buttons; }
    QVBoxLayout* bodyLayout() const { return _body; }
    void setDismissible(bool dismissible) { _dismissible = dismissible; }

    // Escape and the window's close button.
    void reject() override;
    // Closes the dialog with that result, whatever it allows (close() stays the window's close,
    // which a dialog that is not dismissible ignores).
    void finish(int result);
    // At most the width of the window it opens over, less a margin each side (a phone), when its
    // content allows: a wrapped text then takes the lines it needs at that width.
    QSize sizeHint() const override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void retranslate();
    TextSource _titleText;
    bool _dismissible;
    bool _closing = false;
    ElidedLabel* _title = nullptr;
    QVBoxLayout* _body;
    QHBoxLayout* _actions;
    QWidget* _content = nullptr;
    QList<QPushButton*> _buttons;
    QList<TextSource> _labels;
    QPushButton* _cancel = nullptr;
};

// Completes with the dialog's result code when it closes (Rejected when it is destroyed first).
QCoro::Task<int> closed(QDialog* dialog);

}  // namespace kordavel
