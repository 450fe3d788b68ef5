// Line-model reader, project settings reader, JSON text forms and the folder
// walk by extension.
#include "Lumora_Functions.h"
#include "ReaderFiles.h"
#include "WebMercator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Lets a JsonValue travel inside a QVariant, which the data tables need for the JsonValue columns
// of settingsValues. The macro has to stand at global scope, ahead of those uses.
Q_DECLARE_METATYPE(JsonValue)

using lumora::testing::failureOf;
using lumora::testing::writeFile;

namespace {

// Ends in a slash, so a fixture's bare file name can be appended directly. LUMORA_TEST_DATA must
// be a string literal, since it is joined to the sub-folder at compile time.
const QString kData = QStringLiteral(LUMORA_TEST_DATA "/readers/");

// Radius in metres of the sphere that Web Mercator projects from. The two helpers below work out
// expected coordinates from the textbook formulas, so the reader's conversion is checked against
// something other than itself.
constexpr double kEarthRadius = 6378137.0;
double mercatorX(double lonDeg)
{
    // Longitude in radians times the radius. For example 9 degrees is 0.15708 rad, which gives
    // about 1001875.4 m.
    return kEarthRadius * lonDeg * M_PI / 180.0;
}
double mercatorY(double latDeg)
{
    // The result grows without limit towards the poles, so the rows that use it stay well inside
    // them. At latitude 0 the tangent of pi/4 rounds to just below 1, so the result is about
    // -7e-10 instead of an exact 0.
    return kEarthRadius * std::log(std::tan(M_PI / 4.0 + latDeg * M_PI / 180.0 / 2.0));
}

// One sounding object as JSON text: the keys in their usual order with
// ordinary values; `with` replaces a key's raw JSON text, and an empty text
// leaves the key out; `extra` is appended inside the object as is.
QByteArray sounding(const std::map<QString, QString>& with = {}, const QString& extra = {})
{
    // An array and not a map, because the members must come out in this written order; a map would
    // sort them by key.
    static const std::pair<const char*, const char*> base[] = {
        {"ProfileCoordinate", "0"},
        {"StationNumber", "1"},
        {"DOI", "80.5"},
        {"DataFit", "1.2"},
        {"LineNumber", "101"},
        {"LocationXYZ", "[56.0, 9.0, 12.5]"},
        {"Resistivity", "[100, 20.5, 300]"},
        {"Thickness", "[5, 10]"},
        {"ColumnWidth", "20"},
    };
    QStringList members;
    for (const auto& [key, value] : base) {
        // Only the keys of the table above are looked up, so an entry of `with` under another name
        // changes nothing. New keys have to go through `extra`.
        const auto it = with.find(QString::fromLatin1(key));
        const QString raw = it == with.end() ? QString::fromLatin1(value) : it->second;
        // The empty text is how the failure rows produce a missing key: {"DOI", ""} gives an
        // object without "DOI", while {"DOI", "null"} keeps the key with a null value.
        if (!raw.isEmpty())
            members << QStringLiteral("\"%1\": %2").arg(QLatin1String(key), raw);
    }
    // Comes after the usual members, so a key repeated here is the later of the two. With extra
    // "\"DOI\": 42" the object holds DOI 80.5 first and 42 last.
    if (!extra.isEmpty())
        members << extra;
    return "{" + members.join(QStringLiteral(", ")).toUtf8() + "}";
}

// Wraps the soundings as the "Models" array of a line-model file. The items are pasted in as raw
// bytes without a check, so a row can also pass something that is not an object, such as "[1, 2]".
QByteArray lineFile(const QList<QByteArray>& soundings)
{
    QByteArray out = "{\"Models\": [";
    for (qsizetype i = 0; i < soundings.size(); ++i)
        out += (i ? ", " : "") + soundings[i];
    return out + "]}";
}

// Creates an empty file, which is enough for the walk because its tests compare paths and names
// only. The parent folder must exist already; otherwise the open fails and qFatal ends the whole
// test program.
void touch(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
}

// The walk as the operating system lists the folders (readdir), depth
// first, each folder's files before its sub-folders; the reference the walk
// is checked against.
void referenceWalk(const QString& folder, int depth, int maxDepth, const QString& ext, QStringList& out,
                   QSet<QString>& names, bool top)
{
    // Depth 0 or a negative maxDepth ends here on the first call, since the walk starts at depth
    // 1; then not even the top folder's own files are listed.
    if (depth > maxDepth)
        return;
    // A folder that cannot be opened adds nothing and is no error, which is also what is expected
    // of the walk under test.
    DIR* d = opendir(QFile::encodeName(folder).constData());
    if (!d)
        return;
    // The entries are gathered before they are used, for two reasons: files must be output before
    // the sub-folders, and the handle is closed before the recursion so that open handles do not
    // pile up with depth. Both lists keep readdir's order and must not be sorted.
    QStringList files, dirs;
    while (dirent* e = readdir(d)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st;
        // stat follows links, so a link to a folder counts as a folder here. A broken link makes
        // stat fail and therefore counts as a file.
        const bool isDir = ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        struct stat lst;
        // lstat looks at the link itself. Together with isDir it tells a real folder, which is
        // walked, from a link to one, which is dropped and not listed as a file either.
        const bool isLink = ::lstat(QFile::encodeName(path).constData(), &lst) == 0 && S_ISLNK(lst.st_mode);
        if (isDir) {
            if (!isLink)
                dirs << path;
        } else {
            files << name;
        }
    }
    closedir(d);
    // `names` is shared by the whole recursion, so the first path found for a file name wins and
    // later files of that name are left out, whatever their folder. The suffix test is
    // case-sensitive and includes the dot, so a file called just ".json" matches.
    for (const QString& name : files)
        if (name.endsWith(QLatin1Char('.') + ext) && !names.contains(name)) {
            names.insert(name);
            out << folder + QLatin1Char('/') + name;
        }
    // The top folder's direct sub-folders get depth 1 again, the same as the top folder itself;
    // only below them does the depth grow. For a/b/c and maxDepth 2 the depths are top 1, a 1, a/b
    // 2 and a/b/c 3, so a/b/c is not walked.
    for (const QString& sub : dirs)
        referenceWalk(sub, top ? 1 : depth + 1, maxDepth, ext, out, names, false);
}

// Runs `walk` without root's right to read every folder: in a child process
// that has given up root, when the test runs as root.
QStringList walkUnprivileged(const std::function<QStringList()>& walk)
{
    // Without root the permission bits already apply to this process, so the walk runs here and no
    // child is needed.
    if (geteuid() != 0)
        return walk();
    int fds[2];
    if (pipe(fds) != 0)
        qFatal("pipe failed");
    // The child's memory is a copy, so nothing `walk` changes there reaches the parent. The result
    // has to come back through the pipe.
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The group goes first: once the user id is no longer root's, the process may not change
        // its group any more. Exit code 3 makes the parent report a failed child instead of
        // passing on a walk that ran with root's rights.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        // The entries are separated by line feeds, so an entry must not contain one itself; it
        // would arrive as two.
        const QByteArray out = walk().join(QLatin1Char('\n')).toUtf8();
        const bool ok = write(fds[1], out.constData(), std::size_t(out.size())) == out.size();
        // _exit ends the child without static destructors, exit handlers or a flush of stdio
        // buffers copied from the parent, which would otherwise print test output twice.
        _exit(ok ? 0 : 4);
    }
    // The parent has to give up its own copy of the write end. While that copy is open, read would
    // never report the end of the data and the loop below would hang.
    close(fds[1]);
    QByteArray result;
    char buf[4096];
    // Reads to the end before waiting for the child. In the other order, a child with more output
    // than the pipe holds would block in write while the parent blocks in waitpid.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        result.append(buf, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that crashed or left with code 3 or 4 yields a marker entry, so the caller's
    // comparison fails visibly and does not mistake the failure for an empty walk.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {QStringLiteral("<child failed>")};
    // Splitting an empty text would give a list with one empty entry, so no output is turned into
    // an empty list here. A list holding a single empty string also comes back as an empty list.
    return result.isEmpty() ? QStringList() : QString::fromUtf8(result).split(QLatin1Char('\n'));
}

}  // namespace

// Holds the checks of both readers, of JsonValue's text forms and of files_by_extention. Qt Test
// calls the private slots in the order of their declaration; where a slot has a partner ending in
// _data, that partner fills a table first and the slot then runs once for each row. The class has
// no data members, so slots share no state: each builds its own objects and, where it needs files
// of its own, a temporary folder that is deleted with the slot.
class TestReaders : public QObject {
    Q_OBJECT

private slots:
    // ---- line-model files: main paths
    void readsEveryFieldInFileOrder();
    void convertsToWebMercator_data();
    void convertsToWebMercator();
    void keepsFileOrderAndIgnoresExtraKeys();
    void acceptedValues_data();
    void acceptedValues();
    void lineNumberKeepsItsKind_data();
    void lineNumberKeepsItsKind();
    void lastOfRepeatedKeysCounts();
    void projSearchesTheProgramFolder();

    // ---- line-model files: failures
    void failures_data();
    void failures();
    void failedReadLeavesFieldsEmpty();
    void badInputEndsInAnError_data();
    void badInputEndsInAnError();
    void folderOrUnreadableFileAsPath();
    void deepNestingAsAValue();

    // ---- text forms
    void displayText_data();
    void displayText();

    // ---- project settings file
    void settingsValues_data();
    void settingsValues();
    void settingsFailures_data();
    void settingsFailures();

    // ---- folder walk
    void walkTakesFirstFileOfAName();
    void walkCountsDepth_data();
    void walkCountsDepth();
    void walkMatchesExtensionExactly();
    void walkFollowsListingOrder();
    void walkSkipsSymlinkedFolders();
    void walkPassesOverUnreadableFolders();
    void walkOfMissingFolderIsEmpty();
};

// ---------------------------------------------------------------------------

void TestReaders::readsEveryFieldInFileOrder()
{
    LineModelsClass line;
    const double mean = line.ReadLineModJson(kData + "line_two_soundings.json");
    // The return value is the mean latitude of the soundings, here 56.0005.
    QCOMPARE(mean, (56.0 + 56.001) / 2.0);
    // Vectors are compared with ==, so the values must be exact, unlike single doubles, for which
    // QCOMPARE allows a tiny relative difference.
    QCOMPARE(line.profile_coor, (std::vector<double>{0.0, 25.5}));
    QCOMPARE(line.station_number, (std::vector<double>{1001, 1002}));
    QCOMPARE(line.doi, (std::vector<double>{85.5, 90}));
    QCOMPARE(line.data_fit, (std::vector<double>{0.92, 1.05}));
    QVERIFY(line.line_number.has_value());
    QCOMPARE(line.line_number->kind, JsonValue::Kind::Integer);
    QCOMPARE(line.line_number->displayText(), QStringLiteral("101"));
    QCOMPARE(line.topo, (std::vector<double>{12.5, 13.0}));
    // The outer vector goes by sounding, the inner one by layer. Each sounding here has four
    // resistivities but three thicknesses, so the two inner sizes must not be assumed equal.
    QCOMPARE(line.res, (std::vector<std::vector<double>>{{120.0, 35.5, 8, 250.0}, {110.0, 40.0, 7.5, 260.0}}));
    QCOMPARE(line.thk, (std::vector<std::vector<double>>{{4.0, 11.5, 30.0}, {4.5, 12.0, 29.0}}));
    QCOMPARE(line.bar_width, (std::vector<double>{20, 20}));
    QCOMPARE(line.utmX.size(), std::size_t(2));
    QCOMPARE(line.utmY.size(), std::size_t(2));
    // X comes from the longitude and Y from the latitude, although "LocationXYZ" lists the
    // latitude first. The tolerance is one millimetre, since two different calculations are
    // compared.
    QVERIFY(std::abs(line.utmX[1] - mercatorX(9.002)) < 1e-3);
    QVERIFY(std::abs(line.utmY[1] - mercatorY(56.001)) < 1e-3);
}

void TestReaders::convertsToWebMercator_data()
{
    // The rows cover both signs of each coordinate and a longitude close to the 180 degree edge,
    // where a wrong sign or a swapped pair shows at once.
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::newRow("56N 9E") << 56.0 << 9.0;
    QTest::newRow("equator, Greenwich") << 0.0 << 0.0;
    QTest::newRow("south west") << -33.9 << -70.65;
    QTest::newRow("far east") << 64.1 << 179.5;
}

void TestReaders::convertsToWebMercator()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QTemporaryDir dir;
    // Seventeen significant digits are enough to give back the same double when read, so the
    // latitude compared below is the one that was written. Fewer digits could change values like
    // -70.65 slightly.
    const QString loc = QStringLiteral("[%1, %2, 0]").arg(lat, 0, 'g', 17).arg(lon, 0, 'g', 17);
    const QString path = writeFile(dir, "one.json", lineFile({sounding({{"LocationXYZ", loc}})}));
    LineModelsClass line;
    QCOMPARE(line.ReadLineModJson(path), lat);  // one sounding: the mean is its latitude
    QCOMPARE(line.utmX.size(), std::size_t(1));
    QVERIFY2(std::abs(line.utmX[0] - mercatorX(lon)) < 1e-3, qPrintable(QString::number(line.utmX[0], 'f', 4)));
    QVERIFY2(std::abs(line.utmY[0] - mercatorY(lat)) < 1e-3, qPrintable(QString::number(line.utmY[0], 'f', 4)));
    if (lat == 0.0 && lon == 0.0) {
        // Compared with 0.0, QCOMPARE accepts only an exact zero, as its tolerance is relative. X
        // is proportional to the longitude and must meet that; Y passes through a logarithm and
        // may miss zero by rounding, hence the absolute limit on the next line.
        QCOMPARE(line.utmX[0], 0.0);
        QVERIFY(std::abs(line.utmY[0]) < 1e-9);
    }
}

void TestReaders::keepsFileOrderAndIgnoresExtraKeys()
{
    LineModelsClass line;
    QCOMPARE(line.ReadLineModJson(kData + "line_profile_decreasing_extra_keys.json"), 0.0);
    // Falling coordinates stay as they stand in the file; the reader must not sort the soundings.
    // Station numbers and elevations below show that the other fields keep step.
    QCOMPARE(line.profile_coor, (std::vector<double>{300.0, 200.0, 100.0}));
    QCOMPARE(line.station_number, (std::vector<double>{3, 2, 1}));
    QCOMPARE(line.topo, (std::vector<double>{1, 2, 3}));
    // Layer counts are taken as they are, empty ones included.
    QCOMPARE(line.res, (std::vector<std::vector<double>>{{10}, {}, {11, 12}}));
    // The last sounding has three thicknesses for two resistivities, so the reader is held to
    // accept even counts that do not match each other.
    QCOMPARE(line.thk, (std::vector<std::vector<double>>{{}, {}, {1, 2, 3}}));
    // Only the first sounding's line number counts.
    QCOMPARE(line.line_number->displayText(), QStringLiteral("7"));
    // Three longitudes of 0 must give exact zeros, as the vectors are compared with ==.
    QCOMPARE(line.utmX, (std::vector<double>{0, 0, 0}));
}

void TestReaders::acceptedValues_data()
{
    // Rows that do not touch DOI expect 80.5, the ordinary value from sounding(), and rows that do
    // not touch Resistivity expect its three ordinary layers.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<double>("doi");  // expected doi of the first sounding
    QTest::addColumn<int>("layers");  // expected number of resistivities

    // Booleans pass as numbers, in single fields as here and inside arrays as in a row further
    // down, while a number written as text is refused (see failures_data).
    QTest::newRow("DOI true counts as 1") << lineFile({sounding({{"DOI", "true"}})}) << 1.0 << 3;
    QTest::newRow("DOI false counts as 0") << lineFile({sounding({{"DOI", "false"}})}) << 0.0 << 3;
    // NaN and the two infinities are not standard JSON, but they are accepted as bare words and
    // reach the field as the matching double.
    QTest::newRow("DOI bare NaN") << lineFile({sounding({{"DOI", "NaN"}})}) << qQNaN() << 3;
    QTest::newRow("DOI Infinity") << lineFile({sounding({{"DOI", "Infinity"}})}) << qInf() << 3;
    QTest::newRow("DOI -Infinity") << lineFile({sounding({{"DOI", "-Infinity"}})}) << -qInf() << 3;
    QTest::newRow("DOI negative exponent form") << lineFile({sounding({{"DOI", "-1.25E+2"}})}) << -125.0 << 3;
    QTest::newRow("four resistivities, three thicknesses")
        << lineFile({sounding({{"Resistivity", "[1, 2, 3, 4]"}, {"Thickness", "[1, 2, 3]"}})}) << 80.5 << 4;
    QTest::newRow("empty resistivity and thickness")
        << lineFile({sounding({{"Resistivity", "[]"}, {"Thickness", "[]"}})}) << 80.5 << 0;
    QTest::newRow("booleans inside resistivities")
        << lineFile({sounding({{"Resistivity", "[true, false]"}})}) << 80.5 << 2;
    // Only the first three items are used; further ones are ignored. Fewer than three is a
    // failure.
    QTest::newRow("LocationXYZ with four items") << lineFile({sounding({{"LocationXYZ", "[56.0, 9.0, 12.5, 99]"}})})
                                                 << 80.5 << 3;
    // The line's number is taken from the first sounding alone, so what later soundings hold under
    // "LineNumber" is not checked, not even when it is an object. The key itself is there in both
    // soundings.
    QTest::newRow("second LineNumber of any kind")
        << lineFile({sounding(), sounding({{"LineNumber", "{\"x\": [1]}"}})}) << 80.5 << 3;
    // Keys are found by name and not by position: the sounding's members are in reverse order
    // here, and "Models" stands between two unknown keys.
    QTest::newRow("keys in another order, extra keys")
        << QByteArray("{\"Head\": 1, \"Models\": [{\"ColumnWidth\": 20, \"Thickness\": [5], \"Resistivity\": [1, 2],"
                      " \"Note\": \"x\", \"LocationXYZ\": [56, 9, 1], \"LineNumber\": 3, \"DataFit\": 1,"
                      " \"DOI\": 80.5, \"StationNumber\": 2, \"ProfileCoordinate\": 0}], \"Tail\": [null]}")
        << 80.5 << 2;
    QTest::newRow("escaped key name") << lineFile({sounding({{"DOI", ""}}, "\"D\\u004FI\": 7")}) << 7.0 << 3;
}

void TestReaders::acceptedValues()
{
    QFETCH(QByteArray, file);
    QFETCH(double, doi);
    QFETCH(int, layers);
    QTemporaryDir dir;
    LineModelsClass line;
    line.ReadLineModJson(writeFile(dir, "line.json", file));
    QVERIFY(!line.doi.empty());
    // NaN is not equal to itself under ==, so it is tested with isnan.
    if (std::isnan(doi))
        QVERIFY(std::isnan(line.doi[0]));
    else
        QCOMPARE(line.doi[0], doi);
    QCOMPARE(int(line.res[0].size()), layers);
    // The fields are parallel arrays indexed by sounding, so they must have the same length for
    // each accepted file.
    QCOMPARE(line.profile_coor.size(), line.bar_width.size());
    QCOMPARE(line.utmX.size(), line.doi.size());
}

void TestReaders::lineNumberKeepsItsKind_data()
{
    QTest::addColumn<QString>("literal");
    // The kind is stored as an int, which spares registering the enum as a meta type for the
    // table.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    using K = JsonValue::Kind;
    QTest::newRow("whole number") << "101" << int(K::Integer) << "101";
    // A fraction or an exponent in the literal makes the value a Float even when it is whole, and
    // the text form shows it: 101.0 stays "101.0" and 1e2 becomes "100.0", while 101 stays "101".
    QTest::newRow("with fraction") << "101.0" << int(K::Float) << "101.0";
    QTest::newRow("with exponent") << "1e2" << int(K::Float) << "100.0";
    QTest::newRow("text") << "\"A7\"" << int(K::Text) << "A7";
    // The two characters sit on either side of the control characters that are refused: U+0020 is
    // the first allowed one, and U+007F is allowed too.
    QTest::newRow("text with U+0020 and U+007F") << "\"A 7\x7f\"" << int(K::Text) << "A 7\x7f";
    QTest::newRow("null") << "null" << int(K::Null) << "None";
    QTest::newRow("true") << "true" << int(K::Bool) << "True";
    QTest::newRow("array") << "[1, 2.5, \"x\"]" << int(K::Array) << "[1,2.5,\"x\"]";
    // Too long for a 64-bit integer and for the precision of a double, so the digits have to be
    // kept as text to come back unchanged.
    QTest::newRow("30-digit whole number") << "123456789012345678901234567890" << int(K::Integer)
                                           << "123456789012345678901234567890";
    // 18446744073709551616 is 2^64, one more than the largest unsigned 64-bit value. The whole
    // number -0 loses its sign, and 1e400 exceeds the range of a double and becomes infinite;
    // inside an array that is written "Infinity", not "inf".
    QTest::newRow("array of big whole numbers") << "[18446744073709551616, -0, 1e400]" << int(K::Array)
                                                << "[18446744073709551616,0,Infinity]";
}

void TestReaders::lineNumberKeepsItsKind()
{
    QFETCH(QString, literal);
    QFETCH(int, kind);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    LineModelsClass line;
    // The literal is in the first of two soundings and the second has the ordinary 101, so a
    // reader that kept the last number would fail in the rows that expect something else.
    line.ReadLineModJson(writeFile(dir, "line.json", lineFile({sounding({{"LineNumber", literal}}), sounding()})));
    QVERIFY(line.line_number.has_value());
    QCOMPARE(int(line.line_number->kind), kind);
    QCOMPARE(line.line_number->displayText(), shown);
}

void TestReaders::lastOfRepeatedKeysCounts()
{
    QTemporaryDir dir;
    LineModelsClass line;
    // A text DOI overridden by a number passes; the later "Models" counts.
    const QByteArray file = "{\"Models\": [" + sounding({}, "\"DOI\": \"text\", \"DOI\": 42") + "], \"Models\": ["
        + sounding({{"DOI", "1"}}, "\"DOI\": 43") + "]}";
    // Within one object the last value of a key counts, and so it does for "Models". The first
    // array is dropped whole, with its DOI 42; the second holds DOI 1 and then 43, which leaves
    // exactly one sounding with 43.
    line.ReadLineModJson(writeFile(dir, "ok.json", file));
    QCOMPARE(line.doi, std::vector<double>{43});

    LineModelsClass other;
    // The reverse case: the number 80.5 is overridden by a text, so the earlier valid value must
    // not save the file.
    const QString bad = writeFile(dir, "bad.json", lineFile({sounding({}, "\"DOI\": \"12.5\"")}));
    QCOMPARE(failureOf([&] { other.ReadLineModJson(bad); }),
             QStringLiteral("Non Float or Integer value(s) detected in doi-array"));
}

void TestReaders::projSearchesTheProgramFolder()
{
    QCOMPARE(lumora::projSearchFolder(), QCoreApplication::applicationDirPath());
    // PROJ looks up coordinate systems in proj.db, so the build has to place that file beside the
    // test program for the conversions to work.
    QVERIFY(QFile::exists(QCoreApplication::applicationDirPath() + "/proj.db"));
}

// ---------------------------------------------------------------------------

void TestReaders::failures_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    // The expected texts are compared whole, so the reader's wording is part of what these rows
    // fix. A missing key is reported as just its name in single quotes.
    const QString outOfRange = QStringLiteral("list index out of range");
    // For a field whose values are not of one usable form: a single value that is not a number, or
    // a mixture of arrays and plain values across the soundings.
    const auto flat = [](const char* f) {
        return QStringLiteral("Non Float or Integer value(s) detected in %1-array").arg(QLatin1String(f));
    };
    // For the layer fields when an item inside an array is not a number, or when no sounding has
    // an array at all. Its wording differs from the one above ("Int value" against "Integer
    // value(s)").
    const auto seqs = [](const char* f) { return QStringLiteral("Non Float or Int value in %1-array").arg(QLatin1String(f)); };
    const QByteArray ok = sounding();

    // The line number is needed from the first sounding, so a file without soundings is an error
    // and not an empty line.
    QTest::newRow("Models empty") << QByteArray("{\"Models\": []}") << outOfRange;
    QTest::newRow("no Models") << QByteArray("{\"models\": []}") << "'Models'";
    QTest::newRow("ColumnWidth missing in second sounding")
        << lineFile({ok, sounding({{"ColumnWidth", ""}})}) << "'ColumnWidth'";
    // Three keys are missing and the message names DOI: the order in which the reader takes the
    // keys decides, not the order of this list. The rows below place LocationXYZ before
    // Resistivity in the same way.
    QTest::newRow("first missing key in taking order")
        << lineFile({sounding({{"ColumnWidth", ""}, {"DOI", ""}, {"Thickness", ""}})}) << "'DOI'";
    QTest::newRow("ProfileCoordinate missing") << lineFile({sounding({{"ProfileCoordinate", ""}})})
                                               << "'ProfileCoordinate'";
    QTest::newRow("LocationXYZ missing") << lineFile({sounding({{"LocationXYZ", ""}, {"Resistivity", ""}})})
                                         << "'LocationXYZ'";
    // The first sounding has a bad DOI, but the message is about the third one's missing key. The
    // keys of all soundings are taken before the values are validated.
    QTest::newRow("missing key reported before validation")
        << lineFile({sounding({{"DOI", "\"12.5\""}}), ok, sounding({{"Thickness", ""}})}) << "'Thickness'";
    QTest::newRow("key differs in letter case") << lineFile({sounding({{"DOI", ""}}, "\"doi\": 5")}) << "'DOI'";
    QTest::newRow("LocationXYZ with two items") << lineFile({sounding({{"LocationXYZ", "[56, 9]"}})}) << outOfRange;
    QTest::newRow("LocationXYZ empty") << lineFile({sounding({{"LocationXYZ", "[]"}})}) << outOfRange;
    // Within one sounding the three location items are picked out before ColumnWidth is looked up,
    // so the short array is reported first.
    QTest::newRow("short LocationXYZ before missing ColumnWidth")
        << lineFile({sounding({{"LocationXYZ", "[56, 9]"}, {"ColumnWidth", ""}})}) << outOfRange;
    // The soundings are taken one after the other: the first one's missing Resistivity comes
    // before the second one's short location.
    QTest::newRow("missing Resistivity after short LocationXYZ in later sounding")
        << lineFile({sounding({{"Resistivity", ""}}), sounding({{"LocationXYZ", "[1]"}})}) << "'Resistivity'";

    // Text is not converted, even if it reads as a number.
    QTest::newRow("DOI as text") << lineFile({ok, sounding({{"DOI", "\"12.5\""}})}) << flat("doi");
    QTest::newRow("StationNumber as text") << lineFile({sounding({{"StationNumber", "\"S1\""}})})
                                           << flat("station_number");
    QTest::newRow("ProfileCoordinate null") << lineFile({sounding({{"ProfileCoordinate", "null"}})})
                                            << flat("profile_coor");
    QTest::newRow("DataFit as object") << lineFile({sounding({{"DataFit", "{\"v\": 1}"}})}) << flat("data_fit");
    QTest::newRow("elevation as text") << lineFile({sounding({{"LocationXYZ", "[56, 9, \"high\"]"}})})
                                       << flat("topo");
    QTest::newRow("ColumnWidth as text") << lineFile({sounding({{"ColumnWidth", "\"20\""}})}) << flat("bar_width");
    QTest::newRow("DOI array among numbers") << lineFile({ok, sounding({{"DOI", "[80]"}})}) << flat("doi");
    QTest::newRow("text inside Thickness") << lineFile({ok, sounding({{"Thickness", "[5, \"x\"]"}})}) << seqs("thk");
    QTest::newRow("null inside Resistivity") << lineFile({sounding({{"Resistivity", "[1, null]"}})}) << seqs("res");
    QTest::newRow("array inside Resistivity") << lineFile({sounding({{"Resistivity", "[1, [2]]"}})}) << seqs("res");
    // The first sounding has an array and the second a plain 5, so the field is mixed and gets the
    // message for single values. If no sounding had an array, as in the plain-number rows further
    // down, it would get the message for arrays.
    QTest::newRow("Thickness plain number among arrays")
        << lineFile({ok, sounding({{"Thickness", "5"}})}) << flat("thk");
    QTest::newRow("Resistivity text among arrays") << lineFile({sounding({{"Resistivity", "\"100\""}}), ok})
                                                   << flat("res");
    // Validation goes field by field over all soundings. The bad DOI of the second sounding is
    // therefore reported before the bad resistivity of the first.
    QTest::newRow("only the first broken field counts")
        << lineFile({sounding({{"Resistivity", "[\"x\"]"}}), sounding({{"DOI", "\"12.5\""}})}) << flat("doi");
    QTest::newRow("res reported before thk")
        << lineFile({sounding({{"Thickness", "[\"x\"]"}, {"Resistivity", "[\"y\"]"}})}) << seqs("res");
    QTest::newRow("topo reported before res")
        << lineFile({sounding({{"Resistivity", "[\"y\"]"}, {"LocationXYZ", "[1, 2, null]"}})}) << flat("topo");
    // Values that could not be stored or drawn are refused.
    QTest::newRow("every DOI an array") << lineFile({sounding({{"DOI", "[80]"}}), sounding({{"DOI", "[81]"}})})
                                        << flat("doi");
    // Here the soundings agree with each other, so nothing is mixed, but there are no layers to
    // draw; the message for arrays is used.
    QTest::newRow("every Resistivity a plain number")
        << lineFile({sounding({{"Resistivity", "100"}}), sounding({{"Resistivity", "200"}})}) << seqs("res");
    QTest::newRow("every Thickness a plain number") << lineFile({sounding({{"Thickness", "5"}})}) << seqs("thk");

    // Ends with an open parenthesis; the rows add the reason and the closing one.
    const QString conversion = QStringLiteral("Error converting coordinates from Lat,Long to UTM\n(");
    // The message counts soundings from 1 but items from 0, so "sounding 2 (item 1 ...)" is the
    // second sounding's second item, its longitude.
    QTest::newRow("longitude as text")
        << lineFile({ok, sounding({{"LocationXYZ", "[56, \"9E\", 1]"}})})
        << conversion + "the longitude of sounding 2 (item 1 of \"LocationXYZ\") is not a number)";
    QTest::newRow("longitude null") << lineFile({sounding({{"LocationXYZ", "[56, null, 1]"}})})
                                    << conversion + "the longitude of sounding 1 (item 1 of \"LocationXYZ\") is not a number)";
    QTest::newRow("validation before conversion")
        << lineFile({sounding({{"LocationXYZ", "[56, null, 1]"}, {"DataFit", "\"bad\""}})}) << flat("data_fit");
    // The first sounding's DOI is also bad, yet the latitude is reported. Together with the rows
    // around it this fixes the reader's order: take all keys, form the mean latitude, validate the
    // fields, convert the coordinates. Moving one of these steps changes which message a file with
    // two errors gives.
    QTest::newRow("latitude as text, reported by the mean")
        << lineFile({sounding({{"DOI", "\"x\""}}), sounding({{"LocationXYZ", "[\"56N\", 9, 1]"}})})
        << "Cannot take the mean latitude: the latitude of sounding 2 (item 0 of \"LocationXYZ\") is not a number";
    QTest::newRow("missing key before latitude text")
        << lineFile({sounding({{"LocationXYZ", "[null, 9, 1]"}}), sounding({{"ColumnWidth", ""}})}) << "'ColumnWidth'";

    QTest::newRow("top level an array") << QByteArray("[{\"Models\": []}]")
                                        << "The top-level JSON value is not an object";
    QTest::newRow("Models an object") << QByteArray("{\"Models\": {}}") << "\"Models\" is not an array";
    // "[1, 2]" is valid JSON but the wrong type for a sounding, so this must come out as a message
    // of its own and not as a missing key.
    QTest::newRow("sounding not an object") << lineFile({ok, "[1, 2]"}) << "Sounding 2 of \"Models\" is not an object";
    QTest::newRow("LocationXYZ not an array") << lineFile({sounding({{"LocationXYZ", "\"56,9,1\""}})})
                                              << "\"LocationXYZ\" of sounding 1 is not an array";
}

void TestReaders::failures()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = writeFile(dir, "line.json", file);
    LineModelsClass line;
    QCOMPARE(failureOf([&] { line.ReadLineModJson(path); }), message);
}

void TestReaders::failedReadLeavesFieldsEmpty()
{
    QTemporaryDir dir;
    // The error is in the second sounding's ColumnWidth, so by the time it is found the reader has
    // already taken good values from the first.
    const QString path = writeFile(dir, "line.json", lineFile({sounding(), sounding({{"ColumnWidth", "\"x\""}})}));
    LineModelsClass line;
    QVERIFY(!failureOf([&] { line.ReadLineModJson(path); }).isEmpty());
    // A failed read must not leave the first sounding's values behind, since the caller still
    // holds the object after the exception.
    QVERIFY(line.profile_coor.empty() && line.doi.empty() && line.res.empty() && line.utmX.empty());
    QVERIFY(!line.line_number.has_value());
}

void TestReaders::badInputEndsInAnError_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("contains");  // a word the message must hold

    const QByteArray good = lineFile({sounding()});
    QTest::newRow("empty file") << QByteArray() << "empty";
    // The text is four bytes long, so offset 4 is its end, where a value was still expected.
    QTest::newRow("only whitespace") << QByteArray(" \n\t ") << "offset 4";
    // Dropping the last seven bytes cuts the file straight after the key "ColumnWidth", before its
    // colon.
    QTest::newRow("truncated") << good.left(good.size() - 7) << "offset";
    QTest::newRow("trailing garbage") << good + " x" << "offset";
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + good << "byte-order mark";
    // The bad byte is put in after the file is built: sounding() works on QString and writes valid
    // UTF-8, so a lone 0xFF could not pass through it. "101" occurs once in the file, as the line
    // number.
    QTest::newRow("byte 0xFF in a text")
        << lineFile({sounding()}).replace("101", "\"L\xff\"") << "0xFF";
    // The offset counts bytes from 0. The text's opening quote is byte 11, so the first byte of
    // the encoded surrogate is byte 12.
    QTest::newRow("UTF-16 surrogate in UTF-8") << QByteArray("{\"Models\": \"\xED\xA0\x80\"}") << "offset 12";
    // 0xC0 0xAF is a two-byte spelling of "/", which UTF-8 forbids because the character fits in
    // one byte.
    QTest::newRow("overlong slash") << QByteArray("{\"a\xC0\xAF\": 1}") << "0xC0";
    // 0xE2 starts a three-byte sequence, and the file ends after the second byte. Decoding must
    // stop at the end of the data.
    QTest::newRow("cut multi-byte sequence") << QByteArray("{\"a\": \"\xE2\x82") << "0xE2";
    QTest::newRow("NUL byte after the value") << good + QByteArray(1, '\0') << "NUL";
    // The length is given because a QByteArray made from a plain C string would end at the NUL and
    // the row would test something else. The 17 bytes include the NUL itself.
    QTest::newRow("NUL byte in a text") << QByteArray("{\"Models\": \"a\0b\"}", 17) << "NUL";
    // Valid JSON, only with the wrong top-level type, so the parser must get through all the
    // levels before it can complain. One that called itself for each level could run out of stack
    // here.
    QTest::newRow("deep nesting, 200000 levels")
        << QByteArray(200000, '[') + QByteArray(200000, ']') << "not an object";
    QTest::newRow("deep nesting, unclosed") << "{\"Models\": " + QByteArray(200000, '[') << "offset";
    // A whole number of any length reads (see the number table); one that
    // ends in a bare point is named at its first byte, its text shortened.
    QTest::newRow("400-digit number with a bare point")
        << "{\"Models\": [" + QByteArray(400, '7') + ".]}" << "offset 12: \"" + QString(40, QLatin1Char('7')) + "...\" is not a number";
    // The message lists the words that are accepted, so a near miss such as Inf shows the user the
    // right spelling.
    QTest::newRow("Inf is not a literal") << lineFile({sounding({{"DOI", "Inf"}})}) << "NaN, Infinity";
    QTest::newRow("-NaN is not a literal") << lineFile({sounding({{"DOI", "-NaN"}})}) << "NaN, Infinity";
    QTest::newRow("nan in lower case") << lineFile({sounding({{"DOI", "nan"}})}) << "offset";
    QTest::newRow("single quotes") << QByteArray("{'Models': []}") << "offset 1";
    // A raw control character in a string is named, at its own byte.
    QTest::newRow("tab in a text") << QByteArray("{\"Models\": \"a\tb\"}")
                                   << "Invalid JSON at byte offset 13: control character U+0009 in a string";
    QTest::newRow("line feed in a text") << QByteArray("{\"Models\": \"a\nb\"}")
                                         << "Invalid JSON at byte offset 13: control character U+000A in a string";
    QTest::newRow("U+001F in a text") << QByteArray("{\"Models\": \"a\x1f\"}")
                                      << "Invalid JSON at byte offset 13: control character U+001F in a string";
    // The escape \n is two ordinary bytes in the file, 12 and 13, and is allowed; the raw control
    // character after it is byte 14.
    QTest::newRow("U+0001 after an escape") << QByteArray("{\"Models\": \"\\n\x01\"}")
                                            << "Invalid JSON at byte offset 14: control character U+0001 in a string";
    QTest::newRow("tab in a key") << QByteArray("{\"Mod\tels\": []}")
                                  << "Invalid JSON at byte offset 5: control character U+0009 in a string";
    // Nine bytes with the NUL at offset 3, so the length has to be given here as well. In a key
    // too, the NUL has its own message and not the one for control characters.
    QTest::newRow("U+0000 in a key") << QByteArray("{\"a\0\": 1}", 9)
                                     << "Invalid JSON at byte offset 3: a NUL byte is not allowed";
}

void TestReaders::badInputEndsInAnError()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, contains);
    QTemporaryDir dir;
    const QString path = writeFile(dir, "bad.json", file);
    LineModelsClass line;
    const QString message = failureOf([&] { line.ReadLineModJson(path); });
    // Only a part of the message is compared, because much of its wording comes from the parser
    // and just the cause or the position matters.
    QVERIFY2(message.contains(contains), qPrintable(message));
    // The project settings reader fails on the same bytes, and says why.
    const QString settings = failureOf([&] { Read_ControllerSettings_json(path); });
    // This reader adds its own heading and the path before the cause, so the cause is looked for
    // separately below.
    QVERIFY2(settings.startsWith(QStringLiteral("Error in reading Project Controller Settings file:\n") + path),
             qPrintable(settings));
    QVERIFY2(settings.contains(contains), qPrintable(settings));
}

void TestReaders::folderOrUnreadableFileAsPath()
{
    QTemporaryDir dir;
    LineModelsClass line;
    // Opening a folder for reading can succeed on Linux, so the reader has to notice this case
    // itself and name the path.
    QString message = failureOf([&] { line.ReadLineModJson(dir.path()); });
    QVERIFY2(message.contains(dir.path()) && message.contains("directory"), qPrintable(message));

    message = failureOf([&] { line.ReadLineModJson(dir.filePath("missing.json")); });
    QVERIFY2(message.startsWith("Cannot open file") && message.contains("No such file"), qPrintable(message));

    // A pipe would block the read, a device might never end.
    const QString fifo = dir.filePath("pipe.json");
    // Nothing ever writes to this pipe. If the reader opened it in the ordinary way, the test
    // would hang instead of failing.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);
    for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
        message = failureOf([&] { line.ReadLineModJson(path); });
        QCOMPARE(message, "Cannot open file \"" + path + "\": not a regular file");
    }
    // The system lists this as a regular file, so it passes the check that stops the pipe and the
    // device, and the error has to come from the read itself. Where /proc does not exist the step
    // is left out.
    if (QFile::exists("/proc/self/mem")) {  // opens, but reading fails, even for root
        message = failureOf([&] { line.ReadLineModJson("/proc/self/mem"); });
        QVERIFY2(message.startsWith("Cannot read file"), qPrintable(message));
    }
    {
        // Root may open any file: read it as an unprivileged user then.
        const QString path = writeFile(dir, "locked.json", lineFile({sounding()}));
        QFile::setPermissions(path, QFileDevice::Permissions());
        // The message travels as a list with one entry, the form that walkUnprivileged can pass
        // back from a child. value(0) gives an empty string if nothing came back, and the check
        // below then fails instead of crashing.
        message = walkUnprivileged([&] {
                      LineModelsClass other;
                      return QStringList{failureOf([&] { other.ReadLineModJson(path); })};
                  }).value(0);
        // The first letter is left out so that both "Permission" and "permission" match.
        QVERIFY2(message.startsWith("Cannot open file") && message.contains("ermission"), qPrintable(message));
    }
}

void TestReaders::deepNestingAsAValue()
{
    // A value nested 200000 levels deep is read and kept without recursion.
    QTemporaryDir dir;
    // The same value is used twice: as the line number, which is kept, and under an unknown key,
    // which the reader only has to get past.
    const QString deep = QString(200000, QLatin1Char('[')) + QString(200000, QLatin1Char(']'));
    const QString path = writeFile(dir, "deep.json", lineFile({sounding({{"LineNumber", deep}}, "\"Deep\": " + deep)}));
    LineModelsClass line;
    line.ReadLineModJson(path);
    QCOMPARE(line.line_number->kind, JsonValue::Kind::Array);
    // Writing the value back as text has to cope with the same depth as reading it, and so does
    // its destruction at the end of the slot.
    QCOMPARE(line.line_number->displayText(), deep);
}

// ---------------------------------------------------------------------------

void TestReaders::displayText_data()
{
    QTest::addColumn<QString>("literal");
    QTest::addColumn<QString>("shown");
    QTest::newRow("integer") << "101" << "101";
    QTest::newRow("negative integer") << "-42" << "-42";
    // As a whole number -0 is simply 0; the float row below keeps its sign and shows "-0.0".
    QTest::newRow("minus zero literal") << "-0" << "0";
    // This row and the next are the ends of the 64-bit ranges, which must not wrap or turn into
    // floats.
    QTest::newRow("largest unsigned 64-bit") << "18446744073709551615" << "18446744073709551615";
    QTest::newRow("smallest signed 64-bit") << "-9223372036854775808" << "-9223372036854775808";
    QTest::newRow("integral float") << "101.0" << "101.0";
    QTest::newRow("exponent, integral") << "1E2" << "100.0";
    QTest::newRow("tenth") << "0.1" << "0.1";
    // This double needs all 17 digits to be read back as itself, while 0.1 needs one. The text is
    // the shortest that gives back the same value.
    QTest::newRow("shortest round trip") << "0.30000000000000004" << "0.30000000000000004";
    QTest::newRow("fraction") << "123.456" << "123.456";
    QTest::newRow("small fixed") << "0.0001" << "0.0001";
    // 0.0001 is still written out, smaller values switch to an exponent of at least two digits:
    // 0.000015 becomes 1.5e-05.
    QTest::newRow("small exponent") << "0.000015" << "1.5e-05";
    QTest::newRow("16 digits fixed") << "1234567890123456.0" << "1234567890123456.0";
    // The upper switch to an exponent: 1234567890123456.0, with 16 digits before the point, is
    // written out, and 1e16 is the first value that is not.
    QTest::newRow("1e16 exponent") << "1e16" << "1e+16";
    // Above 2^53 not each whole number has a double of its own; 12345678901234567 is stored as its
    // neighbour ending in 8, and that is what the text shows.
    QTest::newRow("17 digits exponent") << "12345678901234567.0" << "1.2345678901234568e+16";
    QTest::newRow("large exponent") << "1.5e300" << "1.5e+300";
    QTest::newRow("denormal") << "5e-324" << "5e-324";
    QTest::newRow("minus zero float") << "-0.0" << "-0.0";
    QTest::newRow("NaN") << "NaN" << "nan";
    QTest::newRow("Infinity") << "Infinity" << "inf";
    QTest::newRow("-Infinity") << "-Infinity" << "-inf";
    // A text is shown bare, without quotes and with its escapes decoded, so the result ends in a
    // real line feed.
    QTest::newRow("text") << "\"Skjern \\u00c6\\n\"" << QString::fromUtf8("Skjern \xc3\x86\n");
    QTest::newRow("true") << "true" << "True";
    QTest::newRow("false") << "false" << "False";
    QTest::newRow("null") << "null" << "None";
    QTest::newRow("empty array") << "[ ]" << "[]";
    // Inside an array the JSON spellings stay: NaN, -Infinity, true and null, with quotes and
    // escapes around text. The forms nan, -inf, True and None are for a value that stands alone.
    // Spaces between items are dropped.
    QTest::newRow("array") << "[1, 2.0, NaN, -Infinity, \"a\\\"b\", [true, null]]"
                           << "[1,2.0,NaN,-Infinity,\"a\\\"b\",[true,null]]";
    // The repeated "a" appears once, with its last value 3.
    QTest::newRow("object with repeated key")
        << "{\"a\": 1, \"b\": {\"c\": []}, \"a\": 3}" << "{\"a\":3,\"b\":{\"c\":[]}}";
}

void TestReaders::displayText()
{
    QFETCH(QString, literal);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    // The literal is put where the project name belongs, because that reader hands the value back
    // unchanged as a JsonValue. "protocol" is there only because a file without it is refused.
    const QString path = writeFile(dir, "settings.json",
                                   "{\"ProjectResources\": {\"project\": " + literal.toUtf8() + ", \"protocol\": 1}}");
    QCOMPARE(Read_ControllerSettings_json(path).project.displayText(), shown);
}

// ---------------------------------------------------------------------------

void TestReaders::settingsValues_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<JsonValue>("project");
    QTest::addColumn<JsonValue>("protocol");
    QTest::addColumn<JsonValue>("instrument");
    const auto text = [](const char* s) { return JsonValue::fromText(QString::fromUtf8(s)); };
    // An expected whole number is set up by hand with its kind, its numeric value and its digits
    // as text, since fromText makes text values only.
    JsonValue year;
    year.kind = JsonValue::Kind::Integer;
    year.number = 2024;
    year.text = "2024";

    QTest::newRow("full, extra keys") << "settings_full.json" << text("Skjern Enge") << text("HM-LM 2023")
                                      << text("Moskap");
    // A missing InstrumentType is not an error: the value "Tiroa" is expected in its place. The
    // next row shows the difference to an explicit null, which is kept as an empty JsonValue and
    // not replaced.
    QTest::newRow("no InstrumentType") << "settings_no_instrument_type.json" << text("North Dyke") << text("LM")
                                       << text("Tiroa");
    QTest::newRow("InstrumentType null") << "settings_instrument_type_null.json" << text("North Dyke") << text("LM")
                                         << JsonValue();
    QTest::newRow("project a number") << "settings_project_number.json" << year << text("LM") << text("PelVi");
    QTest::newRow("repeated keys") << "settings_repeated_keys.json" << text("winner") << text("P2") << text("PelVi");
}

void TestReaders::settingsValues()
{
    QFETCH(QString, file);
    QFETCH(JsonValue, project);
    QFETCH(JsonValue, protocol);
    QFETCH(JsonValue, instrument);
    const ControllerSettingsValues v = Read_ControllerSettings_json(kData + file);
    QCOMPARE(v.project, project);
    QCOMPARE(v.protocol, protocol);
    QCOMPARE(v.instrumentType, instrument);
}

void TestReaders::settingsFailures_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("cause");  // the text inside the parentheses
    // An empty byte array is a signal to the slot to read the fixture file instead of writing one.
    // A row for a file of zero bytes would therefore not work in this table.
    QTest::newRow("no protocol") << QByteArray() << "'protocol'";  // fixture file, see below
    QTest::newRow("no project") << QByteArray("{\"ProjectResources\": {\"protocol\": \"LM\"}}") << "'project'";
    QTest::newRow("no ProjectResources") << QByteArray("{\"project\": \"x\", \"protocol\": \"y\"}")
                                         << "'ProjectResources'";
    // A key that is there with the wrong type gets a sentence, while a missing key gets just its
    // quoted name as in the row above.
    QTest::newRow("ProjectResources a text") << QByteArray("{\"ProjectResources\": \"x\"}")
                                             << "\"ProjectResources\" is not an object";
    QTest::newRow("top level an array") << QByteArray("[{\"ProjectResources\": {}}]")
                                        << "The top-level JSON value is not an object";
    // The file holds one line feed, so its end, where the error is reported, is offset 1.
    QTest::newRow("empty file") << QByteArray("\n") << "Invalid JSON at byte offset 1: The document is empty.";
}

void TestReaders::settingsFailures()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    const QString path = file.isEmpty() ? kData + "settings_no_protocol.json" : writeFile(dir, "cs.json", file);
    // The whole text is compared, line breaks and spaces included, so a change of the reader's
    // wording has to be made here as well.
    const QString expected = "Error in reading Project Controller Settings file:\n" + path
        + "\n Project Name and Instrumet Type not detected\n\n (" + cause + ")";
    QCOMPARE(failureOf([&] { Read_ControllerSettings_json(path); }), expected);
}

// ---------------------------------------------------------------------------

void TestReaders::walkTakesFirstFileOfAName()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("sub");
    // The deeper file is created first, so the top folder's file cannot win by age; it has to win
    // because a folder's files come before its sub-folders.
    touch(dir.filePath("sub/a.json"));
    touch(dir.filePath("a.json"));
    QCOMPARE(files_by_extention(dir.path(), "json"), QStringList{dir.path() + "/a.json"});
    // The same name deeper in two sibling folders: one path.
    QDir(dir.path()).mkpath("other");
    touch(dir.filePath("sub/b.json"));
    touch(dir.filePath("other/b.json"));
    // The trailing slash must not show up doubled in the paths that come back.
    const QStringList found = files_by_extention(dir.path() + "/", "json");
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.first(), dir.path() + "/a.json");
    // The order of the two sibling folders is up to the file system, so either path is right, but
    // only one of them may be listed.
    QVERIFY(found.last() == dir.path() + "/sub/b.json" || found.last() == dir.path() + "/other/b.json");
}

void TestReaders::walkCountsDepth_data()
{
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<QStringList>("names");
    // -100 is no depth but a mark for calling the function without that argument. The names show
    // that the default reaches a/b and stops before a/b/c, as a depth of 2 does.
    QTest::newRow("default") << -100 << QStringList{"top.json", "one.json", "two.json"};
    QTest::newRow("3") << 3 << QStringList{"top.json", "one.json", "two.json", "three.json"};
    // Depth 1 takes in the top folder and its direct sub-folders, since both count as level 1.
    // Depth 0 therefore excludes even the top folder's own files.
    QTest::newRow("1") << 1 << QStringList{"top.json", "one.json"};
    QTest::newRow("0") << 0 << QStringList{};
    QTest::newRow("negative") << -1 << QStringList{};
}

void TestReaders::walkCountsDepth()
{
    QFETCH(int, maxDepth);
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("a/b/c");
    touch(dir.filePath("top.json"));
    touch(dir.filePath("a/one.json"));
    touch(dir.filePath("a/b/two.json"));
    touch(dir.filePath("a/b/c/three.json"));
    const QStringList found = maxDepth == -100 ? files_by_extention(dir.path(), "json")
                                               : files_by_extention(dir.path(), "json", maxDepth);
    QStringList foundNames;
    for (const QString& p : found)
        foundNames << QFileInfo(p).fileName();
    QCOMPARE(foundNames, names);
    // Two more characters than the folder's path cover "/a", so this checks that the deepest file
    // comes with its full path. It holds for each row with results, as their last file lies under
    // a.
    if (!found.isEmpty())
        QCOMPARE(found.last().left(dir.path().size() + 2), dir.path() + "/a");
}

void TestReaders::walkMatchesExtensionExactly()
{
    QTemporaryDir dir;
    // The near misses are a different case, no dot, the extension in the middle and a longer
    // extension. ".json" counts although nothing stands before the dot.
    for (const char* name : {"b.JSON", "cjson", "d.json.bak", "e.json", ".json", "f.jsonl", "g..json"})
        touch(dir.filePath(name));
    QStringList names;
    for (const QString& p : files_by_extention(dir.path(), "json"))
        names << QFileInfo(p).fileName();
    // The listing order depends on the file system, so the names are sorted before they are
    // compared.
    names.sort();
    QCOMPARE(names, (QStringList{".json", "e.json", "g..json"}));
    QCOMPARE(files_by_extention(dir.path(), "JSON"), QStringList{dir.path() + "/b.JSON"});
}

void TestReaders::walkFollowsListingOrder()
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    for (const char* sub : {"m", "b/x", "z/q/r", "b/a", "k"})
        root.mkpath(sub);
    // The counter makes all 36 file names different. With repeated names the rule of one path per
    // name would hide most of the files and the order of the folders would hardly be tested.
    int n = 0;
    for (const char* folder : {".", "m", "b", "b/x", "b/a", "z", "z/q", "z/q/r", "k"})
        for (const char* name : {"w", "c", "p", "a"})
            touch(dir.filePath(QString("%1/%2%3.json").arg(folder, name).arg(n++)));
    // Depth 3 just reaches the deepest folder: z is level 1, z/q level 2 and z/q/r level 3.
    for (int maxDepth : {1, 2, 3}) {
        QStringList expected;
        QSet<QString> names;
        referenceWalk(dir.path(), 1, maxDepth, "json", expected, names, true);
        // Deliberately not sorted: both walks list the same unchanged folders, so even the order
        // has to agree.
        QCOMPARE(files_by_extention(dir.path(), "json", maxDepth), expected);
    }
}

void TestReaders::walkSkipsSymlinkedFolders()
{
    QTemporaryDir dir, elsewhere;
    touch(elsewhere.filePath("far.json"));
    touch(elsewhere.filePath("target.json"));
    // QFile::link takes the target first and the link's own path second.
    QVERIFY(QFile::link(elsewhere.path(), dir.filePath("linked")));
    QVERIFY(QFile::link(elsewhere.filePath("target.json"), dir.filePath("filelink.json")));
    // The target does not exist. The link is still expected in the result, because it is an entry
    // of the folder with a matching name.
    QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("broken.json")));
    QStringList found = files_by_extention(dir.path(), "json");
    found.sort();
    // A link to a file is a file of the folder; a link to a folder is not walked.
    QCOMPARE(found, (QStringList{dir.path() + "/broken.json", dir.path() + "/filelink.json"}));
    // The folder passed in may itself be a link.
    QCOMPARE(files_by_extention(dir.filePath("linked"), "json").size(), 2);
}

void TestReaders::walkPassesOverUnreadableFolders()
{
    QTemporaryDir dir;
    // A temporary folder is open to its owner only. Without these rights the other user in the
    // child could not even enter it, and the walk would be empty for the wrong reason.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ReadOther
                                                  | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                                  | QFileDevice::ExeGroup));
    const QDir root(dir.path());
    root.mkpath("open");
    root.mkpath("locked/inner");
    touch(dir.filePath("top.json"));
    touch(dir.filePath("open/o.json"));
    touch(dir.filePath("locked/l.json"));
    touch(dir.filePath("locked/inner/i.json"));
    // Locked only after its files are in place. The rights are given back after the walk so that
    // the temporary folder can be deleted.
    QVERIFY(::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0) == 0);

    QStringList found = walkUnprivileged([&] { return files_by_extention(dir.path(), "json"); });
    ::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0755);
    found.sort();
    // Both files under the locked folder are missing, the one in its sub-folder too, while the
    // folder beside it is still walked: one unreadable folder must not end the walk.
    QCOMPARE(found, (QStringList{dir.path() + "/open/o.json", dir.path() + "/top.json"}));
}

void TestReaders::walkOfMissingFolderIsEmpty()
{
    QTemporaryDir dir;
    QCOMPARE(files_by_extention(dir.filePath("missing"), "json"), QStringList());
    touch(dir.filePath("plain.json"));
    // A path that names a file is treated like a missing folder: the result is empty, although the
    // file's own name would match.
    QCOMPARE(files_by_extention(dir.filePath("plain.json"), "json"), QStringList());
    QCOMPARE(files_by_extention(QString(), "json"), QStringList());
}

// Supplies a main with a QCoreApplication, which applicationDirPath needs, but without a GUI, so
// the tests run on a machine that has no display.
QTEST_GUILESS_MAIN(TestReaders)
#include "test_readers.moc"
