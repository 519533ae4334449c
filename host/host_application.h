#pragma once

#include <QApplication>

namespace kordavel::host {

// The program's application object. Qt does not carry an exception through its own code: one
// that a slot or an event handler lets out would end the program with every unsaved edit. It is
// caught here, written to the standard error, and handed to the application library's presenter
// (a child of the application object named kFailurePresenterName with an invokable
// "present(std::exception_ptr)"); the event counts as not handled and the window stays.
class HostApplication : public QApplication {
  public:
    static constexpr const char* kFailurePresenterName = "kordavelFailurePresenter";

    HostApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override;

    // What notify does with a failure it caught; public for the tests of a plain QApplication.
    static void reportUnhandled(std::exception_ptr failure);
};

}  // namespace kordavel::host
