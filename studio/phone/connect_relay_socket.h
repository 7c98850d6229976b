#pragma once

#include "studio/phone/relay_opening.h"
#include "studio/phone/relay_refused.h"
#include "studio/phone/relay_socket.h"
#include "studio/phone/relay_unreachable.h"

#include <QUrl>

#include <memory>

#include <qcoro/qcorotask.h>

// Opens the relay WebSocket at `uri` (ws:// or wss://): a fresh connection, an opening request
// with exactly the headers connection, upgrade, Sec-WebSocket-Version and Sec-WebSocket-Key (plus
// Host), no redirects, the answer's Sec-WebSocket-Accept verified. Connecting and waiting for the
// answer each have RelaySocket::connectLimit / answerLimit.
// Fails with RelayRefused when the relay answers with a status other than 101, and with
// RelayUnreachable on a connection failure, a time-out or an answer that is no valid opening.
QCoro::Task<std::unique_ptr<RelaySocket>> connectRelaySocket(QUrl uri);
