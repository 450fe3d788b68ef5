// Reading of line-model files and project settings files, and the folder
// walk.  The section drawings of LineModelsClass live in the widgets library.
#include "Lumora_Functions.h"

#include "FolderWalk.h"
#include "JsonReading.h"
#include "WebMercator.h"

#include <QFile>
#include <QSet>

#include <array>
#include <new>
#include <string_view>
#include <utility>

using lumora::json::isNumberLike;
using lumora::json::lastMember;
using lumora::json::numberOf;
using lumora::json::Value;

namespace {

// ---------------------------------------------------------------------------
// Line-model file

const QString kIndexOutOfRange = QStringLiteral("list index out of range");

// The keys read from every sounding object, in the order in which they are
// taken.
enum SoundingKey {
    kProfileCoordinate,
    kStationNumber,
    kDOI,
    kDataFit,
    kLineNumber,
    kLocationXYZ,
    kResistivity,
    kThickness,
    kColumnWidth,
    kSoundingKeyCount
};
constexpr std::array<std::string_view, kSoundingKeyCount> kSoundingKeyNames = {
    "ProfileCoordinate", "StationNumber", "DOI", "DataFit", "LineNumber",
    "LocationXYZ", "Resistivity", "Thickness", "ColumnWidth"};

int soundingKeyIndex(std::string_view s)
{
    for (int k = 0; k < kSoundingKeyCount; ++k)
        if (s == kSoundingKeyNames[static_cast<std::size_t>(k)])
            return k;
    return -1;
}

// The values taken from one sounding object, still as JSON values.
struct RawSounding {
    std::array<const Value*, kSoundingKeyCount> key{};
    const Value* latitude = nullptr;
    const Value* longitude = nullptr;
    const Value* elevation = nullptr;
};

QString missingKey(SoundingKey k)
{
    const std::string_view name = kSoundingKeyNames[static_cast<std::size_t>(k)];
    return QLatin1Char('\'') + QLatin1String(name.data(), static_cast<qsizetype>(name.size())) + QLatin1Char('\'');
}

// Takes the values of one sounding in the order of kSoundingKeyNames; the
// last of repeated keys counts.  Throws at the first value that cannot be
// taken.
RawSounding takeSounding(const Value& obj, std::size_t number)
{
    if (!obj.isObject())
        throw LumoraError(QStringLiteral("Sounding %1 of \"Models\" is not an object").arg(number));
    RawSounding s;
    for (const lumora::json::Member& m : obj.members())
        if (const int k = soundingKeyIndex(m.name); k >= 0)
            s.key[static_cast<std::size_t>(k)] = &m.value;

    for (int k = 0; k < kSoundingKeyCount; ++k) {
        const Value* v = s.key[static_cast<std::size_t>(k)];
        if (!v)
            throw LumoraError(missingKey(static_cast<SoundingKey>(k)));
        if (k == kLocationXYZ) {
            if (!v->isArray())
                throw LumoraError(QStringLiteral("\"LocationXYZ\" of sounding %1 is not an array").arg(number));
            const auto items = v->items();
            if (items.size() < 1)
                throw LumoraError(kIndexOutOfRange);
            s.latitude = &items[0];
            if (items.size() < 2)
                throw LumoraError(kIndexOutOfRange);
            s.longitude = &items[1];
            if (items.size() < 3)
                throw LumoraError(kIndexOutOfRange);
            s.elevation = &items[2];
        }
    }
    return s;
}

double meanLatitude(const std::vector<RawSounding>& soundings)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < soundings.size(); ++i) {
        const Value& lat = *soundings[i].latitude;
        if (!isNumberLike(lat))
            throw LumoraError(QStringLiteral("Cannot take the mean latitude: the latitude of sounding %1 "
                                             "(item 0 of \"LocationXYZ\") is not a number")
                                  .arg(i + 1));
        sum += numberOf(lat);
    }
    // No soundings: not a number, as the mean of nothing; the read then fails
    // on the missing first line number.
    return sum / static_cast<double>(soundings.size());
}

// One validated field of the line-model object: how its entries are found in
// a sounding and whether each entry is a number or a sequence of numbers.
struct FieldRule {
    const char* name;
    bool sequences;
    const Value* (*entry)(const RawSounding&);
};

template <SoundingKey K>
const Value* keyEntry(const RawSounding& s)
{
    return s.key[K];
}
const Value* elevationEntry(const RawSounding& s)
{
    return s.elevation;
}

// The validated fields in declaration order (line_number, utmX and utmY are
// still empty when the validation runs and always pass).
constexpr std::array<FieldRule, 8> kFieldRules = {{
    {"profile_coor", false, &keyEntry<kProfileCoordinate>},
    {"station_number", false, &keyEntry<kStationNumber>},
    {"doi", false, &keyEntry<kDOI>},
    {"data_fit", false, &keyEntry<kDataFit>},
    {"topo", false, &elevationEntry},
    {"res", true, &keyEntry<kResistivity>},
    {"thk", true, &keyEntry<kThickness>},
    {"bar_width", false, &keyEntry<kColumnWidth>},
}};

[[noreturn]] void failFlat(const FieldRule& f)
{
    throw LumoraError(QStringLiteral("Non Float or Integer value(s) detected in %1-array").arg(QLatin1String(f.name)));
}
[[noreturn]] void failSequences(const FieldRule& f)
{
    throw LumoraError(QStringLiteral("Non Float or Int value in %1-array").arg(QLatin1String(f.name)));
}

// A field whose entries are all sequences must hold numbers only inside them;
// any other field must hold a number in every entry.  A field meant to hold
// one number per sounding whose entries are all sequences cannot be stored
// and fails as a flat field; a field of per-layer sequences whose entries are
// all plain numbers fails as a field of sequences.
void validateField(const FieldRule& f, const std::vector<RawSounding>& soundings)
{
    bool allSequences = true;
    for (const RawSounding& s : soundings)
        if (!f.entry(s)->isArray()) {
            allSequences = false;
            break;
        }

    if (allSequences) {
        if (!f.sequences && !soundings.empty())
            failFlat(f);
        for (const RawSounding& s : soundings)
            for (const Value& item : f.entry(s)->items())
                if (!isNumberLike(item))
                    failSequences(f);
        return;
    }
    for (const RawSounding& s : soundings)
        if (!isNumberLike(*f.entry(s)))
            failFlat(f);
    if (f.sequences)
        failSequences(f);  // every entry a plain number: no layers to store
}

std::vector<double> flatValues(const FieldRule& f, const std::vector<RawSounding>& soundings)
{
    std::vector<double> out;
    out.reserve(soundings.size());
    for (const RawSounding& s : soundings)
        out.push_back(numberOf(*f.entry(s)));
    return out;
}

std::vector<std::vector<double>> sequenceValues(const FieldRule& f, const std::vector<RawSounding>& soundings)
{
    std::vector<std::vector<double>> out;
    out.reserve(soundings.size());
    for (const RawSounding& s : soundings) {
        const auto items = f.entry(s)->items();
        std::vector<double>& layers = out.emplace_back();
        layers.reserve(items.size());
        for (const Value& item : items)
            layers.push_back(numberOf(item));
    }
    return out;
}

QString conversionError(const QString& why)
{
    return QStringLiteral("Error converting coordinates from Lat,Long to UTM\n(") + why + QLatin1Char(')');
}

}  // namespace

double LineModelsClass::ReadLineModJson(const QString& jsonFile)
{
    try {
        lumora::json::Document doc;
        lumora::json::parseFile(jsonFile, doc);  // the file is closed again here

        if (!doc.root().isObject())
            throw LumoraError(QStringLiteral("The top-level JSON value is not an object"));
        const Value* models = lastMember(doc.root(), "Models");
        if (!models)
            throw LumoraError(QStringLiteral("'Models'"));
        if (!models->isArray())
            throw LumoraError(QStringLiteral("\"Models\" is not an array"));

        // Take every value first, so that a missing key anywhere is reported
        // before any check of the values.
        std::vector<RawSounding> soundings;
        soundings.reserve(models->size());
        for (const Value& m : models->items())
            soundings.push_back(takeSounding(m, soundings.size() + 1));

        const double mean = meanLatitude(soundings);

        for (const FieldRule& f : kFieldRules)
            validateField(f, soundings);

        if (soundings.empty())
            throw LumoraError(kIndexOutOfRange);  // no first line number
        JsonValue lineNumber = lumora::json::toJsonValue(*soundings.front().key[kLineNumber]);

        std::vector<double> x, y;
        x.reserve(soundings.size());
        y.reserve(soundings.size());
        for (std::size_t i = 0; i < soundings.size(); ++i) {
            const Value& lon = *soundings[i].longitude;
            if (!isNumberLike(lon))
                throw LumoraError(conversionError(
                    QStringLiteral("the longitude of sounding %1 (item 1 of \"LocationXYZ\") is not a number")
                        .arg(i + 1)));
            x.push_back(numberOf(lon));
            y.push_back(numberOf(*soundings[i].latitude));
        }
        try {
            lumora::geographicToWebMercator(x, y);
        } catch (const lumora::ProjError& e) {
            throw LumoraError(conversionError(QString::fromUtf8(e.what())));
        }

        // Everything checked: fill the fields.
        profile_coor = flatValues(kFieldRules[0], soundings);
        station_number = flatValues(kFieldRules[1], soundings);
        doi = flatValues(kFieldRules[2], soundings);
        data_fit = flatValues(kFieldRules[3], soundings);
        line_number = std::move(lineNumber);
        utmX = std::move(x);
        utmY = std::move(y);
        topo = flatValues(kFieldRules[4], soundings);
        res = sequenceValues(kFieldRules[5], soundings);
        thk = sequenceValues(kFieldRules[6], soundings);
        bar_width = flatValues(kFieldRules[7], soundings);
        return mean;
    } catch (const std::bad_alloc&) {
        throw LumoraError(QStringLiteral("Not enough memory to read \"%1\"").arg(jsonFile));
    }
}

ControllerSettingsValues Read_ControllerSettings_json(const QString& File_json)
{
    auto fail = [&](const QString& why) {
        return LumoraError(QStringLiteral("Error in reading Project Controller Settings file:\n") + File_json
                           + QStringLiteral("\n Project Name and Instrumet Type not detected\n\n (") + why
                           + QLatin1Char(')'));
    };
    try {
        lumora::json::Document doc;
        lumora::json::parseFile(File_json, doc);
        if (!doc.root().isObject())
            throw LumoraError(QStringLiteral("The top-level JSON value is not an object"));
        const Value* resources = lastMember(doc.root(), "ProjectResources");
        if (!resources)
            throw LumoraError(QStringLiteral("'ProjectResources'"));
        if (!resources->isObject())
            throw LumoraError(QStringLiteral("\"ProjectResources\" is not an object"));
        const Value* project = lastMember(*resources, "project");
        if (!project)
            throw LumoraError(QStringLiteral("'project'"));
        const Value* protocol = lastMember(*resources, "protocol");
        if (!protocol)
            throw LumoraError(QStringLiteral("'protocol'"));
        const Value* instrument = lastMember(*resources, "InstrumentType");

        ControllerSettingsValues values;
        values.project = lumora::json::toJsonValue(*project);
        values.protocol = lumora::json::toJsonValue(*protocol);
        values.instrumentType =
            instrument ? lumora::json::toJsonValue(*instrument) : JsonValue::fromText(QStringLiteral("Tiroa"));
        return values;
    } catch (const LumoraError& e) {
        throw fail(e.message());
    } catch (const std::bad_alloc&) {
        throw fail(QStringLiteral("Not enough memory"));
    }
}

QStringList files_by_extention(const QString& folder_path, const QString& extention, int max_depth)
{
    QStringList found;
    if (max_depth <= 0)
        return found;
    const QString suffix = QLatin1Char('.') + extention;
    QSet<QString> takenNames;
    lumora::walkFolders(folder_path, max_depth, [&](const QString&, int, const std::vector<lumora::FolderEntry>& entries) {
        for (const lumora::FolderEntry& e : entries) {
            if (e.isFile() && e.name.endsWith(suffix) && !takenNames.contains(e.name)) {
                takenNames.insert(e.name);
                found.append(e.path);
            }
        }
    });
    return found;
}
