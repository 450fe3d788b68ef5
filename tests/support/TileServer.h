#pragma once
// A small HTTP server on 127.0.0.1 for the tests of the web-tile facility.
// It serves generated PNG tiles that show their z/x/y, and can be told to
// answer a path with 404, 500, bytes that are no image, given bytes, an
// endless stream, or nothing at all; to hold every answer back for a while;
// and to go silent after a number of answers.  Every request it receives is
// logged, and it counts how many were open at the same time.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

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
    // Oversized: 200 with a body of `oversizedBytes` bytes, written in
    // chunks as the client takes them, with or without a Content-Length.
    enum class Answer { Tile, NotFound, ServerError, NotImage, Silent, Oversized };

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
    // A path answered with 200 and exactly these bytes (as a PNG).
    void setBody(const QString& path, const QByteArray& body);
    // The size of an Oversized answer and whether its header declares it.
    void setOversized(qint64 bytes, bool declared);
    // Every answer is written this long after its request came in.
    void setAnswerDelay(int ms) { m_delayMs = ms; }
    // After this many answers every further request gets none.
    void setAnswerLimit(int answers) { m_answerLimit = answers; }

    // The largest number of requests received and not yet answered at one time.
    int maxOpenRequests() const { return m_maxOpen; }
    // Body bytes of Oversized answers handed to the network, per request.
    const QList<qint64>& oversizedSent() const { return m_oversizedSent; }

    const QList<Request>& log() const { return m_log; }
    int requestCount(const QString& path) const;
    void clearLog() { m_log.clear(); }

    // A PNG of the given size in one colour: a few hundred bytes that decode
    // to width x height pixels.
    static QByteArray plainPng(int width, int height);

    // The tile served for z/x/y: 256 x 256, a colour of its own, a frame and
    // the text "z/x/y".
    static QImage tileImage(int z, int x, int y);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    Answer nextAnswer(const QString& path);
    void reply(QTcpSocket* socket, const QString& path, Answer answer);
    void answer(QTcpSocket* socket, const QString& path);
    void stream(QTcpSocket* socket, int slot);

    QTcpServer* m_server;
    QHash<QString, QList<Answer>> m_answers;
    Answer m_default = Answer::Tile;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<Request> m_log;
    QHash<QString, QByteArray> m_bodies;
    qint64 m_oversizedBytes = 64LL * 1024 * 1024;
    bool m_oversizedDeclared = true;
    int m_delayMs = 0;
    int m_answerLimit = -1;
    int m_answered = 0;
    int m_open = 0;
    int m_maxOpen = 0;
    QList<qint64> m_oversizedSent;
};
