// The user settings file: its exact text, the folder-path forms, reading
// back, the Version rule, what a failed read leaves applied, a failed write
// that must leave the earlier file whole, and saving where the folder is
// read-only or the file belongs to another user.
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace st = lumora::settings;

namespace {

// Gives the whole file as bytes. A file that can't be opened gives an empty result, the same as an
// empty file, so the callers compare with text that is known not to be empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// True only when the file opened and took every byte. The missing parent folders are made first,
// because QFile::open makes none.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A settings file body around the given members.
QByteArray fileWith(const char* members)
{
    // The members come without outer braces. They are a C string, so a NUL byte would end them
    // early. The comment line in front of the object means that reading any of these bodies
    // already needs JSON5 and not plain JSON.
    return QByteArray("//Settings file for Lumora Viewer\r\n\r\n\r\n{\r\n") + members + "\r\n}\r\n";
}

// The unprivileged user and group the tests run parts of themselves as when
// they run as root (root ignores permission bits).
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Runs `step` as an unprivileged user: in a child process that has given up
// root when the test runs as root, else right here.  True when it succeeded.
bool runUnprivileged(const std::function<bool()>& step)
{
    // Without root there is nothing to give up, so the step runs in this process and no child is
    // made.
    if (geteuid() != 0)
        return step();
    // The child works on a copy of this process's memory. What the step writes to captured
    // variables is lost to the parent; files on disk and the exit status are all that come back.
    const pid_t pid = fork();
    if (pid == 0) {
        // The group has to change first: once setuid has given up root, setgid would be refused.
        // Status 3 tells a failed change of user from a failed step, which is 1, though the caller
        // gets false for both.
        if (setgid(kNogroup) != 0 || setuid(kNobody) != 0)
            _exit(3);
        // _exit leaves without running destructors or exit handlers of the copied process. An
        // ordinary exit could write buffered output twice or run clean-up that belongs to the
        // parent.
        _exit(step() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A step that returns false ends the child with 1 and gives false here. A child killed by a
    // signal did not exit normally, so it gives false too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Stops the whole program when the file can't be examined, so that a caller never compares an
// inode or owner from a zeroed struct.
struct stat statOf(const QString& path)
{
    // Inside this function st is the struct and hides the namespace alias of the same name.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        qFatal("cannot stat %s", qPrintable(path));
    return st;
}

}  // namespace

// Qt Test runs initTestCase first and then the private slots in the order declared; a slot ending
// in _data fills the rows for the one with the same name. The tests share one settings file below
// m_home, but each test that reads that file saves it first, so none relies on what another left
// there.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void workedExampleByteForByte();
    void locationUnderHome();
    void windowsFolderText_data();
    void windowsFolderText();
    void nativeFolderText_data();
    void nativeFolderText();
    void escapes_data();
    void escapes();
    void roundTrip_data();
    void roundTrip();
    void versionRule_data();
    void versionRule();
    void failedReads_data();
    void failedReads();
    void missingFileChangesNothing();
    void emptyProviderList();
    void failedWriteKeepsEarlierFile();
    void folderThatCannotBeMadeWritesNothing();
    void readOnlyFolderWritesTheFileInPlace();
    void replacementKeepsAnotherUsersOwnership();

private:
    // Stands in as the home folder for the whole run and is deleted with its contents when the
    // test object goes.
    QTemporaryDir m_home;
};

void TestSettings::initTestCase()
{
    QVERIFY(m_home.isValid());
    // On Unix QDir::homePath() follows HOME, so from here on saving under the home folder lands in
    // the temporary one and not among the user's own settings. The check below confirms it, and if
    // that fails Qt Test runs none of the tests.
    qputenv("HOME", m_home.path().toLocal8Bit());
    QCOMPARE(QDir::homePath(), m_home.path());
}

void TestSettings::workedExampleByteForByte()
{
    const QByteArray expected =
        "//Settings file for Lumora Viewer\r\n"
        "\r\n"
        "\r\n"
        "{\r\n"
        "    Version: \"1.1\",\r\n"
        "    DataPath: \"C:\\\\Survey\\\\Project A\",\r\n"
        "    BaseMap_Providers: [\r\n"
        "        \"OpenStreetMap.Mapnik\",\r\n"
        "    ],\r\n"
        "}\r\n"
        "\r\n"
        "\r\n"
        "// You can add aditional Map provides to the \"BaseMap_Providers\" variable, like:\r\n"
        "// BaseMap_Providers\": [\"Esri.WorldImagery\", \"Esri.WorldGrayCanvas\", \"OpenStreetMap.Mapnik\"]\r\n"
        "// \r\n"
        "// Map provides will be avaleble in the Base map drop down in the program\r\n"
        "// \r\n"
        "// Close program before editing this file!";
    // The folder changes form twice: C:/Survey/Project A becomes C:\Survey\Project A here, and
    // settingsText then doubles each backslash for the quoted string. The four backslashes in the
    // expected literal are those two.
    const QByteArray text = st::settingsText(st::windowsFolderText(QStringLiteral("C:/Survey/Project A")),
                                             {QStringLiteral("OpenStreetMap.Mapnik")});
    QCOMPARE(text, expected);

    // And the file on disk holds exactly that text (no BOM, nothing after).
    QVERIFY(st::saveSettingsFile(QDir::homePath(), QStringLiteral("/Survey/Project A"), {QStringLiteral("OpenStreetMap.Mapnik")}));
    const QByteArray onDisk = readAll(st::settingsFilePath(QDir::homePath()));
    // saveSettingsFile puts the folder in the form of the platform it runs on, so only the
    // DataPath text differs from the example above. On Unix the slashes stay and nothing needs
    // escaping.
    QByteArray expectedOnDisk = expected;
#ifdef Q_OS_WIN
    expectedOnDisk.replace("C:\\\\Survey\\\\Project A", "\\\\Survey\\\\Project A");
#else
    expectedOnDisk.replace("C:\\\\Survey\\\\Project A", "/Survey/Project A");
#endif
    QCOMPARE(onDisk, expectedOnDisk);
    QVERIFY(!onDisk.startsWith("\xEF\xBB\xBF"));
    QVERIFY(onDisk.endsWith("this file!"));
}

void TestSettings::locationUnderHome()
{
    // The path is worked out from the given home alone, which need not exist. The AppData layout
    // is expected on every platform, not just Windows.
    QCOMPARE(st::settingsFilePath(QStringLiteral("/home/kari")),
             QStringLiteral("/home/kari/AppData/Local/LumoraViewer/settings.json"));
    QVERIFY(st::saveSettingsFile(QDir::homePath(), QStringLiteral("/x"), {}));
    QVERIFY(QFileInfo(m_home.path() + QStringLiteral("/AppData/Local/LumoraViewer/settings.json")).isFile());
}

// These rows have no platform condition: the Windows form is pure text work and must come out the
// same on any system.
void TestSettings::windowsFolderText_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("forward slashes") << "C:/Survey/Project A" << "C:\\Survey\\Project A";
    QTest::newRow("trailing separator") << "C:\\Survey\\Project A\\" << "C:\\Survey\\Project A";
    QTest::newRow("trailing slash") << "C:/Survey/" << "C:\\Survey";
    // The literal holds C:/Survey\\x//y. Either kind of separator counts, and a run of them
    // becomes one backslash.
    QTest::newRow("mixed and doubled") << "C:/Survey\\\\x//y" << "C:\\Survey\\x\\y";
    QTest::newRow("drive root kept") << "C:\\" << "C:\\";
    QTest::newRow("drive root from slash") << "C:/" << "C:\\";
    // The doubled slash shrinks to one, and that one stays because it marks the root of the drive.
    // The case of the drive letter is kept.
    QTest::newRow("start value c://") << "c://" << "c:\\";
    QTest::newRow("drive without root") << "D:" << "D:";
    QTest::newRow("dot parts dropped") << "C:/a/./b/." << "C:\\a\\b";
    // Two separators at the very start introduce a server name, so here they must not shrink to
    // one as they do further along a path.
    QTest::newRow("UNC share") << "//server/share/dir/" << "\\\\server\\share\\dir";
    QTest::newRow("empty is current folder") << "" << ".";
}

void TestSettings::windowsFolderText()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(st::windowsFolderText(folder), expected);
}

void TestSettings::nativeFolderText_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
#ifdef Q_OS_WIN
    QTest::newRow("slashes") << "C:/Survey/A/" << "C:\\Survey\\A";
    QTest::newRow("root") << "C:/" << "C:\\";
#else
    QTest::newRow("trailing separator") << "/data/Survey/A/" << "/data/Survey/A";
    QTest::newRow("doubled separators") << "/data//Survey///A" << "/data/Survey/A";
    // The trailing separator is also the whole path; dropping it would leave an empty text, which
    // stands for the current folder.
    QTest::newRow("root kept") << "/" << "/";
    QTest::newRow("relative") << "a/b/" << "a/b";
    // Outside Windows a backslash may be part of a file name, so turning it into a slash would
    // point to another folder.
    QTest::newRow("backslash is a name character") << "/data/a\\b" << "/data/a\\b";
#endif
}

void TestSettings::nativeFolderText()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(st::nativeFolderText(folder), expected);
}

void TestSettings::escapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // DEL is the last code below 0x80, so it goes out as it is and the text still counts as ASCII.
    QTest::newRow("plain ASCII and DEL") << QString("a Z~") + QChar(0x7F) << QString("\"a Z~") + QChar(0x7F) + "\"";
    QTest::newRow("backslash") << "a\\b" << "\"a\\\\b\"";
    // The result is enclosed in double quotes, so only those need a backslash; single quotes pass
    // unchanged.
    QTest::newRow("quotes") << "say \"x\" 'y'" << "\"say \\\"x\\\" 'y'\"";
    QTest::newRow("control escapes") << "\n\r\t\b\f\v" << "\"\\n\\r\\t\\b\\f\\v\"";
    QTest::newRow("NUL") << QString(QChar(0)) + "a" << "\"\\0a\"";
    // JSON5 does not allow \0 directly before a digit, so the long form is needed here. In the row
    // above a letter follows and the short form will do.
    QTest::newRow("NUL before a digit") << QString(QChar(0)) + "7" << "\"\\u00007\"";
    QTest::newRow("other controls") << QString(QChar(0x01)) + QChar(0x1F) << "\"\\u0001\\u001f\"";
    QTest::newRow("A ring") << QString::fromUtf8("Å") << "\"\\u00c5\"";
    QTest::newRow("lower-case hex") << QString::fromUtf8("\u00ff\uabcd") << "\"\\u00ff\\uabcd\"";
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give d83d and its lower ten,
    // 0x200, give de00.
    QTest::newRow("above U+FFFF as a pair") << QString::fromUtf8("😀") << "\"\\ud83d\\ude00\"";
}

void TestSettings::escapes()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(st::quoted(text), expected);
}

// The folders must already be in native form, with no trailing or doubled separators: saving
// tidies the path, while the test compares the result with the row's own text.
void TestSettings::roundTrip_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("providers");
    QTest::newRow("A ring") << QString::fromUtf8("/data/Prosjekt Å/linje") << QStringList{"OpenStreetMap.Mapnik"};
    QTest::newRow("above U+FFFF") << QString::fromUtf8("/data/𝄞 music/😀") << QStringList{"Esri.WorldImagery", "OpenStreetMap.Mapnik"};
    QTest::newRow("quotes and backslashes") << QString("/data/it's \"here\"\\x") << QStringList{"A.b"};
    // The NUL stands before a 9, so this row fails if the short \0 escape is written there.
    QTest::newRow("controls") << QString("/data/a\tb") + QChar(0) + "9" + QChar(1) << QStringList{QString::fromUtf8("Ünïcødé.Näme")};
}

void TestSettings::roundTrip()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, providers);
    QVERIFY(st::saveSettingsFile(QDir::homePath(), folder, providers));
    const QByteArray bytes = readAll(st::settingsFilePath(QDir::homePath()));
    // The cast matters where char is signed: a byte such as 0xC5 would be negative there and slip
    // through as less than 0x80.
    for (char c : bytes)
        QVERIFY2(uchar(c) < 0x80, "the file text is plain ASCII");
    const st::LoadResult r = st::loadSettingsFile(st::settingsFilePath(QDir::homePath()));
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    // A value that was not applied turns into an empty text and fails the comparison, with no
    // access to an empty optional.
    QCOMPARE(r.dataPath.value_or(QString()), folder);
    QCOMPARE(r.providers.value_or(QStringList()), providers);
}

// The providers are used only when Version, as a number or as text that is wholly a number, is
// greater than 1. So 1.01 passes and 1.0 does not, and NaN fails because no comparison with it is
// true. Booleans, null and arrays do not count as numbers.
void TestSettings::versionRule_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("used");
    QTest::newRow("text 1.0") << QByteArray("\"1.0\"") << false;
    QTest::newRow("number 1") << QByteArray("1") << false;
    QTest::newRow("number 1.0") << QByteArray("1.0") << false;
    QTest::newRow("text 1.1") << QByteArray("\"1.1\"") << true;
    QTest::newRow("single-quoted 1.1") << QByteArray("'1.1'") << true;
    QTest::newRow("number 2") << QByteArray("2") << true;
    QTest::newRow("number 1.01") << QByteArray("1.01") << true;
    QTest::newRow("hex 0x2") << QByteArray("0x2") << true;
    QTest::newRow("text with blanks") << QByteArray("\" 1.5 \"") << true;
    QTest::newRow("number 0.9") << QByteArray("0.9") << false;
    QTest::newRow("Infinity") << QByteArray("Infinity") << true;
    QTest::newRow("NaN") << QByteArray("NaN") << false;
    QTest::newRow("true") << QByteArray("true") << false;
    QTest::newRow("text not a number") << QByteArray("\"new\"") << false;
    QTest::newRow("text 1.1x") << QByteArray("\"1.1x\"") << false;
    QTest::newRow("null") << QByteArray("null") << false;
    QTest::newRow("array") << QByteArray("[2]") << false;
    // Exponents with leading zeros: 1e309 (Infinity), 1e-324 (0), 1e600.
    QTest::newRow("1 and 309 zeros e-0000000") << "1" + QByteArray(309, '0') + "e-0000000" << true;
    // The value is 1e-324, less than half the smallest double above zero (about 4.9e-324), so it
    // rounds to 0 and is not above 1.
    QTest::newRow("0. 323 zeros 1e+0000000") << "0." + QByteArray(323, '0') + "1e+0000000" << false;
    // 1e1000 times 1e-400 is 1e600, which is Infinity as a double. Digits and exponent can't be
    // converted apart and multiplied: that would be Infinity times 0, which is NaN, and the
    // providers would be dropped.
    QTest::newRow("1 and 1000 zeros e-0000000400") << "1" + QByteArray(1000, '0') + "e-0000000400" << true;
}

void TestSettings::versionRule()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, used);
    const QByteArray members = "    Version: " + version + ",\r\n    DataPath: '/d/p',\r\n    BaseMap_Providers: ['X.a', 'Y.b', 'Z.c'],";
    // The version bytes go into the text as they are, so each row brings its own quotes. The
    // members end in a comma, which JSON5 allows before the closing brace.
    const st::LoadResult r = st::readSettings(fileWith(members.constData()));
    QCOMPARE(r.dataPath.value_or(QString()), QStringLiteral("/d/p"));  // applied whatever the version
    QCOMPARE(r.providers.has_value(), used);
    if (used)
        QCOMPARE(*r.providers, (QStringList{"X.a", "Y.b", "Z.c"}));
}

// The rows follow how far a read gets. Text that can't be parsed, or a bad DataPath, applies
// nothing; a fault in Version or the providers comes later and leaves DataPath applied. An empty
// text can mean "not applied" in the table because an empty DataPath in the file is read as a
// single dot.
void TestSettings::failedReads_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("dataPath");   // empty: not applied
    QTest::addColumn<bool>("providers");      // applied
    QTest::addColumn<bool>("failed");

    // 0xC5 opens a two-byte UTF-8 sequence, but the quote after it is no continuation byte.
    QTest::newRow("not UTF-8") << fileWith("DataPath: '/a\xC5', Version: 2, BaseMap_Providers: ['X.a']") << "" << false << true;
    // The comma after Version: 2 is left out.
    QTest::newRow("not JSON5") << fileWith("DataPath: '/a', Version: 2 BaseMap_Providers: ['X.a']") << "" << false << true;
    QTest::newRow("not an object") << QByteArray("['/a', 2]") << "" << false << true;
    QTest::newRow("empty file") << QByteArray() << "" << false << true;
    QTest::newRow("DataPath missing") << fileWith("Version: 2, BaseMap_Providers: ['X.a']") << "" << false << true;
    QTest::newRow("DataPath not text") << fileWith("DataPath: 5, Version: 2, BaseMap_Providers: ['X.a']") << "" << false << true;
    // Keys are matched with their exact case, so this counts as a missing DataPath.
    QTest::newRow("datapath in lower case") << fileWith("datapath: '/a', Version: 2, BaseMap_Providers: ['X.a']") << "" << false << true;
    QTest::newRow("Version missing keeps DataPath") << fileWith("DataPath: '/a', BaseMap_Providers: ['X.a']") << "/a" << false << true;
    QTest::newRow("Version not a number keeps DataPath") << fileWith("DataPath: '/a', Version: 'v2', BaseMap_Providers: ['X.a']") << "/a" << false << true;
    QTest::newRow("providers missing keeps DataPath") << fileWith("DataPath: '/a', Version: 2") << "/a" << false << true;
    QTest::newRow("providers a single text") << fileWith("DataPath: '/a', Version: 2, BaseMap_Providers: 'X.a'") << "/a" << false << true;
    // One entry that isn't text rejects the whole list; the good entry before it is not kept.
    QTest::newRow("providers holding a number") << fileWith("DataPath: '/a', Version: 2, BaseMap_Providers: ['X.a', 3]") << "/a" << false << true;
    QTest::newRow("empty DataPath is the current folder") << fileWith("DataPath: '', Version: '1.1', BaseMap_Providers: ['X.a']") << "." << true << false;
    QTest::newRow("comments and trailing commas") << fileWith("/* a */ DataPath: '/a', // b\r\n Version: \"1.1\", /* c */ BaseMap_Providers: ['X.a',], /* d */ Other: {x: [1,],},") << "/a" << true << false;
    // Version 2 replaces 1, which lets the providers through, and the later list replaces the
    // empty one.
    QTest::newRow("last repeated key counts") << fileWith("DataPath: '/old', Version: 1, Version: 2, BaseMap_Providers: [], DataPath: '/a', BaseMap_Providers: ['X.a']") << "/a" << true << false;
    QTest::newRow("BOM and JSON quoted keys") << QByteArray("\xEF\xBB\xBF{\"DataPath\": \"/a\", \"Version\": 1.5, \"BaseMap_Providers\": [\"X.a\"]}") << "/a" << true << false;
}

void TestSettings::failedReads()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, dataPath);
    QFETCH(bool, providers);
    QFETCH(bool, failed);
    const st::LoadResult r = st::readSettings(content);
    QCOMPARE(r.dataPath.value_or(QString()), dataPath);
    QCOMPARE(r.providers.has_value(), providers);
    if (providers)
        QCOMPARE(*r.providers, QStringList{"X.a"});
    // Every failed row must carry a message, including those that kept DataPath, and a successful
    // one must carry none.
    QCOMPARE(!r.error.isEmpty(), failed);
}

void TestSettings::missingFileChangesNothing()
{
    const st::LoadResult r = st::loadSettingsFile(m_home.path() + QStringLiteral("/nowhere/settings.json"));
    QVERIFY(!r.fileFound);
    // Unset members tell the caller to keep its own values, which an empty text or list would not.
    QVERIFY(!r.dataPath && !r.version && !r.providers);
}

void TestSettings::emptyProviderList()
{
    QVERIFY(st::saveSettingsFile(QDir::homePath(), QStringLiteral("/a"), {}));
    const QByteArray bytes = readAll(st::settingsFilePath(QDir::homePath()));
    // An empty list stays on one line as [], while a filled one has a line for each entry.
    QVERIFY2(bytes.contains("\r\n    DataPath: \"/a\",\r\n    BaseMap_Providers: [],\r\n}\r\n"), bytes.constData());
    const st::LoadResult r = st::loadSettingsFile(st::settingsFilePath(QDir::homePath()));
    // A list that is there but empty is a valid setting and must not look like one that was not
    // applied.
    QVERIFY(r.providers.has_value());
    QVERIFY(r.providers->isEmpty());
}

void TestSettings::failedWriteKeepsEarlierFile()
{
#ifdef Q_OS_UNIX
    const QString path = st::settingsFilePath(QDir::homePath());
    QVERIFY(st::saveSettingsFile(QDir::homePath(), QStringLiteral("/earlier"), {QStringLiteral("Earlier.map")}));
    const QByteArray earlier = readAll(path);
    // The earlier file has to fit well below the limit set next, so that only the longer text can
    // run into it.
    QVERIFY(earlier.size() < 900);

    // Let no file grow beyond 1000 bytes, so writing a longer text fails
    // part way, as on a full disk.
    QStringList many;
    // The hundred names alone come to 1690 characters, so the new text can't fit in 1000 bytes.
    for (int i = 0; i < 100; ++i)
        many << QStringLiteral("Provider.Number%1").arg(i);
    rlimit old {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit goes down. The hard limit stays, so the process may raise the soft one
    // again without root.
    small.rlim_cur = 1000;
    // Going over the limit sends SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write return an error that the save can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool ok = st::saveSettingsFile(QDir::homePath(), QStringLiteral("/later"), many, &error);
    // The limit and the signal are put back before any result is checked: a failing check leaves
    // the function at once, and the later tests would run under the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    QVERIFY(!ok);
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(path), earlier);
    // No temporary file left beside it.
    QCOMPARE(QDir(st::settingsFolder(QDir::homePath())).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("settings.json")});
#else
    QSKIP("needs a file-size limit");
#endif
}

void TestSettings::folderThatCannotBeMadeWritesNothing()
{
    QTemporaryDir other;
    const QString home = other.path() + QStringLiteral("/home");
    // A plain file with the folder's name stops the folder from being made even for root, whom
    // permission bits would not stop.
    QVERIFY(writeAll(home + QStringLiteral("/AppData"), "a file where the folder should be"));
    QString error;
    QVERIFY(!st::saveSettingsFile(home, QStringLiteral("/a"), {}, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(home + QStringLiteral("/AppData")), QByteArray("a file where the folder should be"));
}

void TestSettings::readOnlyFolderWritesTheFileInPlace()
{
    // A folder that allows no new file (so no temporary file beside the
    // settings file) and a settings file that may be written: the file is
    // written in place.  Run as an unprivileged user, who owns the file.
    QTemporaryDir other;
    // QTemporaryDir gives access to its owner only. When root made it, the unprivileged child
    // could not even reach the files below without this.
    QVERIFY(::chmod(QFile::encodeName(other.path()).constData(), 0755) == 0);
    const QString home = other.path() + QStringLiteral("/home");
    QVERIFY(st::saveSettingsFile(home, QStringLiteral("/earlier"), {QStringLiteral("Earlier.map")}));
    const QString folder = st::settingsFolder(home);
    const QString path = st::settingsFilePath(home);
    // Only the file is handed over; the folder stays root's, so the child may write the one but
    // not add to the other.
    if (geteuid() == 0)
        QVERIFY(::chown(QFile::encodeName(path).constData(), kNobody, kNogroup) == 0);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    // Mode 0555 allows listing and entering the folder but no new names in it. It has to come
    // after the first save, which creates the file there.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    // Writing over a file keeps its inode number, while a new file renamed into its place brings
    // another. This tells the two ways of saving apart.
    const ino_t inode = statOf(path).st_ino;

    const QStringList providers{QStringLiteral("Esri.WorldImagery"), QStringLiteral("OpenStreetMap.Mapnik")};
    const bool saved = runUnprivileged([&] {
        // The case only exists where the folder really refuses a new file.
        QFile probe(folder + QStringLiteral("/probe"));
        // If the probe can be made, the folder is not really read-only and a save would prove
        // nothing, so the step counts as failed.
        if (probe.open(QIODevice::WriteOnly))
            return false;
        return st::saveSettingsFile(home, QStringLiteral("/later/project"), providers);
    });
    ::chmod(QFile::encodeName(folder).constData(), 0755);

    // Checked only now that the folder is writable again; had the test returned earlier, the
    // temporary folder could not be cleared by an ordinary user.
    QVERIFY(saved);
    QCOMPARE(readAll(path), st::settingsText(st::nativeFolderText(QStringLiteral("/later/project")), providers));
    QCOMPARE(statOf(path).st_ino, inode);  // the same file, written over
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.json")});
}

void TestSettings::replacementKeepsAnotherUsersOwnership()
{
    // Root saving over a user's file: the new file is the user's again, not
    // root's, and keeps its permissions.
    if (geteuid() != 0)
        QSKIP("only root can make and replace another user's file");
    QTemporaryDir other;
    const QString home = other.path() + QStringLiteral("/home");
    QVERIFY(st::saveSettingsFile(home, QStringLiteral("/earlier"), {}));
    const QString path = st::settingsFilePath(home);
    QVERIFY(::chown(QFile::encodeName(path).constData(), kNobody, kNogroup) == 0);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    const ino_t inode = statOf(path).st_ino;

    // This save runs as root itself, without runUnprivileged, so a new file would belong to root
    // unless the save passes on the old owner.
    QVERIFY(st::saveSettingsFile(home, QStringLiteral("/later"), {QStringLiteral("A.b")}));
    const struct stat after = statOf(path);
    QCOMPARE(readAll(path), st::settingsText(st::nativeFolderText(QStringLiteral("/later")), {QStringLiteral("A.b")}));
    QVERIFY(after.st_ino != inode);  // replaced as a whole, not written over
    QCOMPARE(after.st_uid, kNobody);
    QCOMPARE(after.st_gid, kNogroup);
    // The mask drops the file-type bits that st_mode also holds. 0640 differs from the usual 0644
    // of a new file and from the 0600 of a private temporary one, so a match shows that the old
    // mode was carried over.
    QCOMPARE(after.st_mode & 0777, mode_t(0640));
}

// Starts a QCoreApplication without a GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
