/*
 * Gives the partner tests short calls over the real services and the shown widgets: insert and
 * read partners, find widgets and dialogs by object name, type and click. Service calls are
 * asynchronous and are completed here with await(), so a test reads from top to bottom; what a
 * screen does by itself is waited for with until(). SetUp hands UIHelper a timer that the test
 * controls, and TearDown closes open dialogs first and takes that timer back last.
 */
#pragma once

#include "apps/core/partners/address/address_point_field.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/resources/resources_service.h"
#include "tests/core/components/component_support.h"
#include "tests/support/row_actions.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace kordavel::test {

// The map picker's double: answers the scripted place and records what it was asked.
struct MapDouble {
    // Left empty, the picker returns no place.
    std::optional<DeliveryPlace> answer;
    QList<DeliveryMapRequest> asked;
    std::optional<DeliveryIntegration> stored;

    // Both functions capture this object and read its fields when they are called, so it must
    // neither move nor end while the AddressMap is in use. A test can change the answer between
    // two calls.
    AddressMap map() {
        return {.open = [this](QWidget*, DeliveryMapRequest request)
                    -> QCoro::Task<std::optional<DeliveryPlace>> {
                    asked.append(request);
                    std::optional<DeliveryPlace> given = answer;
                    co_return given;
                },
                .platform = [this]() -> QCoro::Task<std::optional<DeliveryIntegration>> {
                    std::optional<DeliveryIntegration> given = stored;
                    co_return given;
                }};
    }
};

// The partner screens over the real services, with the UI timer under the test's hand.
class PartnerScreensFixture : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        UIHelper::setTimer(&timer);
    }
    void TearDown() override {
        // A dialog left open could keep code waiting for its result. Rejecting it ends that wait,
        // and the settling that follows lets the code finish while the services still exist. The
        // loop runs over a copy of the list, so closing dialogs does not disturb it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->done(QDialog::Rejected);
        settleWidgets();
        ScreenFixture::TearDown();
        // UIHelper holds the address of a member of this fixture. It is cleared after the base
        // TearDown, so code that runs during it still finds a timer, and before the member is
        // destroyed.
        UIHelper::setTimer(nullptr);
    }

    PartnerService& partners() { return services->partners; }
    ResourcesService& resources() { return services->resources; }

    qint64 address(const QString& line, std::optional<double> lat = std::nullopt,
                   std::optional<double> lng = std::nullopt, const QString& city = {}) {
        return await(resources().addAddress(
            AddressModel({.address1 = line,
                          .city = city.isEmpty() ? std::nullopt : std::optional(city),
                          .latitude = lat,
                          .longitude = lng})));
    }
    qint64 partner(PartnerModel::Fields fields) {
        return await(partners().addPartner(PartnerModel(std::move(fields))));
    }
    qint64 person(const QString& first, const QString& last, QList<PartnerType> types = {},
                  std::optional<qint64> defaultAddress = std::nullopt) {
        PartnerModel::Fields f{.partnerType = std::move(types),
                               .firstName = first,
                               .lastName = last,
                               .defaultAddressID = defaultAddress};
        // The default address is also listed among the partner's addresses: id 7 gives
        // defaultAddressID 7 and addressesIDs [7]. Without one, both stay unset.
        if (defaultAddress) f.addressesIDs = QList<qint64>{*defaultAddress};
        return partner(std::move(f));
    }
    // For partners that must exist: value() throws when there is none. To check that a partner is
    // gone, call getPartner() and test its result.
    PartnerModel read(qint64 id) { return await(partners().getPartner(id)).value(); }
    // The table's name goes into the statement's text, because SQL cannot bind an identifier.
    // count(*) gives one row even for an empty table, so first() has a row to read.
    qint64 count(const QString& table) {
        return await(db().select(QStringLiteral("SELECT count(*) AS n FROM \"%1\"").arg(table)))
            .first()
            .value(QStringLiteral("n"))
            .toLongLong();
    }

    // Runs the event loop until `done` holds (at most 3 s); whether it does.
    template <typename F>
    static bool until(F done) {
        return waitUntil(done, 3000);
    }
    // The open dialog of that name.
    static QDialog* dialog(const QString& name) {
        // Passes over hidden dialogs of the same name, such as one already closed but not yet
        // deleted.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible()) return qobject_cast<QDialog*>(w);
        return nullptr;
    }
    static QDialog* waitDialog(const QString& name) {
        QDialog* found = nullptr;
        // The result of until() is not needed: when the time runs out, found is still null and the
        // caller gets that.
        until([&] { return (found = dialog(name)) != nullptr; });
        return found;
    }
    // Finds hidden widgets as well as shown ones; null when the root is null or holds no such
    // widget of type T.
    template <typename T = QWidget>
    static T* in(QWidget* root, const QString& name) {
        return root ? root->findChild<T*>(name) : nullptr;
    }
    static void typeInto(QWidget* root, const QString& name, const QString& text) {
        auto* edit = in<QLineEdit>(root, name);
        ASSERT_NE(edit, nullptr) << name.toStdString();
        edit->setFocus();
        // With the old text selected, the first key replaces it. An empty text has no keys to
        // send, so Delete removes the selection.
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }
    static void press(QWidget* root, const QString& name) {
        auto* button = in<QAbstractButton>(root, name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        // A click on a disabled button is dropped without a sign, and the test would fail later,
        // far from the cause.
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        // A tick box or a radio button answers on its mark and its text, at the start.
        const bool marked = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
        // Such a button can be much wider than its text: at 400 wide the centre is at 200, perhaps
        // past the part that answers, while 8 lies at its mark.
        QTest::mouseClick(button, Qt::LeftButton, {},
                          marked ? QPoint(8, button->height() / 2) : button->rect().center());
        settleWidgets();
    }

    // The action of a row, as press() a button.
    static void pressAction(QWidget* root, const QString& id, int row) {
        const std::optional<ShownRowAction> action = shownRowAction(root, id, row);
        ASSERT_TRUE(action) << id.toStdString() << ' ' << row;
        ASSERT_TRUE(action->isEnabled()) << id.toStdString() << ' ' << row;
        action->click();
        settleWidgets();
    }

    ManualUiTimer timer;
};

}  // namespace kordavel::test
