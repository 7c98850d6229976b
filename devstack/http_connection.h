#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "http_request.h"

class HttpServer;
class HttpResponse;
class QTcpSocket;

// One client connection of HttpServer: reads requests one after the other within the server's
// limits, answers them, and keeps the connection open between requests unless asked not to.
class HttpConnection : public QObject {
  Q_OBJECT

 public:
  HttpConnection(QTcpSocket *socket, HttpServer *server);
  ~HttpConnection() override;

 private:
  enum class State { Head, Body, Closing };

  void onReadyRead();
  void process();
  bool parseHead(qsizetype headEnd);
  void finishRequest();
  void answer(const HttpResponse &response, bool close);
  void fail(int status, const QByteArray &message);
  void onIdle();

  QTcpSocket *_socket;
  QPointer<HttpServer> _server;
  QByteArray _buffer;
  State _state = State::Head;
  HttpRequest _request;
  qsizetype _bodyLength = 0;
  bool _closeAfter = false;
  bool _continueSent = false;
  QTimer _idle;
  QTimer _bodyDeadline;
  QElapsedTimer _headStarted;
  // An upgraded socket keeps its slot until it is gone; the count then goes with the socket.
  bool _slotHandedOver = false;
};
