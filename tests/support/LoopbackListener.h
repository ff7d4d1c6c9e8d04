#pragma once

// A listener on the loopback address that keeps every byte sent to it, so
// that a test can see what a page under test sends out. Every request is
// answered with the page set for it and the connection closed: a web
// socket's handshake is refused so, and the page's next socket may connect.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

namespace zytest {

class LoopbackListener {
public:
  LoopbackListener() {
    m_server.listen(QHostAddress::LocalHost);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
      while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_connections;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { take(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
          m_pending.remove(socket);
          socket->deleteLater();
        });
      }
    });
  }

  bool Listening() const { return m_server.isListening(); }
  // "http://127.0.0.1:<port>" or with another scheme.
  QString Address(const QString &scheme = QStringLiteral("http")) const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(m_server.serverPort());
  }
  // The answer to every plain request, and its type.
  void SetPage(const QByteArray &body, const QByteArray &type = "text/html") {
    m_page = body;
    m_type = type;
  }

  int Connections() const { return m_connections; }
  const QByteArray &Received() const { return m_received; }

private:
  void take(QTcpSocket *socket) {
    QByteArray &pending = m_pending[socket];
    const QByteArray data = socket->readAll();
    m_received += data;
    pending += data;
    if (!pending.contains("\r\n\r\n"))
      return;
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + m_type +
                  "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(m_page.size()) +
                  "\r\n\r\n" + m_page);
    socket->disconnectFromHost();
    m_pending.remove(socket);
  }

  QHash<QTcpSocket *, QByteArray> m_pending;
  QByteArray m_page;
  QByteArray m_type = "text/html";
  QByteArray m_received;
  int m_connections = 0;
  // Last, so that it goes first: its sockets report their end on the way.
  QTcpServer m_server;
};

// A UDP port on the loopback address that keeps what arrives.
class UdpListener {
public:
  UdpListener() {
    m_socket.bind(QHostAddress::LocalHost);
    QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] {
      while (m_socket.hasPendingDatagrams())
        m_datagrams << m_socket.receiveDatagram().data();
    });
  }
  quint16 Port() const { return m_socket.localPort(); }
  const QList<QByteArray> &Datagrams() const { return m_datagrams; }

private:
  QList<QByteArray> m_datagrams;
  QUdpSocket m_socket;
};

// A script that sends name to a TURN server over UDP and TCP and to a STUN
// server, as peer connections do with no request the browser could filter.
inline QString PeerConnectionLeak(quint16 udpPort, quint16 tcpPort) {
  return QStringLiteral(
             "function leak(name) { var pc = new RTCPeerConnection({iceServers: ["
             "  {urls: 'turn:127.0.0.1:@UDP', username: name, credential: 'x'},"
             "  {urls: 'turn:127.0.0.1:@TCP?transport=tcp', username: name, credential: 'x'},"
             "  {urls: 'stun:127.0.0.1:@UDP'}]});"
             "  pc.createDataChannel('d'); window.pcs = (window.pcs || []).concat([pc]);"
             "  pc.createOffer().then(function(o) { return pc.setLocalDescription(o); }); }")
      .replace("@UDP", QString::number(udpPort))
      .replace("@TCP", QString::number(tcpPort));
}

} // namespace zytest
