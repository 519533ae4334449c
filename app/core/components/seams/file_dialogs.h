#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kordavel {

// The system's save-file and open-file dialogs. Each answers the path chosen, or none when the
// user cancels. `filter` is a name filter ("CSV (*.csv)"); the title is a translated text.
class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    virtual QCoro::Task<std::optional<QString>> saveFile(QWidget* parent, QString title,
                                                         QString suggestedName, QString filter) = 0;
    virtual QCoro::Task<std::optional<QString>> openFile(QWidget* parent, QString title,
                                                         QString filter) = 0;
};

// QFileDialog, opened without a nested event loop.
class QtFileDialogs : public FileDialogs {
  public:
    QCoro::Task<std::optional<QString>> saveFile(QWidget* parent, QString title,
                                                 QString suggestedName, QString filter) override;
    QCoro::Task<std::optional<QString>> openFile(QWidget* parent, QString title,
                                                 QString filter) override;
};

}  // namespace kordavel
