/*
 * Turns a map view into one picture: fetchBaseMap plans the tiles, has them fetched and stitches
 * the results together. The fetch takes a tile from the run's file cache when its bytes still
 * decode, and otherwise waits for a request that ends as a tile, a reason to ask again or a final
 * failure. Cached and fresh bytes pass through the same decoder and so the same size limit, and
 * the cache holds the undecoded bytes. Address list, images and plan are matched by index alone,
 * so their order must stay the same throughout.
 */
#include "TileFetcher.h"

#include "Lumora_Functions.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <optional>

#ifndef LUMORA_VERSION
// Used when the build defines no version; the user agent is then "LumoraViewer/0".
#define LUMORA_VERSION "0"
#endif

namespace lumora {

// ---------------------------------------------------------------- cache

TileCache::TileCache() : m_dir(QDir::tempPath() + QStringLiteral("/LumoraViewer-tiles-XXXXXX")) {}

TileCache& TileCache::instance()
{
    // Destroyed at program end, which removes the folder with its tiles.
    static TileCache cache;
    return cache;
}

QString TileCache::folder() const { return m_dir.path(); }

// Hashing gives a name of fixed length without the slashes and question marks of an address. The
// same address leads to the same file, so storing it again overwrites the earlier copy.
QString TileCache::fileFor(const QString& url) const
{
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex();
    return m_dir.filePath(QString::fromLatin1(hash) + QStringLiteral(".tile"));
}

// Goes by the index in m_files, not by what lies in the folder. The bytes come back undecoded, so
// the caller still has to check that they make a picture.
std::optional<QByteArray> TileCache::find(const QString& url) const
{
    const auto it = m_files.constFind(url);
    if (it == m_files.constEnd())
        return std::nullopt;
    QFile file(*it);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void TileCache::store(const QString& url, const QByteArray& data)
{
    if (!m_dir.isValid())
        return;  // no cache then: tiles are fetched again next time
    const QString path = fileFor(url);
    QFile file(path);
    // The address enters the index only after the write has accepted every byte. A failed open or
    // a short write adds no entry, and the tile is simply fetched again.
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size())
        m_files.insert(url, path);
}

// ---------------------------------------------------------------- fetcher

TileFetcher::TileFetcher(FetchOptions options) : m_options(options)
{
    // Limits of zero or less are raised to one, so the later arithmetic and the retry loop can
    // rely on positive values: attempts = 0 still makes one request.
    m_options.attempts = std::max(1, m_options.attempts);
    m_options.timeoutMs = std::max(1, m_options.timeoutMs);
    m_options.maxAnswerBytes = std::max<qint64>(1, m_options.maxAnswerBytes);
    m_options.maxTileSide = std::max(1, m_options.maxTileSide);
}

QString TileFetcher::userAgent() { return QStringLiteral("LumoraViewer/" LUMORA_VERSION); }

QImage decodeTile(const QByteArray& data, int maxSide)
{
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    // The size from the picture's header, before any pixel is decoded: a
    // small answer may unpack to a picture far too large to hold.  A
    // picture that does not tell its size is no tile either.
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // With a limit of 4096, a 256 x 256 tile passes while a 5000 x 10 picture is refused, since
    // each side is checked by itself.
    if (!size.isValid() || size.isEmpty() || size.width() > maxSide || size.height() > maxSide)
        return {};
    QImage image;
    // The sides are checked again on the decoded image, so the limit does not rest on the header
    // alone.
    if (!reader.read(&image) || image.isNull() || image.width() > maxSide || image.height() > maxSide)
        return {};
    return image;
}

namespace {

// How one request ended.
struct Answer {
    // Retry may be asked again while attempts remain; Fail ends the whole fetch at once. Fail is
    // the default, so a branch below that sets only `why` is final.
    enum class Kind { Tile, Retry, Fail };
    Kind kind = Kind::Fail;
    QImage image;
    QByteArray data;
    QString why;
};

}  // namespace

// One request for one tile, waited for in a local event loop.  The answer
// is read as it comes and the request is dropped as soon as its header
// announces more than the size limit or what has come grows past it, so no
// more than that is ever held.
static Answer requestTile(QNetworkAccessManager& network, const QString& url, const FetchOptions& options)
{
    QNetworkRequest req{QUrl(url)};
    req.setHeader(QNetworkRequest::UserAgentHeader, TileFetcher::userAgent());
    QNetworkReply* reply = network.get(req);
    const std::unique_ptr<QNetworkReply> owner(reply);  // deleting a reply that runs cancels it
    // Bounds what Qt holds unread. The default limit of 16 MiB gives a 1 MiB buffer; a limit of
    // 1000 bytes gives 1001, enough to notice one byte too many.
    reply->setReadBufferSize(std::min<qint64>(options.maxAnswerBytes + 1, qint64(1) << 20));

    // The loop is also the context object of the connections below. Being declared after `owner`,
    // it is destroyed first, so deleting the reply can no longer call handlers that refer to these
    // locals.
    QEventLoop loop;
    QByteArray data;
    bool finished = false, timedOut = false, tooLarge = false;
    const auto stopTooLarge = [&] {
        if (tooLarge)
            return;
        // Set before the abort, because aborting emits signals at once and the handlers must
        // already see the flag.
        tooLarge = true;
        data.clear();
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        // An answer that declares no length passes here and is caught by the byte count in the
        // next handler.
        if (declared.isValid() && declared.toLongLong() > options.maxAnswerBytes)
            stopTooLarge();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (tooLarge)
            return;
        // Reads at most one byte beyond the limit, which is enough to prove an excess. With a
        // limit of 1000 and 900 bytes held, room is 100, up to 101 are read, and a total of 1001
        // stops the request.
        const qint64 room = options.maxAnswerBytes - data.size();
        data += reply->read(std::min(room + 1, reply->bytesAvailable()));
        if (data.size() > options.maxAnswerBytes)
            stopTooLarge();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    timer.start(options.timeoutMs);
    // A quit sent before exec has no effect, so a reply that has already finished must not enter
    // the loop.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    Answer answer;
    if (!finished) {
        // The wait ended without an answer: the application is quitting.
        reply->disconnect();
        answer.why = QStringLiteral("The wait for %1 ended before the tile arrived").arg(url);
        return answer;
    }
    // The order of the tests matters: an abort by the timer also leaves an error on the reply, so
    // the timeout is tested first, and 404 comes before the general range test that would make it
    // a Retry. A 503, for example, ends as Retry.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut) {
        answer.why = QStringLiteral("No answer within %1 s from %2").arg(options.timeoutMs / 1000.0).arg(url);
    } else if (!status.isValid()) {
        answer.why = QStringLiteral("Cannot reach %1: %2").arg(url, reply->errorString());
    } else if (status.toInt() == 404) {
        answer.why = QStringLiteral("Tile not found: %1").arg(url);
    } else if (status.toInt() < 200 || status.toInt() >= 300) {
        answer.kind = Answer::Kind::Retry;
        answer.why = QStringLiteral("HTTP %1 from %2").arg(status.toInt()).arg(url);
    } else if (tooLarge) {
        answer.kind = Answer::Kind::Retry;
        answer.why = QStringLiteral("No image from %1: the answer is larger than %2 bytes")
                         .arg(url)
                         .arg(options.maxAnswerBytes);
    } else {
        // Picks up bytes still unread when the reply finished, again at most one past the limit.
        // If that byte arrives, the next line yields a null image instead of decoding.
        if (data.size() <= options.maxAnswerBytes)
            data += reply->read(std::min(options.maxAnswerBytes - data.size() + 1, reply->bytesAvailable()));
        answer.image = data.size() > options.maxAnswerBytes ? QImage() : decodeTile(data, options.maxTileSide);
        if (answer.image.isNull()) {
            answer.kind = Answer::Kind::Retry;
            answer.why = QStringLiteral("No image from %1").arg(url);
        } else {
            answer.kind = Answer::Kind::Tile;
            answer.data = std::move(data);
        }
    }
    return answer;
}

// Tries the cache first and the network second for each address, and throws at the first tile that
// cannot be had, so the caller gets all images or none.
std::vector<QImage> TileFetcher::fetch(const QStringList& urls)
{
    std::vector<QImage> images(urls.size());
    // Created at the first tile the cache cannot supply and then reused for the rest; a fully
    // cached view needs no network manager.
    std::optional<QNetworkAccessManager> network;
    // One tile after the other, in the order given; each request has its
    // own time limit.
    for (int i = 0; i < urls.size(); ++i) {
        if (const auto cached = TileCache::instance().find(urls[i])) {
            images[i] = decodeTile(*cached, m_options.maxTileSide);
            if (!images[i].isNull())
                continue;
        }
        if (!network)
            network.emplace();
        // Left only by the break on success or by the throw below. With three attempts, Retry
        // answers to the first two go round again and a third one throws.
        for (int attempt = 1;; ++attempt) {
            Answer answer = requestTile(*network, urls[i], m_options);
            if (answer.kind == Answer::Kind::Tile) {
                images[i] = std::move(answer.image);
                TileCache::instance().store(urls[i], answer.data);
                break;
            }
            if (answer.kind == Answer::Kind::Fail || attempt >= m_options.attempts)
                throw LumoraError(answer.why);
        }
    }
    // Whatever ended the waiting, a fetch with a tile missing has failed.
    for (int i = 0; i < urls.size(); ++i)
        if (images[i].isNull())
            throw LumoraError(QStringLiteral("No tile from %1").arg(urls[i]));
    return images;
}

// ---------------------------------------------------------------- picture

QImage stitchTiles(const tiles::TilePlan& plan, const std::vector<QImage>& tiles)
{
    const int columns = plan.block.columns();
    const int rows = plan.block.rows();
    if (tiles.empty() || static_cast<int>(tiles.size()) != columns * rows
        || std::any_of(tiles.begin(), tiles.end(), [](const QImage& t) { return t.isNull(); }))
        throw LumoraError(QStringLiteral("The tiles do not fill their block"));
    // The first tile sets the cell size: 3 columns by 2 rows of 256 pixel tiles give a picture of
    // 768 x 512.
    const QSize tileSize = tiles.front().size();
    QImage picture(tileSize.width() * columns, tileSize.height() * rows, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // Copies tile pixels with their alpha instead of blending them, so transparent parts of a tile
    // stay transparent.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (std::size_t k = 0; k < plan.tiles.size() && k < tiles.size(); ++k) {
        // Cells are counted from the block's corner: with x0 = 129, y0 = 84 and 256 pixel tiles,
        // tile (130, 84) goes to pixel (256, 0). A tile of another size is scaled to fill its
        // cell.
        const QRect cell((plan.tiles[k].x - plan.block.x0) * tileSize.width(),
                         (plan.tiles[k].y - plan.block.y0) * tileSize.height(), tileSize.width(),
                         tileSize.height());
        painter.drawImage(cell, tiles[k].convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    // Painting has to end before the picture is handed out, as the painter still refers to it.
    painter.end();
    return picture;
}

BaseMapPicture fetchBaseMap(const tiles::TileProvider& provider, const tiles::MercatorExtent& view,
                            FetchOptions options)
{
    const tiles::TilePlan plan = tiles::planTiles(provider, view);
    QStringList urls;
    for (const auto& tile : plan.tiles)
        urls << tile.url;
    // The images come back in the order of plan.tiles, which stitchTiles needs to put each one in
    // its own cell.
    const std::vector<QImage> images = TileFetcher(options).fetch(urls);
    return {stitchTiles(plan, images), plan.bounds, plan.overlay, plan.block.z};
}

}  // namespace lumora
