#pragma once

#include "core/models/accountant/accountant_models.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace kordavel {

struct ScreenServices;

// The company's identity file sent to the maker for checking: its status, the identifiers the
// back end holds, the documents (added, opened, deleted) and the submission. Owner only; nothing
// is kept locally.
class CompanyIdentityPanel : public QWidget {
    Q_OBJECT
  public:
    struct Options {
        // The identifiers of the record are listed (the accountant-link page).
        bool showDetails = false;
        // After a successful submission, with the record the back end returned.
        std::function<void(const Kyc&)> onSubmitted = {};
        // Whenever the record held changes (read again, submitted).
        std::function<void(const Kyc&)> onChanged = {};
    };

    CompanyIdentityPanel(ScreenServices& services, Options options, QWidget* parent = nullptr);

    const std::optional<Kyc>& record() const { return _record; }
    bool busy() const { return _busy; }

    // The extensions accepted and the type each is sent with; none for any other.
    static std::optional<QString> mimeOf(const QString& fileName);
    static const QStringList& documentKinds();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void rebuild();
    void setBusy(bool busy);
    void setRecord(Kyc record);
    void load();
    // Runs the action, then reads the record again; a failure shows its text and skips the read.
    void busyRun(std::function<QCoro::Task<void>()> action, QString context);
    void addDocument();
    void deleteDocument(const KycDocument& document);
    void openDocument(const KycDocument& document);
    void submit();
    QWidget* documentLine(const KycDocument& document);
    qint64 companyId() const;

    ScreenServices& _services;
    Options _options;
    std::optional<Kyc> _record;
    std::optional<QString> _loadError;
    bool _busy = false;
    QVBoxLayout* _body;
    QList<QPointer<QAbstractButton>> _busyButtons;
};

// The kind of a document the user chooses, or none when the dialog is dismissed.
QCoro::Task<std::optional<QString>> chooseDocumentKind(QWidget* context);

}  // namespace kordavel
