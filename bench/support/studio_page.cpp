/*
 * Helpers for scripting the studio's main web view from a benchmark: one runs a script and waits
 * for its result, the other builds a script that fills the page with noise pictures.
 */
#include "studio_page.h"

#include "devstack_relay.h"
#include "platform/web/web_view_handle.h"
#include "studio/app/studio_controller.h"

QVariant evaluateInStudio(StudioController *controller, const QString &script) {
  QVariant value;
  bool answered = false;
  // The continuation writes into locals, so the value is read only after waitFor.
  controller->mainView()->evaluate(script).then([&](const web::ScriptResult &r) {
    value = r.value;
    answered = true;
  });
  // After 30 s with no answer, the returned QVariant is invalid.
  waitFor([&] { return answered; }, 30000);
  return value;
}

QString noisePicturesScript(int count, int edge) {
  static const char *script = R"JS((function () {
  var box = document.createElement('div');
  box.style.cssText = 'position:fixed;left:0;top:0;z-index:99999;width:720px';
  document.body.appendChild(box);
  var x = 2463534242;
  for (var i = 0; i < %1; i++) {
    var c = document.createElement('canvas');
    c.width = %2; c.height = %2;
    var g = c.getContext('2d');
    var d = g.createImageData(%2, %2);
    var words = new Uint32Array(d.data.buffer);
    for (var k = 0; k < words.length; k++) {
      x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
      words[k] = x | 0xff000000;
    }
    g.putImageData(d, 0, 0);
    var img = document.createElement('img');
    img.style.cssText = 'width:64px;height:64px;display:inline-block';
    img.src = c.toDataURL('image/png');
    box.appendChild(img);
  }
  return true;
})())JS";
  // arg fills %1 with count and every %2 with edge: (3, 256) makes three 256×256 canvases of
  // shift-and-xor noise from a fixed seed, made opaque and shown as 64-pixel PNG images.
  return QString::fromLatin1(script).arg(count).arg(edge);
}
