/*
 * Plays a map tile server over plain HTTP on the local machine, with answers that a test sets per
 * path. Bytes from each connection gather in their own buffer until a request head is complete;
 * the request is then logged and answered at once or after a delay, with a fixed body, a drawn
 * tile, an error, a very long download or silence. Socket and timer signals drive this, so the
 * server's thread has to run its event loop. The last function writes a tile catalogue and names
 * it in an environment variable.
 */
#include "TileServer.h"

#include "Tiles.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

TileServer::TileServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TileServer::onNewConnection);
}

TileServer::~TileServer() = default;

// Port 0 lets the system pick a free port, so port() and baseUrl() are of use only after this has
// returned true.
bool TileServer::start() { return m_server->listen(QHostAddress::LocalHost, 0); }

quint16 TileServer::port() const { return m_server->serverPort(); }

QString TileServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void TileServer::setAnswers(const QString& path, const QList<Answer>& answers) { m_answers.insert(path, answers); }

void TileServer::setDefaultAnswer(Answer answer) { m_default = answer; }

// A body set here takes precedence over the path's answers and is sent with status 200 as
// image/png, whatever it holds.
void TileServer::setBody(const QString& path, const QByteArray& body) { m_bodies.insert(path, body); }

void TileServer::setOversized(qint64 bytes, bool declared)
{
    m_oversizedBytes = bytes;
    m_oversizedDeclared = declared;
}

QByteArray TileServer::plainPng(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.fill(1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

int TileServer::requestCount(const QString& path) const
{
    int n = 0;
    for (const Request& r : m_log)
        n += r.path == path ? 1 : 0;
    return n;
}

QImage TileServer::tileImage(int z, int x, int y)
{
    QImage image(256, 256, QImage::Format_ARGB32);
    // Neighbouring tiles get clearly different hues: z = 1, x = 2, y = 3 gives 37 + 146 + 453 =
    // 636, hence hue 276. Unsigned arithmetic wraps where int would overflow.
    const int hue = static_cast<int>((static_cast<unsigned>(x) * 73u + static_cast<unsigned>(y) * 151u
                                      + static_cast<unsigned>(z) * 37u) % 360u);
    image.fill(QColor::fromHsv(hue, 60, 235));
    QPainter p(&image);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.drawRect(1, 1, 253, 253);
    QFont font = p.font();
    font.setPixelSize(28);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y));
    p.end();
    return image;
}

void TileServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void TileServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    // A head may arrive in pieces, or several at once; whatever follows the last blank line waits
    // in the buffer for the next call. Request bodies are not handled: one would be read as the
    // start of the next head.
    buffer += socket->readAll();
    // One request after the other on a kept-alive connection.
    for (qsizetype end = buffer.indexOf("\r\n\r\n"); end >= 0; end = buffer.indexOf("\r\n\r\n")) {
        const QByteArray head = buffer.left(end);
        buffer.remove(0, end + 4);
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request;
        request.path = QString::fromLatin1(requestLine.value(1));
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "user-agent")
                request.userAgent = line.mid(colon + 1).trimmed();
        }
        m_log.append(request);
        // m_open counts requests received but not yet passed to answer(). Without a delay each one
        // is passed on before the next is read, so the maximum stays at 1.
        m_maxOpen = std::max(m_maxOpen, ++m_open);
        if (m_delayMs > 0)
            QTimer::singleShot(m_delayMs, socket, [this, socket, path = request.path] { answer(socket, path); });
        else
            answer(socket, request.path);
    }
}

void TileServer::answer(QTcpSocket* socket, const QString& path)
{
    --m_open;
    // A negative limit means none. With a limit of 2 the first two requests are answered, and
    // later ones get nothing while their connections stay open.
    if (m_answerLimit >= 0 && m_answered >= m_answerLimit)
        return;  // silent from now on
    ++m_answered;
    reply(socket, path, nextAnswer(path));
}

// Writes the next chunks of an Oversized answer while the client reads them;
// a client that drops the request closes the connection and ends it.
void TileServer::stream(QTcpSocket* socket, int slot)
{
    constexpr qint64 chunk = 256 * 1024;
    static const QByteArray filler(chunk, 'x');
    qint64& sent = m_oversizedSent[slot];
    // Runs again on each bytesWritten signal and stops queuing once 1 MiB is waiting, so even a
    // huge answer needs little memory.
    while (sent < m_oversizedBytes && socket->state() == QAbstractSocket::ConnectedState
           && socket->bytesToWrite() < 4 * chunk) {
        const qint64 n = std::min(chunk, m_oversizedBytes - sent);
        socket->write(filler.constData(), n);
        sent += n;
    }
    // Without a Content-Length the client learns the end of the body only from the close, which
    // waits until the socket's buffer is empty.
    if (sent >= m_oversizedBytes && !m_oversizedDeclared && socket->bytesToWrite() == 0)
        socket->disconnectFromHost();
}

TileServer::Answer TileServer::nextAnswer(const QString& path)
{
    auto it = m_answers.find(path);
    if (it == m_answers.end() || it->isEmpty())
        return m_default;
    const Answer answer = it->first();
    // The last answer of a list stays and repeats: {ServerError, Tile} fails once, then serves
    // tiles.
    if (it->size() > 1)
        it->removeFirst();
    return answer;
}

void TileServer::reply(QTcpSocket* socket, const QString& path, Answer answer)
{
    QByteArray status = "200 OK";
    QByteArray type = "image/png";
    QByteArray body;
    if (const auto it = m_bodies.constFind(path); it != m_bodies.constEnd()) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + QByteArray::number(it->size())
                      + "\r\n\r\n" + *it);
        return;
    }
    switch (answer) {
    case Answer::Silent:
        return;
    case Answer::Oversized: {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                      + (m_oversizedDeclared ? "Content-Length: " + QByteArray::number(m_oversizedBytes) + "\r\n"
                                             : QByteArray("Connection: close\r\n"))
                      + "\r\n");
        // The counter is passed on by index because a later append can move the list's storage;
        // simultaneous oversized answers each keep their own count.
        const int slot = int(m_oversizedSent.size());
        m_oversizedSent.append(0);
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket, slot] { stream(socket, slot); });
        stream(socket, slot);
        return;
    }
    case Answer::NotFound:
        status = "404 Not Found";
        type = "text/plain";
        body = "no such tile";
        break;
    case Answer::ServerError:
        status = "500 Internal Server Error";
        type = "text/plain";
        body = "try again";
        break;
    case Answer::NotImage:
        body = "<html>this is not a picture</html>";
        break;
    case Answer::Tile: {
        // Takes the first three numeric path segments in a row: /a/12/2150/1280.png draws the tile
        // 12/2150/1280. A path without them gets 0/0/0.
        static const QRegularExpression zxy(QStringLiteral("/(\\d+)/(\\d+)/(\\d+)"));
        const QRegularExpressionMatch m = zxy.match(path);
        const QImage image = m.hasMatch()
            ? tileImage(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())
            : tileImage(0, 0, 0);
        QBuffer buffer(&body);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        break;
    }
    }
    QByteArray response = "HTTP/1.1 " + status + "\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket->write(response);
}

bool useTileCatalogue(const QString& path, const QJsonObject& groups)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = QJsonDocument(groups).toJson();
    if (file.write(text) != text.size())
        return false;
    // Closing writes out buffered text before the variable names the file. After a failure above,
    // the variable keeps its old value.
    file.close();
    qputenv(lumora::tiles::CatalogueVariable, path.toLocal8Bit());
    return true;
}
