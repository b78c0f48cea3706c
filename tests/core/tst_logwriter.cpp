// The trace file: entry layout, creation and appending, failures that must
// not reach the caller, secrets kept out of the file.

#include "platform/Clock.h"
#include "core/LogWriter.h"
#include "core/Main.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kDashes = QString(64, u'-');

QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestLogWriter : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void entryLayout_data();
    void entryLayout();
    void firstCallCreatesLaterCallsAppend();
    void textIsWindows1252();
    void unwritableTargets_data();
    void unwritableTargets();
    void secretsAreMasked();
    void emptySecretMasksNothing();
    void shortSecretsLeaveOtherTextAlone_data();
    void shortSecretsLeaveOtherTextAlone();
    void writeLogGoesToTheProgramLog();
    void writeLogSurvivesAnUnwritableLog();
};

void TestLogWriter::cleanup()
{
    LogWriter::clearSecrets();
    Clock::setSource({});
}

void TestLogWriter::entryLayout_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    const QDateTime afternoon(QDate(2024, 3, 5), QTime(14, 7, 9));
    QTest::newRow("plain") << afternoon << QStringLiteral("Erreur de connexion")
                           << QStringLiteral("05/03/2024 14:07:09 : ") + kDashes
                                  + QStringLiteral("\r\nErreur de connexion\r\n");
    QTest::newRow("midnight drops the time")
        << QDateTime(QDate(2023, 12, 31), QTime(0, 0)) << QStringLiteral("x")
        << QStringLiteral("31/12/2023 : ") + kDashes + QStringLiteral("\r\nx\r\n");
    QTest::newRow("one second past midnight")
        << QDateTime(QDate(2023, 12, 31), QTime(0, 0, 1)) << QStringLiteral("x")
        << QStringLiteral("31/12/2023 00:00:01 : ") + kDashes + QStringLiteral("\r\nx\r\n");
    QTest::newRow("empty message") << afternoon << QString()
                                   << QStringLiteral("05/03/2024 14:07:09 : ") + kDashes + QStringLiteral("\r\n\r\n");
    QTest::newRow("message of several lines")
        << afternoon << QStringLiteral("ligne 1\r\nligne 2")
        << QStringLiteral("05/03/2024 14:07:09 : ") + kDashes + QStringLiteral("\r\nligne 1\r\nligne 2\r\n");
}

void TestLogWriter::entryLayout()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(LogWriter::entry(message, when), expected);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Obsidra.log"));
    QVERIFY(LogWriter::writeTo(file, message, when));
    QCOMPARE(readAll(file), expected.toLatin1());
}

void TestLogWriter::firstCallCreatesLaterCallsAppend()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Obsidra.log"));
    const QDateTime first(QDate(2024, 1, 2), QTime(8, 0, 0));
    const QDateTime second(QDate(2024, 1, 2), QTime(8, 0, 5));
    QVERIFY(!QFile::exists(file));

    QVERIFY(LogWriter::writeTo(file, QStringLiteral("un"), first));
    QCOMPARE(readAll(file), LogWriter::entry(QStringLiteral("un"), first).toLatin1());
    QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    QVERIFY(LogWriter::writeTo(file, QStringLiteral("deux"), second));
    QCOMPARE(readAll(file), (LogWriter::entry(QStringLiteral("un"), first)
                             + LogWriter::entry(QStringLiteral("deux"), second)).toLatin1());
}

void TestLogWriter::textIsWindows1252()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Obsidra.log"));
    QVERIFY(LogWriter::writeTo(file, QStringLiteral("Réception €"), QDateTime(QDate(2024, 1, 2), QTime(9, 0))));
    const QByteArray bytes = readAll(file);
    QVERIFY(bytes.endsWith(QByteArray("R\xE9" "ception \x80\r\n")));
}

void TestLogWriter::unwritableTargets_data()
{
    QTest::addColumn<QString>("relative");
    // A chmod does not stop root: the parent is a regular file, or the log
    // name is taken by a folder.
    QTest::newRow("parent is a file") << QStringLiteral("plain/Obsidra.log");
    QTest::newRow("name is a folder") << QStringLiteral("folder");
}

void TestLogWriter::unwritableTargets()
{
    QFETCH(QString, relative);
    QTemporaryDir dir;
    {
        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("contenu");
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));

    const QString target = dir.filePath(relative);
    QVERIFY(!LogWriter::writeTo(target, QStringLiteral("perdu"), QDateTime::currentDateTime()));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("plain"))), QByteArray("contenu"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
    QCOMPARE(QDir(dir.filePath(QStringLiteral("folder"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
}

void TestLogWriter::secretsAreMasked()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Obsidra.log"));
    LogWriter::addSecret(QStringLiteral("falaise:-)"));
    LogWriter::addSecret(QStringLiteral("C0deAcces"));
    QVERIFY(LogWriter::writeTo(file, QStringLiteral("7z x -pfalaise:-) code=C0deAcces fin"), QDateTime::currentDateTime()));
    const QByteArray bytes = readAll(file);
    QVERIFY(!bytes.contains("falaise"));
    QVERIFY(!bytes.contains("C0deAcces"));
    QVERIFY(bytes.contains("7z x -p******** code=******** fin"));

    LogWriter::clearSecrets();
    QCOMPARE(LogWriter::masked(QStringLiteral("C0deAcces")), QStringLiteral("C0deAcces"));
}

void TestLogWriter::emptySecretMasksNothing()
{
    LogWriter::addSecret(QString());
    QCOMPARE(LogWriter::masked(QStringLiteral("texte")), QStringLiteral("texte"));
}

void TestLogWriter::shortSecretsLeaveOtherTextAlone_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logged");
    QTest::newRow("one digit") << "1" << "Tentative 12 sur 2021, -p1 fin" << "Tentative 12 sur 2021, -p******** fin";
    QTest::newRow("inside a word") << "abc" << "abcdef, user=abc." << "abcdef, user=********.";
    QTest::newRow("in an address") << "mdp" << "https://jean:mdp@proxy:3128" << "https://jean:********@proxy:3128";
    QTest::newRow("repeated inside a word") << "ab" << "ab abab" << "******** abab";
}

void TestLogWriter::shortSecretsLeaveOtherTextAlone()
{
    QFETCH(QString, secret);
    QFETCH(QString, message);
    QFETCH(QString, logged);
    LogWriter::clearSecrets();
    LogWriter::addSecret(secret);
    QCOMPARE(LogWriter::masked(message), logged);
    LogWriter::clearSecrets();
}

void TestLogWriter::writeLogGoesToTheProgramLog()
{
    TestHome home;
    const QDateTime now(QDate(2024, 6, 7), QTime(10, 11, 12));
    Clock::setSource([now] { return now; });

    TfMain::WriteLog(QStringLiteral("premier"));
    TfMain::WriteLog(QStringLiteral("second"));

    QCOMPARE(readAll(home.file(QStringLiteral("Obsidra.log"))),
             (LogWriter::entry(QStringLiteral("premier"), now) + LogWriter::entry(QStringLiteral("second"), now))
                 .toLatin1());
}

void TestLogWriter::writeLogSurvivesAnUnwritableLog()
{
    TestHome home;
    QVERIFY(QDir().mkpath(home.file(QStringLiteral("Obsidra.log"))));
    TfMain::WriteLog(QStringLiteral("perdu"));
    QVERIFY(QFileInfo(home.file(QStringLiteral("Obsidra.log"))).isDir());
}

QTEST_MAIN(TestLogWriter)
#include "tst_logwriter.moc"
