/*
 * Loads the four studio page scripts and wraps them as user scripts. load reads all four files
 * concurrently on the work pool, awaits them in list order, and throws on the first one that
 * cannot be read. It then replaces the key script's placeholder with a fresh nonce. forMainView
 * and forPanel build their lists from the loaded texts with _script, which makes every script run
 * at document creation, in the main world, on any origin.
 */
#include "studio/web/studio_scripts.h"

#include "platform/work_pool.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <stdexcept>

#include <qcoro/qcorofuture.h>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// `ok` tells a file that could not be opened apart from one that is empty.
struct Read {
  bool ok = false;
  QString text;
};

Read readUtf8(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return {true, QString::fromUtf8(file.readAll())};
}

}  // namespace

QString StudioScripts::moduleDir() {
#ifdef Q_OS_WIN
  HMODULE module = nullptr;
  // Looking the module up by the address of this function finds the library that holds this code,
  // even when it is not the executable; the unchanged-refcount flag means no handle has to be
  // freed.
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&StudioScripts::moduleDir), &module);
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(module, path, MAX_PATH);
  return QFileInfo(QString::fromWCharArray(path)).absolutePath();
#else
  Dl_info info{};
  // dladdr likewise names the file that holds this function. On failure the result is empty, and
  // load then looks under "/assets".
  if (dladdr(reinterpret_cast<void *>(&StudioScripts::moduleDir), &info) && info.dli_fname)
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
  return {};
#endif
}

QString StudioScripts::makeNonce() {
  std::array<quint32, 4> words{};
  // Four 32-bit words give 16 bytes, and hex encoding doubles them to 32 characters.
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  const QByteArray bytes(reinterpret_cast<const char *>(words.data()), 16);
  return QString::fromLatin1(bytes.toHex());
}

QCoro::Task<StudioScripts> StudioScripts::load(QString assetRoot) {
  // An empty root means the folder of the module itself.
  if (assetRoot.isEmpty()) assetRoot = moduleDir() + QStringLiteral("/assets");
  const QStringList names = {QStringLiteral("hide_gemini.js"), QStringLiteral("app_frame.js"),
                             QStringLiteral("no_autoplay.js"), QStringLiteral("host_keys.js")};
  QList<QFuture<Read>> reads;
  for (const QString &name : names)
    reads.append(
        QtConcurrent::run(workPool(), readUtf8, assetRoot + QStringLiteral("/studio/") + name));
  QStringList texts;
  for (int i = 0; i < reads.size(); ++i) {
    // Every read is started before the first await, and awaiting in index order keeps names[i]
    // paired with its result for the error text.
    const Read r = co_await reads[i];
    if (!r.ok) throw std::runtime_error(("cannot read assets/studio/" + names[i]).toStdString());
    texts.append(r.text);
  }
  StudioScripts scripts;
  // The indices follow the order of `names`.
  scripts.hideGemini = texts[0];
  scripts.appFrame = texts[1];
  scripts.noAutoplay = texts[2];
  // Every occurrence of the placeholder is replaced, and each load gets its own nonce.
  scripts.hostKeys = QString(texts[3]).replace(noncePlaceholder, makeNonce());
  co_return scripts;
}

web::UserScript StudioScripts::_script(const QString &source, bool topFrameOnly,
                                       const QString &name) {
  web::UserScript s;
  s.name = name;
  s.source = source;
  s.topFrameOnly = topFrameOnly;
  s.injection = web::UserScript::Injection::documentCreation;
  s.mainWorld = true;
  s.originRule = QStringLiteral("*");
  return s;
}

const QList<web::UserScript> StudioScripts::forMainView() const {
  return {_script(hideGemini, true, QStringLiteral("hide_gemini")),
          _script(appFrame, false, QStringLiteral("app_frame")),
          _script(hostKeys, false, QStringLiteral("host_keys"))};
}

const QList<web::UserScript> StudioScripts::forPanel() const {
  return {_script(noAutoplay, false, QStringLiteral("no_autoplay")),
          _script(hostKeys, false, QStringLiteral("host_keys"))};
}
