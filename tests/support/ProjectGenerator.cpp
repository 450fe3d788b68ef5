/*
 * Builds a synthetic survey as JSON text and writes it to disk. One random generator, seeded once,
 * runs through the lines in order, so the noise of a line depends on the lines generated before
 * it. For each sounding the code derives a position, the depths of two layer boundaries and the
 * resistivities from smooth functions of the distance along and across the lines, then adds noise.
 */
#include "ProjectGenerator.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <numbers>

namespace lumora::testing {

namespace {

constexpr double kLat0 = 56.15, kLon0 = 9.55;
constexpr double kEarthR = 6378137.0;
constexpr double kSoundingStep = 10.0;
constexpr double kLineSpacing = 150.0;
constexpr double kHeading = 30.0 * std::numbers::pi / 180.0;

QString num(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

}  // namespace

std::vector<double> layerThicknesses(int layers)
{
    const int n = layers - 1;
    // Bisects for the ratio q at which the sum 2(q^n - 1)/(q - 1) reaches 300 m; lo starts just
    // above 1, where the formula would divide by zero. 30 layers give n = 29 and q near 1.1005, so
    // 2.00, 2.20, 2.42 m and so on up to about 29.2 m.
    double lo = 1.0001, hi = 2.0, q = 1.0;
    for (int k = 0; k < 60; ++k) {
        q = 0.5 * (lo + hi);
        (2.0 * (std::pow(q, n) - 1) / (q - 1) > 300.0 ? hi : lo) = q;
    }
    std::vector<double> t;
    for (int k = 0; k < n; ++k)
        t.push_back(std::round(200.0 * std::pow(q, k)) / 100.0);
    return t;
}

QByteArray generatedLineFile(const GeneratedProject& project, int index, std::mt19937& rnd)
{
    std::normal_distribution<double> noise(0.0, 0.08);
    std::uniform_real_distribution<double> jitter(-1.0, 1.0);
    const std::vector<double> thk = layerThicknesses(project.layers);
    std::vector<double> mid;  // depth of each layer's middle; the half-space 20 m below the last
    double z = 0;
    for (double t : thk) {
        mid.push_back(z + t / 2);
        z += t;
    }
    mid.push_back(z + 20.0);
    QString thkText;
    for (double t : thk)
        thkText += (thkText.isEmpty() ? QString() : QStringLiteral(",")) + num(t, 2);

    // Lengths along the line scale with it: the valley's axis at 40 % of
    // the line, its half-width a sixth of the line.
    const double length = project.soundingsPerLine * kSoundingStep;
    const int lineNo = project.firstLineNumber + index;
    // Centres the lines on the origin: with 40 lines, index 0 lies at -19.5 * 150 = -2925 m and
    // index 39 at +2925 m.
    const double across = (index - (project.lines - 1) / 2.0) * kLineSpacing;
    QByteArray out = "{\"Models\":[";
    for (int k = 0; k < project.soundingsPerLine; ++k) {
        const double s = k * kSoundingStep + 0.4 * jitter(rnd);
        const double east = (s - length / 2) * std::sin(kHeading) + across * std::cos(kHeading);
        const double north = (s - length / 2) * std::cos(kHeading) - across * std::sin(kHeading);
        const double lat = kLat0 + north / kEarthR * 180.0 / std::numbers::pi;
        // A degree of longitude shrinks with the cosine of the latitude: here 1000 m is about
        // 0.0090 degrees northward but 0.0161 degrees eastward.
        const double lon = kLon0 + east / (kEarthR * std::cos(kLat0 * std::numbers::pi / 180.0)) * 180.0 / std::numbers::pi;
        const double elev = 35.0 + 12.0 * std::sin(s / 600.0) - 0.004 * across;
        // 1 on the valley's axis, about 0.37 one half-width away. The `across` term makes the
        // valley cross the lines obliquely: on lines of 15000 m the axis is at s = 6000 m for
        // across = 0 and at 4537.5 m for across = 2925.
        const double valley = std::exp(-std::pow((s - 0.4 * length + 0.5 * across) / (length / 6), 2));
        const double sandBase = 18.0 + 6.0 * std::sin(s / 350.0);
        const double clayBase = sandBase + 25.0 + 110.0 * valley;
        QString res;
        for (double d : mid) {
            double r = d < sandBase ? 180.0 + 60.0 * std::sin(s / 200.0 + across / 300.0)
                       : d < clayBase ? 8.0 + 6.0 * (1 - valley)
                                      : 60.0 + 40.0 * std::cos(s / 500.0);
            // The factor exp(noise) keeps r positive and varies it by about 8 %.
            r *= std::exp(noise(rnd));
            res += (res.isEmpty() ? QString() : QStringLiteral(",")) + num(r, 2);
        }
        const double doi = clayBase + 35.0 + 40.0 * (1 - valley) + 8.0 * jitter(rnd);
        const QString sounding =
            QStringLiteral("{\"ProfileCoordinate\":%1,\"StationNumber\":%2,\"DOI\":%3,\"DataFit\":%4,"
                           "\"LineNumber\":%5,\"LocationXYZ\":[%6,%7,%8],\"Resistivity\":[%9],"
                           "\"Thickness\":[%10],\"ColumnWidth\":%11}")
                .arg(num(s, 1))
                .arg(lineNo * 10000 + k)
                .arg(num(doi, 1))
                .arg(num(0.6 + std::abs(noise(rnd)) * 6.0, 2))
                .arg(lineNo)
                .arg(num(lat, 7), num(lon, 7), num(elev, 2), res, thkText)
                .arg(num(kSoundingStep, 1));
        if (k > 0)
            out += ',';
        out += sounding.toUtf8();
    }
    out += "]}";
    return out;
}

QByteArray generatedSettingsFile(const GeneratedProject& project)
{
    // The names go in without JSON escaping, so they must not contain quotes or backslashes.
    return QStringLiteral("{\"ProjectResources\":{\"project\":\"%1\",\"protocol\":\"Generated protocol\","
                          "\"InstrumentType\":\"%2\"}}")
        .arg(project.projectName, project.instrumentType)
        .toUtf8();
}

bool writeGeneratedProject(const QString& folder, const GeneratedProject& project)
{
    const QString models = folder + QStringLiteral("/Models");
    if (!QDir().mkpath(models))
        return false;
    if (!writeFile(folder + QStringLiteral("/ControllerSettings.json"), generatedSettingsFile(project)))
        return false;
    std::mt19937 rnd(project.seed);
    for (int i = 0; i < project.lines; ++i) {
        const QString path = models + QStringLiteral("/ModelsLine%1.json").arg(project.firstLineNumber + i);
        if (!writeFile(path, generatedLineFile(project, i, rnd)))
            return false;
    }
    return true;
}

}  // namespace lumora::testing
