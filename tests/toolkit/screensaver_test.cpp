// The screen-saver hold against a desktop's inhibit interface on a private session bus: every inhibit it
// asks for is given back, however quickly the view opens and closes.
#include "toolkit/screensaver.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSet>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/types.h>

using namespace Qt::StringLiterals;

// Stands in for the desktop: counts the inhibits that are still in force.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QSet<uint> active;
    int asked = 0;
    int givenBack = 0;

public slots:
    uint Inhibit(const QString &, const QString &)
    {
        ++asked;
        active.insert(++lastCookie);
        return lastCookie;
    }
    void UnInhibit(uint cookie)
    {
        ++givenBack;
        active.remove(cookie);
    }

private:
    uint lastCookie = 0;
};

class ScreenSaverTest : public QObject
{
    Q_OBJECT

private:
    FakeScreenSaver desktop;

private slots:
    void initTestCase()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus to test against");
        QVERIFY(
            bus.registerObject(u"/org/freedesktop/ScreenSaver"_s, &desktop, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(u"org.freedesktop.ScreenSaver"_s));
    }

    void holdingAgainBeforeTheDesktopAnswersLeavesNothingHeld_data()
    {
        QTest::addColumn<int>("holds");
        QTest::newRow("open, close") << 1;
        QTest::newRow("open, close, open") << 2;
        QTest::newRow("open, close, open, close, open") << 3;
    }

    void holdingAgainBeforeTheDesktopAnswersLeavesNothingHeld()
    {
        QFETCH(int, holds);
        desktop.asked = desktop.givenBack = 0;
        desktop.active.clear();
        {
            toolkit::ScreenSaverHold hold;
            // No event is handled in between, as when F11 is pressed several times at once.
            for (int i = 0; i < holds; ++i) {
                if (i > 0)
                    hold.release();
                hold.hold(u"test"_s);
            }
            QTRY_COMPARE(desktop.asked, holds);
            QTRY_COMPARE(desktop.active.size(), 1);
            hold.release();
            QTRY_VERIFY(desktop.active.isEmpty());
        }
        QCOMPARE(desktop.givenBack, holds);
    }
};

namespace {

// A session bus of the test's own, so the desktop's real screen saver is never asked; none when there is no
// bus daemon.
pid_t startPrivateBus()
{
    FILE *daemon = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (!daemon)
        return 0;
    char address[1024] = {};
    char pid[64] = {};
    const bool read = std::fgets(address, sizeof address, daemon) && std::fgets(pid, sizeof pid, daemon);
    ::pclose(daemon);
    if (!read)
        return 0;
    std::string line(address);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
    return pid_t(std::atol(pid));
}

} // namespace

int main(int argc, char *argv[])
{
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const pid_t bus = startPrivateBus();
    int status = 0;
    {
        QApplication app(argc, argv);
        ScreenSaverTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    if (bus > 0)
        ::kill(bus, SIGTERM);
    return status;
}

#include "screensaver_test.moc"
