#pragma once

#include "core/models/company/company_model.h"
#include "core/services/sync_service/coordinator/sync_progress.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QVBoxLayout;

namespace kordavel {

class RouterLocation;
class StatusBar;
struct ScreenServices;
template <typename T>
class RecordHolder;

// The password rule of a new account: eight characters or more, with an upper-case letter, a
// digit and one of the listed special characters.
bool acceptablePassword(const QString& password);
// A trimmed address of the form a@b.c, without blanks.
bool acceptableEmail(const QString& email);
// The label of a synchronised table ("sync.table.<key>"), the key itself for any other.
QString syncTableLabel(const std::optional<QString>& table);

// Where the synchronisation stands: paused and why, running (table, bar and counts), or at
// rest (what waits, the last sweep and its failure).
class SyncProgressPanel : public QWidget {
    Q_OBJECT
  public:
    explicit SyncProgressPanel(QWidget* parent = nullptr);
    void setProgress(const SyncProgress& progress, std::optional<qint64> pagePending);

    QString statusText() const;
    QString detailText() const;
    QString errorText() const;
    QProgressBar* bar() const { return _bar; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void render();
    SyncProgress _progress;
    std::optional<qint64> _pagePending;
    QLabel* _icon;
    QLabel* _status;
    QProgressBar* _bar;
    QLabel* _detail;
    QLabel* _error;
};

// The account and synchronisation tab: create an account for the local company or sign in,
// the account's company, this device's link to it, its numbering series and the
// synchronisation's progress.
class AccountSyncPage : public QWidget {
    Q_OBJECT
  public:
    AccountSyncPage(ScreenServices& services, RouterLocation& router, QWidget* parent = nullptr);
    ~AccountSyncPage() override;

    bool busy() const;
    // The failure the status line shows (a load's or the last action's).
    std::optional<QString> error() const;
    StatusBar* statusLine() const { return _status; }
    std::optional<QString> info() const { return _info; }
    std::optional<QString> warning() const { return _warning; }
    std::optional<qint64> pendingCount() const { return _pending; }
    const QList<CompanyModel>& companies() const { return _companies; }
    std::optional<qint64> selectedCompanyId() const { return _selected; }
    bool registering() const { return _registering; }
    // This device's numbering series: none before it is read or while none is given.
    std::optional<QString> seriesCode() const { return _series; }
    SyncProgressPanel* progressPanel() const { return _panel; }
    // How many company loads have ended (a test waits for the next one).
    int companyLoads() const { return _loads; }

  signals:
    void stateChanged();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    enum class Field { company, firstName, lastName, username, email, password, confirm };

    void rebuild();
    void buildLoggedOut(QVBoxLayout* column, QWidget* content);
    void buildLoggedIn(QVBoxLayout* column, QWidget* content);
    QWidget* registerForm(QWidget* content);
    void run(std::function<QCoro::Task<void>()> action, QString context);
    void startLoadCompanies();
    void holderChanged();
    static QCoro::Task<bool> readCompanies(QPointer<AccountSyncPage> self);

    QCoro::Task<void> signIn();
    QCoro::Task<void> openRegistration();
    QCoro::Task<void> registerAccount();
    QCoro::Task<void> loadCompanies();
    QCoro::Task<std::optional<CompanyModel>> localCompany();
    QCoro::Task<void> selectCompany(qint64 id);
    QCoro::Task<void> checkBinding(qint64 id);
    QCoro::Task<void> syncNow();
    QCoro::Task<void> signOut();
    QCoro::Task<void> setSeries(QString code);
    QCoro::Task<void> readSeries(qint64 id);

    // The page's questions; each answers false when the page goes while it asks.
    QCoro::Task<bool> ask(QString name, QString titleKey, QString body, QString yesKey,
                          bool withCancel = true);
    bool validate();

    ScreenServices& _services;
    RouterLocation& _router;
    // The account's companies as the load leaves them, and the actions run through it.
    RecordHolder<bool>* _holder;
    StatusBar* _status;
    bool _loadRunning = false;
    std::optional<QString> _info;
    std::optional<QString> _warning;
    std::optional<qint64> _pending;
    QList<CompanyModel> _companies;
    std::optional<qint64> _selected;
    bool _registering = false;
    std::optional<CompanyModel> _local;
    bool _owner = false;
    std::optional<QString> _series;
    bool _seriesRead = false;
    int _loads = 0;
    QList<QLineEdit*> _inputs;
    QMap<int, QString> _fieldErrors;
    QLineEdit* _seriesInput;
    QWidget* _frame;
    QVBoxLayout* _column;
    QPointer<QWidget> _content;
    QPointer<SyncProgressPanel> _panel;
};

}  // namespace kordavel
