// libFuzzer target for DNS-over-HTTPS answers in the JSON form. The first byte picks the policy
// (strict, or with the stand-in's exception); then come the content type and the host, a line
// each, and the body. An address read is an IPv4 address in its own canonical form that the
// policy admits for the host; every refused record is one it does not admit.
#include "screens/webapp/doh_answer.h"
#include "tests/fuzz/fuzz_check.h"

#include <QHostAddress>

#include <cstdint>

namespace {

using fuzzcheck::fault;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const webapp::DohPolicy policy =
      data[0] & 1 ? webapp::DohPolicy::withStandIn(47821) : webapp::DohPolicy{};
  const QByteArray input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
  const qsizetype first = input.indexOf('\n');
  const qsizetype second = first < 0 ? -1 : input.indexOf('\n', first + 1);
  if (second < 0) return 0;
  const QString contentType = QString::fromLatin1(input.left(first));
  const QString host = QString::fromUtf8(input.mid(first + 1, second - first - 1));
  const QByteArray body = input.mid(second + 1);

  const webapp::DohAnswer answer = webapp::readDohAnswer(body, contentType, host, policy);
  if (answer.address) {
    if (!answer.error.isEmpty()) fault("an address from a body that is no answer");
    const QHostAddress address(*answer.address);
    if (address.protocol() != QAbstractSocket::IPv4Protocol) fault("an address that is no IPv4");
    if (address.toString() != *answer.address) fault("an address not in its canonical form");
    if (!policy.admits(host, address)) fault("an address the policy does not admit");
  }
  for (const QString &refused : answer.refused)
    if (policy.admits(host, QHostAddress(refused))) fault("a refused address the policy admits");
  return 0;
}
