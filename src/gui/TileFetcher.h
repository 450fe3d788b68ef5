#pragma once
// Fetching web map tiles over HTTP and joining them into one picture.
//
// The whole program runs in one thread: a fetch waits in a local event loop
// (user input held back) until every tile has arrived or the fetch has
// failed.  Every request has a time limit, so a service that never answers
// ends the fetch instead of freezing the window.

#include "Tiles.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace lumora {

// The tiles fetched during this run, kept as files in a private temporary
// folder that is removed when the program ends.
class TileCache {
public:
    static TileCache& instance();

    QString folder() const;
    std::optional<QByteArray> find(const QString& url) const;
    void store(const QString& url, const QByteArray& data);

    TileCache(const TileCache&) = delete;
    TileCache& operator=(const TileCache&) = delete;

private:
    TileCache();
    QString fileFor(const QString& url) const;

    QTemporaryDir m_dir;
    QHash<QString, QString> m_files;  // url -> file in m_dir
};

struct FetchOptions {
    int timeoutMs = 15000;                   // per request
    int attempts = 3;                        // a tile is asked for at most this often
    qint64 maxAnswerBytes = 16 * 1024 * 1024;  // a longer answer is dropped as it passes this
    int maxTileSide = 4096;                  // pixels; a larger picture is no tile
};

class TileFetcher {
public:
    explicit TileFetcher(FetchOptions options = {});

    // The tiles at the given addresses, in the same order, fetched one
    // after the other.  A tile already fetched during this run comes from
    // the cache.  A service answer other than 404 that is an HTTP error or
    // no image (not a picture, an answer longer than `maxAnswerBytes`, a
    // picture wider or higher than `maxTileSide`) is asked again, up to
    // `attempts` times in all; a 404, the last failed attempt, a failed
    // connection, a request over its time limit, or a wait that ends with a
    // tile missing (the application quitting) throws LumoraError.
    std::vector<QImage> fetch(const QStringList& urls);

    // "LumoraViewer/<version>", sent with every request.
    static QString userAgent();

private:
    FetchOptions m_options;
};

// The picture in `data`, or a null image when it is none or is wider or
// higher than `maxSide` pixels.  The size is read from the picture's header
// before anything is decoded.
QImage decodeTile(const QByteArray& data, int maxSide);

// The tiles of a plan joined into one picture covering the whole block
// (rows top to bottom, columns west to east, each tile the size of the first).
// Throws LumoraError unless there is one tile per cell and none is null.
QImage stitchTiles(const tiles::TilePlan& plan, const std::vector<QImage>& tiles);

// A base-map picture ready to be placed at its Web Mercator bounds.
struct BaseMapPicture {
    QImage image;
    tiles::MercatorExtent bounds;
    bool overlay = false;
    int zoom = 0;
};

// Plans, fetches and joins the tiles for a view.  Throws LumoraError.
BaseMapPicture fetchBaseMap(const tiles::TileProvider& provider, const tiles::MercatorExtent& view,
                            FetchOptions options = {});

}  // namespace lumora
