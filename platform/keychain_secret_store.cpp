#include "platform/keychain_secret_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <QPointer>

namespace {

// Runs a keychain job to its end. The job deletes itself afterwards.
template <typename JobT>
QCoro::Task<JobT *> run(JobT *job) {
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
  job->deleteLater();
  co_return job;
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : _service(std::move(service)) {}

QCoro::Task<SecretStore::ReadResult> KeychainSecretStore::read(const QString &key) {
  auto *job = new QKeychain::ReadPasswordJob(_service);
  job->setKey(key);
  co_await run(job);
  ReadResult result;
  if (job->error() == QKeychain::NoError) {
    result.value = job->textData();
  } else if (job->error() != QKeychain::EntryNotFound) {
    result.ok = false;
    result.error = job->errorString();
  }
  co_return result;
}

QCoro::Task<bool> KeychainSecretStore::write(const QString &key, const QString &value) {
  auto *job = new QKeychain::WritePasswordJob(_service);
  job->setKey(key);
  job->setTextData(value);
  co_await run(job);
  co_return job->error() == QKeychain::NoError;
}

QCoro::Task<bool> KeychainSecretStore::remove(const QString &key) {
  auto *job = new QKeychain::DeletePasswordJob(_service);
  job->setKey(key);
  co_await run(job);
  co_return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
}
