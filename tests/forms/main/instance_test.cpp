// Real copies of the program started side by side: only one runs, the others end at once untouched.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <csignal>
#include <vector>

using namespace Qt::StringLiterals;

class InstanceTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString exe;
    QProcessEnvironment environment;

    std::unique_ptr<QProcess> start()
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProgram(exe);
        process->start();
        return process;
    }

    static void stop(QProcess &process)
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // A plain reader of key=value under [section], independent of the program's own.
    static QString readValue(const QString &text, const QString &section, const QString &key)
    {
        bool inSection = false;
        for (const QString &raw : text.split(u'\n')) {
            const QString line = raw.trimmed();
            if (line.startsWith(u'['))
                inSection = line.compare(u"["_s + section + u"]"_s, Qt::CaseInsensitive) == 0;
            else if (inSection && line.section(u'=', 0, 0).trimmed().compare(key, Qt::CaseInsensitive) == 0)
                return line.section(u'=', 1).trimmed();
        }
        return u"<missing>"_s;
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        // A copy of its own, so its settings file lands in the test's folder.
        exe = dir->filePath(u"Tessaly"_s);
        QVERIFY(QFile::copy(QStringLiteral(TESSALY_EXE), exe));
        QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner);
        QDir(dir->path()).mkdir(u"runtime"_s);
        QFile::setPermissions(dir->filePath(u"runtime"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"XDG_RUNTIME_DIR"_s, dir->filePath(u"runtime"_s));
    }

    void secondStartEndsAtOnceWithoutTouchingSettings()
    {
        auto first = start();
        QVERIFY(first->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir->filePath(u"runtime/tessaly.socket"_s)), 10000);
        QFile ini(dir->filePath(u"Tessaly.ini"_s));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Window]\nPosX=1\n");
        ini.close();
        const QDateTime stamp = QFileInfo(ini).lastModified();

        auto second = start();
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QCOMPARE(ini.readAll(), QByteArray("[Window]\nPosX=1\n"));
        QCOMPARE(QFileInfo(ini).lastModified(), stamp);
        stop(*first);
    }

    void lockOfACrashedCopyDoesNotBlock()
    {
        auto first = start();
        QVERIFY(first->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir->filePath(u"runtime/tessaly.socket"_s)), 10000);
        stop(*first);
        QVERIFY(QFile::exists(dir->filePath(u"runtime/tessaly.lock"_s)));
        auto next = start();
        QVERIFY(!next->waitForFinished(1500));
        QCOMPARE(next->state(), QProcess::Running);
        stop(*next);
    }

    void killedDuringShutdownWritesLeavesAWholeFile()
    {
        // Every value here is one the program corrects, so each key it writes changes: a key that reads
        // neither old nor new would mean a torn file, and some keys old beside others new a save cut short.
        const QByteArray old = "[Window]\nPosX=300\nPosY=450\nWidth=3000\nHeight=3000\nWindowState=7\n"
                               "[Divide]\nMode=9\nValue=5\n[DispRate]\nTrain=8\n"
                               "[DispFont]\nName=\nItalic=5\nSize=5000\nStrikethru=4\nUnderline=3\nWeight=9000\n"
                               "Color=255\n[Sequential]\nZeroPadding=6\n";
        struct Key
        {
            const char *section;
            const char *key;
            QString before;
            QString after;
        };
        const QList<Key> keys = {
            {"Window", "Width", u"3000"_s, u"7200"_s},      {"Window", "Height", u"3000"_s, u"5400"_s},
            {"Window", "WindowState", u"7"_s, u"0"_s},      {"Divide", "Mode", u"9"_s, u"0"_s},
            {"Divide", "Value", u"5"_s, u"5"_s},            {"DispRate", "Train", u"8"_s, u"3"_s},
            {"DispFont", "Name", QString(), u"MS UI Gothic"_s}, {"DispFont", "Italic", u"5"_s, u"-1"_s},
            {"DispFont", "Size", u"5000"_s, u"12"_s},       {"DispFont", "Strikethru", u"4"_s, u"-1"_s},
            {"DispFont", "Underline", u"3"_s, u"-1"_s},     {"DispFont", "Weight", u"9000"_s, u"400"_s},
            {"DispFont", "Color", u"255"_s, u"255"_s},      {"Sequential", "ZeroPadding", u"6"_s, u"0"_s},
        };
        const QString iniPath = dir->filePath(u"Tessaly.ini"_s);
        auto writeOld = [&] {
            QFile ini(iniPath);
            QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ini.write(old);
        };
        // How long an undisturbed shut-down takes here sets the window the kills are spread over, so they
        // fall before, during and after the writes on a fast machine and under a sanitizer alike.
        writeOld();
        auto timing = start();
        QVERIFY(timing->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir->filePath(u"runtime/tessaly.socket"_s)), 10000);
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(timing->processId()), SIGTERM);
        QVERIFY(timing->waitForFinished(10000));
        const int window = qMax(5, int(clock.elapsed() * 3 / 2));
        QRandomGenerator random(20261222);
        int sawOld = 0;
        int sawNew = 0;
        for (int round = 0; round < 40; ++round) {
            writeOld();
            QFile ini(iniPath);
            // A killed copy leaves its socket; waiting for this copy's own makes the signal find it running.
            QFile::remove(dir->filePath(u"runtime/tessaly.socket"_s));
            auto app = start();
            QVERIFY(app->waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir->filePath(u"runtime/tessaly.socket"_s)), 10000);
            ::kill(pid_t(app->processId()), SIGTERM);
            QThread::usleep(random.bounded(0, window * 1000));
            app->kill();
            app->waitForFinished(5000);

            QVERIFY(ini.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(ini.readAll());
            ini.close();
            int changed = 0;
            int changing = 0;
            for (const Key &k : keys) {
                const QString value = readValue(text, QString::fromLatin1(k.section), QString::fromLatin1(k.key));
                QVERIFY2(value == k.before || value == k.after,
                         qPrintable(u"%1=%2 in\n%3"_s.arg(QString::fromLatin1(k.key), value, text)));
                changing += k.before != k.after;
                changed += k.before != k.after && value == k.after;
            }
            QVERIFY2(changed == 0 || changed == changing,
                     qPrintable(u"%1 of %2 keys new in\n%3"_s.arg(changed).arg(changing).arg(text)));
            sawOld += changed == 0;
            sawNew += changed == changing;
            // A kill may leave the save's one temporary file, which the next save replaces; nothing else.
            QStringList names = QDir(dir->path()).entryList(QDir::Files | QDir::Hidden);
            names.removeOne(u".Tessaly.ini.saving"_s);
            QCOMPARE(names, (QStringList{u"Tessaly"_s, u"Tessaly.ini"_s}));
        }
        // The kills landed both before and after the writes, or the test proved nothing.
        QVERIFY(sawOld > 0);
        QVERIFY(sawNew > 0);

        // An undisturbed save replaces what a kill left.
        writeOld();
        QFile::remove(dir->filePath(u"runtime/tessaly.socket"_s));
        auto last = start();
        QVERIFY(last->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir->filePath(u"runtime/tessaly.socket"_s)), 10000);
        ::kill(pid_t(last->processId()), SIGTERM);
        QVERIFY(last->waitForFinished(10000));
        QCOMPARE(last->exitStatus(), QProcess::NormalExit);
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{u"Tessaly"_s, u"Tessaly.ini"_s}));
    }

    void twoAtOnceTenTimesOverRunOneAndWriteOnce()
    {
        const QString iniPath = dir->filePath(u"Tessaly.ini"_s);
        const QByteArray original = "; kept by hand\n[Divide]\nValue=7\n";
        for (int round = 0; round < 10; ++round) {
            QFile ini(iniPath);
            QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ini.write(original);
            ini.close();

            auto a = start();
            auto b = start();
            QVERIFY(a->waitForStarted() && b->waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning, 10000);
            QProcess &ended = a->state() == QProcess::NotRunning ? *a : *b;
            QProcess &running = &ended == a.get() ? *b : *a;
            QCOMPARE(ended.exitCode(), 0);
            QVERIFY(!running.waitForFinished(500));
            QVERIFY(ini.open(QIODevice::ReadOnly));
            QCOMPARE(ini.readAll(), original);
            ini.close();

            // The one that ran writes its settings as it closes.
            ::kill(pid_t(running.processId()), SIGTERM);
            QVERIFY(running.waitForFinished(10000));
            QCOMPARE(running.exitStatus(), QProcess::NormalExit);
            QVERIFY(ini.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(ini.readAll());
            ini.close();
            QVERIFY2(text.startsWith(u"; kept by hand\n[Divide]\n"_s), qPrintable(text));
            QCOMPARE(readValue(text, u"Divide"_s, u"Value"_s), u"7"_s);
            QCOMPARE(readValue(text, u"Window"_s, u"Width"_s), u"7200"_s);
            QCOMPARE(text.count(u"[Window]"_s), 1);
        }
    }

    void fiveAtOnceGiveOneRunning()
    {
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < 5; ++i)
            processes.push_back(start());
        int ended = 0;
        for (auto &p : processes)
            if (p->waitForFinished(8000))
                ++ended;
        QCOMPARE(ended, 4);
        for (auto &p : processes) {
            if (p->state() == QProcess::NotRunning)
                QCOMPARE(p->exitCode(), 0);
            stop(*p);
        }
    }
};

QTEST_GUILESS_MAIN(InstanceTest)
#include "instance_test.moc"
