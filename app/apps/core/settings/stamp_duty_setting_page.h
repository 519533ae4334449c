#pragma once

#include "core/components/screen/record_holder.h"
#include "core/models/business/stamp_duty_settings.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kordavel {

class SettingsWriteGate;
class RouterLocation;
class SettingsField;
struct ScreenServices;

// The dated versions of the stamp-duty rules: a form for a new version from a chosen day, the
// duty on an example amount as the user types, and the history with the version in force.
class StampDutySettingPage : public QWidget {
    Q_OBJECT
  public:
    StampDutySettingPage(ScreenServices& services, RouterLocation& router,
                         QWidget* parent = nullptr);

    // No answer yet.
    bool loading() const;
    bool saving() const { return _saving; }
    // The versions read or saved last; the legacy rules before the first answer.
    const StampDutySettings& settings() const;
    QDate startDate() const { return _startDate; }
    int bracketRows() const { return int(_rows.size()); }
    // The version the form describes, or none with the error set.
    std::optional<StampDutyRules> rules();
    // "1 % · cap 2500 DA".
    static QString describe(const StampDutyRules& rules);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    struct BracketRow {
        QWidget* line;
        SettingsField* from;
        SettingsField* rate;
        QToolButton* remove;
    };

    void load();
    void build();
    void fill(const StampDutyRules& rules);
    BracketRow addRow(const QString& from, const QString& rate);
    void removeRow(QWidget* line);
    void clearRows();
    void refresh();
    void showHistory();
    void retranslate();
    void save();
    void removeVersion(const StampDutyRules& version);
    void pickDate();
    QDate today() const;

    ScreenServices& _services;
    SettingsWriteGate* _gate;
    RecordHolder<StampDutySettings>* _holder = nullptr;
    bool _saving = false;
    bool _enabled = true;
    // The key of what is wrong with the version the form describes.
    std::optional<QString> _formError;
    QDate _startDate;
    QList<BracketRow> _rows;

    QWidget* _content = nullptr;
    QLabel* _title = nullptr;
    QLabel* _intro = nullptr;
    QCheckBox* _switch = nullptr;
    QLabel* _switchHelp = nullptr;
    QWidget* _ratesBlock = nullptr;
    QLabel* _ratesTitle = nullptr;
    QLabel* _ratesHelp = nullptr;
    QVBoxLayout* _rowsColumn = nullptr;
    QPushButton* _addRate = nullptr;
    SettingsField* _exempt = nullptr;
    SettingsField* _minimum = nullptr;
    SettingsField* _cap = nullptr;
    SettingsField* _example = nullptr;
    QLabel* _exampleResult = nullptr;
    QLabel* _appliesFrom = nullptr;
    QPushButton* _date = nullptr;
    QLabel* _appliesHelp = nullptr;
    QLabel* _errorLine = nullptr;
    QPushButton* _save = nullptr;
    QLabel* _historyTitle = nullptr;
    QWidget* _history = nullptr;
    QVBoxLayout* _historyColumn = nullptr;
};

}  // namespace kordavel
