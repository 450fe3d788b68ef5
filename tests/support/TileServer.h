#pragma once
// A small HTTP server on 127.0.0.1 for the tests of the web-tile facility.
// It serves generated PNG tiles that show their z/x/y, and can be told to
// answer a path with 404, 500, bytes that are no image, or nothing at all.
// Every request it receives is logged.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

class QJsonObject;
class QTcpServer;
class QTcpSocket;

// Writes `groups` (group -> name -> provider entry, as in the shipped
// catalogue) to the file `path` and makes it the program's tile catalogue.
// Returns false when the file cannot be written.
bool useTileCatalogue(const QString& path, const QJsonObject& groups);

class TileServer : public QObject {
    Q_OBJECT
public:
    enum class Answer { Tile, NotFound, ServerError, NotImage, Silent };

    struct Request {
        QString path;
        QByteArray userAgent;
    };

    explicit TileServer(QObject* parent = nullptr);
    ~TileServer() override;

    // Listens on 127.0.0.1 at a free port.
    bool start();
    quint16 port() const;
    QString baseUrl() const;  // "http://127.0.0.1:<port>"

    // The answers for one path, given one after the other; the last one
    // stays for every later request.  Paths without answers get Tile.
    void setAnswers(const QString& path, const QList<Answer>& answers);
    void setDefaultAnswer(Answer answer);

    const QList<Request>& log() const { return m_log; }
    int requestCount(const QString& path) const;
    void clearLog() { m_log.clear(); }

    // The tile served for z/x/y: 256 x 256, a colour of its own, a frame and
    // the text "z/x/y".
    static QImage tileImage(int z, int x, int y);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    Answer nextAnswer(const QString& path);
    void reply(QTcpSocket* socket, const QString& path, Answer answer);

    QTcpServer* m_server;
    QHash<QString, QList<Answer>> m_answers;
    Answer m_default = Answer::Tile;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<Request> m_log;
};
