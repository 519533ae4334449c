#pragma once

#include "core/components/shell_icons/shell_icons.h"
#include "core/services/bus_service/bus_service.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace kordavel {

class PermissionService;
class ResponsiveLayoutBuilder;
class RouterLocation;
struct ScreenServices;

// One tab of the settings area: its label, icon, the page it shows and the permission a member
// needs to see it (none: everyone).
struct SettingsTab {
    using PageBuilder = std::function<QWidget*(ScreenServices&, RouterLocation&)>;

    QString labelKey;
    ShellIcon icon;
    PageBuilder page;
    std::optional<QString> permission;

    // The route segment: what follows the last "." of the label key.
    QString section() const;
};

// The twelve tabs in menu order, made once.
const QList<SettingsTab>& settingsTabs();
// The tabs a permission service lets the user see, in catalogue order.
QList<SettingsTab> visibleTabs(const PermissionService& permissions);
// "/setting/<section>".
QUrl settingLocation(const QString& section);
// The index of the first tab whose section is exactly `section`; -1 for none or no section.
int sectionIn(const QList<SettingsTab>& tabs, const std::optional<QString>& section);
// sectionIn, or 0 when it found nothing.
int selectedIn(const QList<SettingsTab>& tabs, const std::optional<QString>& section);

// The pages of the tabs, one each for the life of the screens: made when first shown, kept on a
// hidden shelf while no layout shows them, so that a change of section, layout or width finds a
// page as the user left it.
class SettingsCatalogue : public QObject {
    Q_OBJECT
  public:
    SettingsCatalogue(ScreenServices& services, RouterLocation& router, QObject* parent = nullptr);
    ~SettingsCatalogue() override;

    QWidget* page(const SettingsTab& tab);
    // The page of a section when it was made already.
    QWidget* madePage(const QString& section) const;
    // Puts a page back on the shelf (its layout is going).
    void shelve(QWidget* page);

  private:
    ScreenServices& _services;
    RouterLocation& _router;
    QWidget* _shelf;
    QMap<QString, QPointer<QWidget>> _pages;
};

// Where a layout shows the selected tab's page; gives it back to the shelf when it goes.
class SettingsContentSlot : public QWidget {
    Q_OBJECT
  public:
    SettingsContentSlot(SettingsCatalogue& catalogue, QWidget* parent = nullptr);
    ~SettingsContentSlot() override;
    void show(const SettingsTab& tab);
    // Hands the page back to the shelf now, unless another slot has taken it.
    void release();
    QWidget* shown() const { return _page; }

  private:
    SettingsCatalogue& _catalogue;
    QVBoxLayout* _layout;
    QPointer<QWidget> _page;
};

// What the three layouts share: the section from the route, the catalogue and the moves.
class SettingsPageBase : public QWidget {
    Q_OBJECT
  public:
    SettingsPageBase(ScreenServices& services, RouterLocation& router, SettingsCatalogue& catalogue,
                     std::optional<QString> section, QWidget* parent = nullptr);

    const std::optional<QString>& section() const { return _section; }
    // Another section of the same page: the layout is drawn again for it.
    void setSection(std::optional<QString> section);
    // The tabs as drawn at the last build.
    const QList<SettingsTab>& tabs() const { return _tabs; }
    // The page shown for the selected tab, or null (the phone's list).
    QWidget* shownPage() const;
    // Draws the layout again from the route's section, the rights and the catalogue.
    void rebuild();

  protected:
    void scheduleRebuild();
    virtual void build(QVBoxLayout* into) = 0;
    void open(const SettingsTab& tab);
    void changeEvent(QEvent* event) override;
    // Labels that follow the language: a widget's text property and its key.
    void translated(QWidget* widget, const QString& key);
    void translatedTip(QWidget* widget, const QString& key);
    QWidget* twoPanes(int selected, int menuWidth);

    ScreenServices& _services;
    RouterLocation& _router;
    SettingsCatalogue& _catalogue;
    std::optional<QString> _section;
    QList<SettingsTab> _tabs;
    QPointer<SettingsContentSlot> _slot;

  private:
    void retranslate();

    QWidget* _body = nullptr;
    QList<QPair<QPointer<QWidget>, QString>> _texts;
    QList<QPair<QPointer<QWidget>, QString>> _tips;
    bool _rebuildPending = false;
    BusSubscription _permissionChanges;
};

class SettingDesktopPage : public SettingsPageBase {
    Q_OBJECT
  public:
    using SettingsPageBase::SettingsPageBase;

  protected:
    void build(QVBoxLayout* into) override;
};

class SettingTabletPage : public SettingsPageBase {
    Q_OBJECT
  public:
    using SettingsPageBase::SettingsPageBase;

  protected:
    void build(QVBoxLayout* into) override;
};

class SettingMobilePage : public SettingsPageBase {
    Q_OBJECT
  public:
    using SettingsPageBase::SettingsPageBase;

  protected:
    void build(QVBoxLayout* into) override;
};

// The routed settings page: the phone, tablet or desktop layout by the window's width.
class SettingPage : public QWidget {
    Q_OBJECT
  public:
    SettingPage(ScreenServices& services, RouterLocation& router, SettingsCatalogue& catalogue,
                std::optional<QString> section, QWidget* parent = nullptr);

    void setSection(std::optional<QString> section);
    SettingsPageBase* layoutShown() const;

  private:
    std::optional<QString> _section;
    ResponsiveLayoutBuilder* _layouts;
};

}  // namespace kordavel
