#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace kordavel {

class SqlRunner;

// The series in which this device numbers its documents in the company it is bound to (kept with
// the binding, given by the back end when the device binds): the empty text for the plain series
// of the device bound first (and of a device that has none yet), else the code that the device's
// references carry after their prefix ("INV-2/1/2026"). Read on the runner of the statement that
// stores the document.
QCoro::Task<QString> deviceNumberSeries(SqlRunner& in);

}  // namespace kordavel
