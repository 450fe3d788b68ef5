#include "SettingsFile.h"

#include "Json5.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <charconv>
#include <string>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lumora::settings {

namespace {

const char* const kCrLf = "\r\n";

// The comment lines after the object, written character for character.
const char* const kTrailerComments[] = {
    "You can add aditional Map provides to the \"BaseMap_Providers\" variable, like:",
    "BaseMap_Providers\": [\"Esri.WorldImagery\", \"Esri.WorldGrayCanvas\", \"OpenStreetMap.Mapnik\"]",
    "",
    "Map provides will be avaleble in the Base map drop down in the program",
    "",
    "Close program before editing this file!",
};

// Joins the non-empty, non-"." parts of a path after its root prefix.
QString joinParts(const QString& rest, QChar sep)
{
    QStringList kept;
    for (const QString& part : rest.split(sep, Qt::SkipEmptyParts)) {
        if (part != QLatin1String("."))
            kept.append(part);
    }
    return kept.join(sep);
}

// Version as a floating-point number: a number, a flag (1 or 0) or a text
// that reads as a decimal number ("1.1", " 2 ", "+3e0").
std::optional<double> versionNumber(const json5::Value& v)
{
    if (v.isNumber())
        return v.toNumber();
    if (v.isBool())
        return v.toBool() ? 1.0 : 0.0;
    if (!v.isString())
        return std::nullopt;
    QString text = v.toString().trimmed();
    if (text.startsWith(u'+'))
        text.remove(0, 1);
    bool ascii = !text.isEmpty();
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (!ascii || text.startsWith(u'+'))
        return std::nullopt;
    const std::string s = text.toStdString();
    double d = 0.0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    if (r.ptr != s.data() + s.size())
        return std::nullopt;
    if (r.ec == std::errc::result_out_of_range)
        return std::nullopt;
    return d;
}

// The replacement of an existing file gets that file's owner and group, as
// far as the process may give them (root may; another user's replacement
// stays the user's own, as any new file of theirs).  A file written in place
// keeps them anyway.
void keepOwner(const QString& path, int handle)
{
#ifdef Q_OS_UNIX
    struct stat existing {};
    struct stat written {};
    if (handle < 0 || ::stat(QFile::encodeName(path).constData(), &existing) != 0 || ::fstat(handle, &written) != 0)
        return;
    if (existing.st_ino == written.st_ino && existing.st_dev == written.st_dev)
        return;  // written in place
    if (existing.st_uid != written.st_uid || existing.st_gid != written.st_gid) {
        // A failure leaves the replacement with the saving user's ownership.
        [[maybe_unused]] const int rc = ::fchown(handle, existing.st_uid, existing.st_gid);
    }
#else
    Q_UNUSED(path);
    Q_UNUSED(handle);
#endif
}

}  // namespace

QString settingsFolder(const QString& homeFolder)
{
    return homeFolder + QStringLiteral("/AppData/Local/LumoraViewer");
}

QString settingsFilePath(const QString& homeFolder)
{
    return settingsFolder(homeFolder) + QStringLiteral("/settings.json");
}

QString windowsFolderText(const QString& folder)
{
    QString s = folder;
    s.replace(u'/', u'\\');
    QString prefix;
    if (s.startsWith(QLatin1String("\\\\"))) {  // \\server\share
        prefix = QStringLiteral("\\\\");
        s.remove(0, 2);
    } else {
        if (s.size() >= 2 && s.at(1) == u':' && s.at(0).isLetter()) {
            prefix = s.left(2);
            s.remove(0, 2);
        }
        if (s.startsWith(u'\\'))
            prefix += u'\\';
    }
    const QString parts = joinParts(s, u'\\');
    if (prefix.isEmpty() && parts.isEmpty())
        return QStringLiteral(".");
    return prefix + parts;
}

QString nativeFolderText(const QString& folder)
{
#ifdef Q_OS_WIN
    return windowsFolderText(folder);
#else
    const QString parts = joinParts(folder, u'/');
    if (folder.startsWith(u'/'))
        return u'/' + parts;
    return parts.isEmpty() ? QStringLiteral(".") : parts;
#endif
}

QString quoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'"': out += QLatin1String("\\\""); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\v': out += QLatin1String("\\v"); break;
        case u'\0': {
            // "\0" followed by a digit would not read back; spell it out then.
            const bool digitNext = i + 1 < text.size() && text.at(i + 1).unicode() >= u'0'
                                   && text.at(i + 1).unicode() <= u'9';
            out += digitNext ? QLatin1String("\\u0000") : QLatin1String("\\0");
            break;
        }
        default:
            if (c < 0x20 || c > 0x7F)  // UTF-16 code units: pairs give two escapes
                out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
            else
                out += QChar(c);
        }
    }
    out += u'"';
    return out;
}

QByteArray settingsText(const QString& dataPath, const QStringList& providers)
{
    QStringList lines;
    lines << QStringLiteral("//Settings file for Lumora Viewer") << QString() << QString();
    lines << QStringLiteral("{");
    lines << QStringLiteral("    Version: \"1.1\",");
    lines << QStringLiteral("    DataPath: %1,").arg(quoted(dataPath));
    if (providers.isEmpty()) {
        lines << QStringLiteral("    BaseMap_Providers: [],");
    } else {
        lines << QStringLiteral("    BaseMap_Providers: [");
        for (const QString& p : providers)
            lines << QStringLiteral("        %1,").arg(quoted(p));
        lines << QStringLiteral("    ],");
    }
    lines << QStringLiteral("}") << QString() << QString();
    for (const char* comment : kTrailerComments)
        lines << QStringLiteral("// ") + QString::fromUtf8(comment);
    return lines.join(QLatin1String(kCrLf)).toUtf8();
}

LoadResult readSettings(const QByteArray& content)
{
    LoadResult r;
    r.fileFound = true;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(content);
    if (decoder.hasError()) {
        r.error = QStringLiteral("the file is not valid UTF-8");
        return r;
    }
    json5::ParseError err;
    const std::optional<json5::Value> root = json5::parse(text, &err);
    if (!root) {
        r.error = err.message;
        return r;
    }
    if (!root->isObject()) {
        r.error = QStringLiteral("the file does not hold an object");
        return r;
    }
    const json5::Value* dataPath = root->member(QStringLiteral("DataPath"));
    if (!dataPath || !dataPath->isString()) {
        r.error = QStringLiteral("'DataPath' is missing or not a text");
        return r;
    }
    const QString folder = dataPath->toString();
    r.dataPath = folder.isEmpty() ? QStringLiteral(".") : QDir::fromNativeSeparators(folder);

    const json5::Value* version = root->member(QStringLiteral("Version"));
    if (!version || !(r.version = versionNumber(*version))) {
        r.error = QStringLiteral("'Version' is missing or not a number");
        return r;
    }
    if (!(*r.version > 1.0))
        return r;

    const json5::Value* providers = root->member(QStringLiteral("BaseMap_Providers"));
    if (!providers || !providers->isArray()) {
        r.error = QStringLiteral("'BaseMap_Providers' is missing or not a sequence");
        return r;
    }
    QStringList names;
    for (const json5::Value& item : providers->items()) {
        if (!item.isString()) {
            r.error = QStringLiteral("'BaseMap_Providers' holds a value that is not a text");
            return r;
        }
        names.append(item.toString());
    }
    r.providers = names;
    return r;
}

LoadResult loadSettingsFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        LoadResult r;
        r.fileFound = QFileInfo::exists(path);
        if (r.fileFound)
            r.error = QStringLiteral("not a file");
        return r;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        LoadResult r;
        r.fileFound = true;
        r.error = file.errorString();
        return r;
    }
    return readSettings(file.readAll());
}

bool saveSettingsFile(const QString& homeFolder, const QString& defaultPath, const QStringList& providers,
                      QString* error)
{
    auto failed = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString folder = settingsFolder(homeFolder);
    if (!QDir().mkpath(folder))
        return failed(QStringLiteral("cannot create the folder %1").arg(folder));
    const QByteArray text = settingsText(nativeFolderText(defaultPath), providers);

    // Written to a temporary file that replaces the earlier one only when
    // complete, so a failed write never leaves half a file behind.  Where the
    // folder allows no new file but the file itself may be written, it is
    // written in place instead (a failed write can then leave it incomplete).
    // Unbuffered, so that a short write (a full disk, a size limit) shows in
    // write()'s result here instead of being lost in the flush at commit.
    const QString path = settingsFilePath(homeFolder);
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(file.errorString());
    keepOwner(path, file.handle());
    const qint64 written = file.write(text);
    if (written != text.size()) {
        const QString why = QStringLiteral("only %1 of %2 bytes written: %3")
                                .arg(written).arg(text.size()).arg(file.errorString());
        file.cancelWriting();
        return failed(why);
    }
    if (!file.commit())
        return failed(file.errorString());
    return true;
}

}  // namespace lumora::settings
