#pragma once

#include <QObject>

#include <exception>

namespace kordavel {

// Shows what an event handler let out, once the program's application object caught it: the
// failure's text in the user's language in an error snack bar, its English detail in the log.
// The host finds it as the application object's child of this name.
class UnhandledFailurePresenter : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kObjectName = "kordavelFailurePresenter";

    // One per application object: a second call finds the first.
    static UnhandledFailurePresenter* install();

    Q_INVOKABLE void present(std::exception_ptr failure);

  private:
    explicit UnhandledFailurePresenter(QObject* parent);
};

}  // namespace kordavel
