// libFuzzer target for the WebSocket frame reader. The input is read once in one piece and once
// in pieces whose sizes come from the input itself; both readers must agree on every message and
// on the failure, and every message must keep the protocol's limits. Any disagreement aborts;
// the sanitizers report memory and undefined-behaviour faults.
#include "studio/phone/websocket_frame_codec.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace {

using Codec = WebSocketFrameCodec;

struct Outcome {
  std::vector<Codec::Message> messages;
  bool failed = false;
  quint16 code = 0;
  bool closed = false;
};

Outcome drain(Codec &codec, Outcome out) {
  while (codec.hasMessage()) out.messages.push_back(codec.takeMessage());
  out.failed = codec.failed();
  out.code = codec.failureCode();
  out.closed = codec.closeReceived();
  return out;
}

[[noreturn]] void fault(const char *what) {
  std::fprintf(stderr, "frame reader fault: %s\n", what);
  std::abort();
}

bool isUtf8(const QByteArray &b) {
  QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)QString(d(b));
  return !d.hasError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  // Small limits keep the reader's reservations small and reach the size checks often.
  const qint64 limit = 1 + qint64(data[0]) * 257;
  quint32 seed = data[1] | 1u;
  const QByteArrayView input(reinterpret_cast<const char *>(data) + 2, qsizetype(size - 2));

  Codec whole(limit);
  whole.feed(input);
  const Outcome a = drain(whole, {});

  Codec pieces(limit);
  Outcome b;
  qsizetype pos = 0;
  while (pos < input.size()) {
    seed = seed * 1103515245u + 12345u;
    const qsizetype n = qMin<qsizetype>(input.size() - pos, 1 + (seed >> 16) % 97);
    pieces.feed(input.sliced(pos, n));
    pos += n;
    // Taking messages between pieces must not change what comes later.
    if (seed & 0x100) b = drain(pieces, std::move(b));
  }
  b = drain(pieces, std::move(b));

  if (a.failed != b.failed || a.code != b.code || a.closed != b.closed) fault("split changes the end state");
  if (a.messages.size() != b.messages.size()) fault("split changes the message count");
  for (size_t i = 0; i < a.messages.size(); ++i) {
    const Codec::Message &x = a.messages[i], &y = b.messages[i];
    if (x.kind != y.kind || x.payload != y.payload || x.closeCode != y.closeCode || x.closeReason != y.closeReason)
      fault("split changes a message");
    const bool control = x.kind == Codec::Message::Kind::ping || x.kind == Codec::Message::Kind::pong ||
                         x.kind == Codec::Message::Kind::close;
    if (control && x.payload.size() > 125) fault("control payload over 125 bytes");
    if (!control && x.payload.size() > limit) fault("message over the limit");
    if (x.kind == Codec::Message::Kind::text && !isUtf8(x.payload)) fault("text message is not UTF-8");
  }
  if (whole.queuedBytes() != 0 || pieces.queuedBytes() != 0) fault("queued bytes not back to zero");
  return 0;
}
