// The environment that CTest gives every discovered test: both variables of the suites' test
// properties, not only the first, and the suites' own time-out with them.
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The name of the program that started this one, where the system tells it.
QString parentProgram() {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(getppid()));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(comm.readAll()).trimmed();
}

TEST(TestEnvironment, CTestGivesEveryTestBothVariablesOfTheSuites) {
    if (parentProgram() != QLatin1String("ctest")) GTEST_SKIP() << "not started by CTest";
    EXPECT_EQ(qEnvironmentVariable("KORDAVEL_TEST"), QStringLiteral("1"));
    EXPECT_EQ(qEnvironmentVariable("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
}

}  // namespace
