#pragma once

#include "apps/core/onboarding/onboarding_wizard.h"
#include "core/components/responsive/device_size.h"
#include "core/components/routing/page_navigation.h"

#include <QWidget>

class QScrollArea;

namespace kordavel {

// The wizard as one centred panel: the title, the step header, the current step and the error
// box. The same in the three layouts but for the account step's two fields, one under the other
// on phones.
class OnboardingFormView : public QWidget {
    Q_OBJECT
  public:
    OnboardingFormView(DeviceSize size, OnboardingWizard& wizard, QWidget* parent = nullptr);
    void rebuild();

  private:
    QWidget* profileStep();
    QWidget* accountStep();
    QWidget* standalonePanel();
    QWidget* signInPanel();

    DeviceSize _size;
    OnboardingWizard& _wizard;
    QScrollArea* _scroll;
};

// The page of the route "onboarding"; opens the dashboard once the wizard has finished.
class OnboardingForm : public QWidget {
    Q_OBJECT
  public:
    OnboardingForm(OnboardingWizard& wizard, PageNavigation navigation, QWidget* parent = nullptr);
};

}  // namespace kordavel
