#include "TileFetcher.h"

#include "Lumora_Functions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <deque>
#include <functional>

#ifndef LUMORA_VERSION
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

QString TileCache::fileFor(const QString& url) const
{
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex();
    return m_dir.filePath(QString::fromLatin1(hash) + QStringLiteral(".tile"));
}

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
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size())
        m_files.insert(url, path);
}

// ---------------------------------------------------------------- fetcher

TileFetcher::TileFetcher(FetchOptions options) : m_options(options)
{
    m_options.parallel = std::max(1, m_options.parallel);
    m_options.attempts = std::max(1, m_options.attempts);
    m_options.timeoutMs = std::max(1, m_options.timeoutMs);
}

QString TileFetcher::userAgent() { return QStringLiteral("LumoraViewer/" LUMORA_VERSION); }

namespace {

QImage decodeTile(const QByteArray& data)
{
    QImage image;
    if (data.isEmpty() || !image.loadFromData(data))
        return {};
    return image;
}

}  // namespace

std::vector<QImage> TileFetcher::fetch(const QStringList& urls)
{
    std::vector<QImage> images(urls.size());
    std::deque<int> waiting;
    for (int i = 0; i < urls.size(); ++i) {
        if (const auto cached = TileCache::instance().find(urls[i])) {
            images[i] = decodeTile(*cached);
            if (!images[i].isNull())
                continue;
        }
        waiting.push_back(i);
    }
    if (waiting.empty())
        return images;

    QNetworkAccessManager network;
    QEventLoop loop;
    std::vector<int> tries(urls.size(), 0);
    QList<QPointer<QNetworkReply>> inFlight;
    QString failure;

    const auto finishAll = [&] {
        // Drops every open request.  Each is taken off the list first and
        // never is the request whose end is being handled, so deleting it
        // here is safe; deleting cancels it without reporting back.
        const auto open = inFlight;
        inFlight.clear();
        for (const QPointer<QNetworkReply>& reply : open)
            if (reply) {
                reply->disconnect();
                delete reply.data();
            }
        loop.quit();
    };

    std::function<void(int)> request;
    const auto startMore = [&] {
        while (failure.isEmpty() && !waiting.empty() && inFlight.size() < m_options.parallel) {
            const int i = waiting.front();
            waiting.pop_front();
            request(i);
        }
        if (inFlight.isEmpty())
            loop.quit();
    };

    const auto fail = [&](const QString& why) {
        if (failure.isEmpty())
            failure = why;
        finishAll();
    };

    const auto retryOrFail = [&](int i, const QString& why) {
        if (tries[i] < m_options.attempts)
            waiting.push_front(i);  // again at once, before the others
        else
            failure = why;
    };

    const auto onFinished = [&](QNetworkReply* reply, int i, bool timedOut) {
        inFlight.removeAll(reply);
        reply->deleteLater();
        const QString url = urls[i];
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (timedOut) {
            failure = QStringLiteral("No answer within %1 s from %2").arg(m_options.timeoutMs / 1000.0).arg(url);
        } else if (!status.isValid()) {
            failure = QStringLiteral("Cannot reach %1: %2").arg(url, reply->errorString());
        } else if (status.toInt() == 404) {
            failure = QStringLiteral("Tile not found: %1").arg(url);
        } else if (status.toInt() < 200 || status.toInt() >= 300) {
            retryOrFail(i, QStringLiteral("HTTP %1 from %2").arg(status.toInt()).arg(url));
        } else {
            const QByteArray data = reply->readAll();
            const QImage image = decodeTile(data);
            if (image.isNull()) {
                retryOrFail(i, QStringLiteral("No image from %1").arg(url));
            } else {
                images[i] = image;
                TileCache::instance().store(url, data);
            }
        }
        if (!failure.isEmpty())
            fail(failure);
        else
            startMore();
    };

    request = [&](int i) {
        ++tries[i];
        QNetworkRequest req{QUrl(urls[i])};
        req.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
        QNetworkReply* reply = network.get(req);
        inFlight.append(reply);
        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        auto timedOut = std::make_shared<bool>(false);
        QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
            *timedOut = true;
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop,
                         [&onFinished, reply, i, timedOut] { onFinished(reply, i, *timedOut); });
        timer->start(m_options.timeoutMs);
    };

    startMore();
    // A last guard on the wait as a whole; each request already has its own
    // limit, so this only matters if a request were never to end.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] { fail(QStringLiteral("The tiles did not arrive in time")); });
    guard.start(m_options.timeoutMs * m_options.attempts * static_cast<int>(std::min<qsizetype>(urls.size(), 1000)) + 1000);
    if (!inFlight.isEmpty())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    finishAll();
    if (!failure.isEmpty())
        throw LumoraError(failure);
    return images;
}

// ---------------------------------------------------------------- picture

QImage stitchTiles(const tiles::TilePlan& plan, const std::vector<QImage>& tiles)
{
    const int columns = plan.block.columns();
    const int rows = plan.block.rows();
    if (tiles.empty() || static_cast<int>(tiles.size()) != columns * rows || tiles.front().isNull())
        throw LumoraError(QStringLiteral("The tiles do not fill their block"));
    const QSize tileSize = tiles.front().size();
    QImage picture(tileSize.width() * columns, tileSize.height() * rows, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (std::size_t k = 0; k < plan.tiles.size() && k < tiles.size(); ++k) {
        const QRect cell((plan.tiles[k].x - plan.block.x0) * tileSize.width(),
                         (plan.tiles[k].y - plan.block.y0) * tileSize.height(), tileSize.width(),
                         tileSize.height());
        painter.drawImage(cell, tiles[k].convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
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
    const std::vector<QImage> images = TileFetcher(options).fetch(urls);
    return {stitchTiles(plan, images), plan.bounds, plan.overlay, plan.block.z};
}

}  // namespace lumora
