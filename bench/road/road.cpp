// road: the whole road a user walks, driven through the real screens in one process against
// vexal_devstack: sign in with a mobile number and its code, the home screen appearing, starting
// the studio, generating and saving a picture, sending 40 page pictures to the phone, the library
// with 1,000 pictures, and a picture's preview. For each step it prints the UI thread's longest
// stall (a 1 ms timer's lateness, and the UI thread's own work between two ticks) next to the aim
// (under 50 ms everywhere, under 16 ms where the browser engine does not start), and the stall
// watch's lines for the step, which name the screen and the action.
//
// The service token lives in the secret store, so run it inside a D-Bus session with a keyring:
//   dbus-run-session -- scripts/with-keyring build/bench/road
#include "app/app_flow.h"
#include "bench_home.h"
#include "bench_pictures.h"
#include "devstack_relay.h"
#include "platform/web/browser_profile.h"
#include "platform/web/web_view_handle.h"
#include "screens/home_screen.h"
#include "screens/library/library_grid.h"
#include "screens/library/library_preview.h"
#include "screens/library/library_screen.h"
#include "screens/library/thumbnail_loader.h"
#include "screens/sign_in_screen.h"
#include "stall_meter.h"
#include "stand_in.h"
#include "studio/app/studio_controller.h"
#include "studio/config/studio_diagnostics.h"
#include "studio/config/ui_stall_watch.h"
#include "studio/downloads/download_saver.h"
#include "studio/phone/phone_file_tile.h"
#include "studio/phone/send_to_phone_dialog.h"
#include "studio/sidebar/send_to_phone_button.h"
#include "studio/surface/studio_surface.h"
#include "studio_page.h"
#include "ui/screen_stack.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>

namespace {

// The page pictures are made inside the studio page before the send step, and the library pictures
// are written as files before sign-in.
constexpr int kPagePictures = 40;
constexpr int kLibraryPictures = 1000;
const QString kMobile = QStringLiteral("9444400000");

// One measured step: the figures stay 0 and done stays false until end() is called for it.
struct Step {
  QString name;
  double aimMs;
  double lateMs = 0;
  double workMs = 0;
  QStringList watchLines;
  bool done = false;
};

// Measures one step: the meter and the watch's lines from `begin` to `end`.
class Road {
 public:
  // Each stall the watch reports is attached to the step begun last, so lines arriving after end()
  // still go to that step until the next begin(), and lines arriving before the first begin() are
  // dropped; the meter is the connection's context object.
  explicit Road(UiStallWatch &watch) {
    QObject::connect(
        &watch, &UiStallWatch::stalled, &_meter, [this](qint64 ms, const QString &activity) {
          if (!_steps.isEmpty())
            _steps.last().watchLines << QStringLiteral("ui stall %1 ms (%2)").arg(ms).arg(activity);
        });
  }
  // Every step's figures start from this call, and end() must follow before the next begin()
  // because it writes into the last step.
  void begin(const QString &name, double aimMs) {
    _steps.append({name, aimMs, 0, 0, {}, false});
    _meter.reset();
  }
  // Takes the meter's worst figures since the matching begin(); done is what the caller's wait
  // returned.
  void end(bool done) {
    Step &s = _steps.last();
    s.lateMs = _meter.worstMs();
    s.workMs = _meter.worstCpuMs;
    s.done = done;
  }
  // Steps whose end() got false are marked as not finished; the aim is printed with no decimals.
  void print() const {
    std::printf("road (platform %s): longest UI stall per step\n",
                qPrintable(QGuiApplication::platformName()));
    for (const Step &s : _steps) {
      std::printf("  %-44s %7.1f ms late, %7.1f ms work   aim < %2.0f ms%s\n", qPrintable(s.name),
                  s.lateMs, s.workMs, s.aimMs, s.done ? "" : "   (did not finish)");
      for (const QString &line : s.watchLines) std::printf("      %s\n", qPrintable(line));
    }
  }

 private:
  StallMeter _meter;
  QList<Step> _steps;
};

// Looks up a descendant by object name and returns null when none matches.
template <typename T>
T *find(QWidget *root, const QString &name) {
  return root->findChild<T *>(name);
}

}  // namespace

int main(int argc, char **argv) {
  const BenchHome home;
  // Studio data and diagnostics go under the bench home, and both are set before QApplication is
  // built.
  qputenv("VEXAL_DATA_DIR", (home.path() + "/studio").toUtf8());
  qputenv("VEXAL_DIAG", (home.path() + "/diag").toUtf8());
  // Qt needs this attribute set before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);

  // Setup failures return 2, and a road that stops early returns 1.
  DevstackRelay devstack;
  if (!devstack.ok()) {
    std::fprintf(stderr, "road: %s\n", qPrintable(devstack.error()));
    return 2;
  }
  // The app's relay address is pointed at the devstack.
  qputenv("VEXAL_RELAY", devstack.baseUrl().toUtf8());
  useStandIn(devstack);
  web::BrowserProfile::setStoragePath(home.path() + "/studio/browser");
  std::fprintf(stderr, "road: writing %d library pictures…\n", kLibraryPictures);
  writeGradientPictures(
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Vexal",
      kLibraryPictures, QStringLiteral("road_"));
  if (!signInToStandInGoogle(devstack.port())) {
    std::fprintf(stderr, "road: the stand-in Google sign-in did not finish\n");
    return 2;
  }

  StudioDiagnostics diagnostics;
  // The watch reports stalls to the road, which files them under the current step.
  UiStallWatch watch(diagnostics);
  Road road(watch);
  ScreenStack stack;
  stack.resize(1440, 900);
  auto *flow = new AppFlow(stack);
  flow->start(new SignInScreen(false));
  stack.show();
  // A waitFor whose condition never holds just runs the event loop for its timeout; here the first
  // screen settles before anything is measured.
  waitFor([] { return false; }, 500);

  // Sign in: the number, the code the stand-in texts, a name for the new account.
  road.begin("sign in: number, code, name -> home shown", 16);
  QTest::keyClicks(find<QLineEdit>(&stack, "mobileField"), kMobile);
  find<QAbstractButton>(&stack, "sendOtpButton")->click();
  const QString code = devstack.codeFor(kMobile);
  waitFor([&] { return find<QLineEdit>(&stack, "codeBox0")->isVisible(); }, 10000);
  // Each digit is typed into its own box, codeBox0, codeBox1 and so on.
  for (int i = 0; i < code.size(); ++i)
    QTest::keyClicks(find<QLineEdit>(&stack, QStringLiteral("codeBox%1").arg(i)), code.mid(i, 1));
  find<QAbstractButton>(&stack, "verifyButton")->click();
  // The condition is polled many times, so this flag makes the name get typed and confirmed only
  // once.
  bool named = false;
  waitFor(
      [&] {
        auto *name = find<QLineEdit>(&stack, "usernameField");
        if (!named && name && name->isVisible()) {
          QTest::keyClicks(name, QStringLiteral("Road"));
          find<QAbstractButton>(&stack, "continueButton")->click();
          named = true;
        }
        // The home screen counts only once the stack's animation has ended.
        return qobject_cast<HomeScreen *>(stack.top()) && !stack.isAnimating();
      },
      20000);
  auto *homeScreen = qobject_cast<HomeScreen *>(stack.top());
  // Without the home screen no later step can run, so the figures so far are printed and the run
  // stops.
  road.end(homeScreen != nullptr);
  if (!homeScreen) {
    road.print();
    return 1;
  }

  // Nothing is pressed for 3 s, so the step measures the home screen's own start-up work; it is
  // done only if both of its checks finished.
  road.begin("home: its first 3 s on screen", 16);
  waitFor([] { return false; }, 3000);
  road.end(homeScreen->urlFetched() && homeScreen->googleChecked());

  // The browser engine starts in this step, so its aim is 50 ms, not 16.
  road.begin("studio: start -> page ready (engine starts)", 50);
  find<QAbstractButton>(homeScreen, "startStudioButton")->click();
  StudioController *controller = nullptr;
  const bool ready = waitFor(
      [&] {
        // The surface and controller appear some time after the press, so they are read again on
        // every poll.
        StudioSurface *s = homeScreen->studioSurface();
        controller = s ? s->controller() : nullptr;
        return controller && controller->mainView() && controller->mainOnGemini() &&
               !controller->splashVisible();
      },
      60000);
  road.end(ready);

  bool saved = false;
  if (ready) {
    road.begin("studio: generate and save a picture", 16);
    // The trailing true makes the script's result a plain boolean rather than whatever generate
    // returns.
    evaluateInStudio(controller, "window.studioDemo.generate('a red bicycle by the sea'), true");
    waitFor(
        [&] {
          return evaluateInStudio(controller, "!!document.querySelector('button.download')")
              .toBool();
        },
        30000);
    evaluateInStudio(controller, "document.querySelector('button.download').click(), true");
    // The picture counts as saved once the downloads list holds an image from this session.
    saved = waitFor([&] { return !controller->downloads()->sessionImages().isEmpty(); }, 30000);
    road.end(saved);
  }

  if (ready) {
    std::fprintf(stderr, "road: making %d page pictures…\n", kPagePictures);
    // The pictures are made before begin(), so their creation is not part of the measured step.
    evaluateInStudio(controller, noisePicturesScript(kPagePictures, 1180));
    road.begin(QStringLiteral("send to phone: %1 pictures, press -> last tile").arg(kPagePictures),
               16);
    homeScreen->studioSurface()->findChild<SendToPhoneButton *>()->click();
    SendToPhoneDialog *dialog = nullptr;
    // Success means the press through to the last tile: the dialog is visible, has tiles, and
    // every tile has a thumbnail.
    const bool shown = waitFor(
        [&] {
          dialog = stack.window()->findChild<SendToPhoneDialog *>();
          if (!dialog || !dialog->isVisible() || dialog->tiles().isEmpty()) return false;
          for (PhoneFileTile *tile : dialog->tiles())
            if (tile->thumbnail().isNull()) return false;
          return true;
        },
        120000);
    road.end(shown);
    // When the wait times out, the count of tiles still without a picture is printed to help find
    // the cause.
    if (!shown && dialog) {
      qsizetype missing = 0;
      for (PhoneFileTile *tile : dialog->tiles()) missing += tile->thumbnail().isNull();
      std::fprintf(stderr, "road: %lld tiles, %lld without a picture\n",
                   qint64(dialog->tiles().size()), qint64(missing));
    }
    road.begin("send to phone: close the dialog", 16);
    // Closing may delete the dialog; the QPointer then becomes null, which also counts as closed.
    const QPointer<SendToPhoneDialog> open(dialog);
    if (dialog) dialog->closeDialog();
    const bool closed = waitFor([&] { return !open || !open->isVisible(); }, 5000);
    // One more second inside the measured step catches any stall that follows the close.
    waitFor([] { return false; }, 1000);
    road.end(closed);
    road.begin("studio: back to home", 16);
    homeScreen->_backToHome();
    waitFor([] { return false; }, 1000);
    road.end(true);
  }

  // The library step runs even when the studio steps were skipped.
  road.begin(QStringLiteral("library: %1 pictures, open -> thumbnails shown").arg(kLibraryPictures),
             16);
  find<QAbstractButton>(homeScreen, "Library")->click();
  LibraryScreen *library = nullptr;
  const bool listed = waitFor(
      [&] {
        library = qobject_cast<LibraryScreen *>(stack.top());
        // Thumbnails are checked only after loading and the stack's animation have both ended.
        if (!library || library->isLoading() || stack.isAnimating()) return false;
        LibraryGrid *grid = library->findChild<LibraryGrid *>();
        const QStringList files = library->files();
        // The first two rows are on screen in any window.
        for (int i = 0; i < std::min<int>(6, int(files.size())); ++i)
          if (grid->thumbnails()->state(files[i]) != ThumbnailLoader::State::ready) return false;
        // An empty library makes the step fail rather than pass with nothing to check.
        return !files.isEmpty();
      },
      60000);
  road.end(listed);
  if (!listed && library) {
    LibraryGrid *grid = library->findChild<LibraryGrid *>();
    QString states;
    // On failure the states of the first 12 thumbnails are printed as numbers, next to the grid's
    // size and visibility.
    for (int i = 0; i < 12 && i < library->files().size(); ++i)
      states += QString::number(int(grid->thumbnails()->state(library->files()[i])));
    std::fprintf(stderr, "road: %lld files, loading %d, grid %dx%d visible %d, states %s\n",
                 qint64(library->files().size()), library->isLoading(), grid->width(),
                 grid->height(), grid->isVisible(), qPrintable(states));
  }

  if (listed) {
    road.begin("preview: open the first picture", 16);
    // Emitting the grid's tapped signal for index 0 stands for a tap on the first picture.
    emit library->findChild<LibraryGrid *>()->tapped(0);
    const bool previewed = waitFor(
        [&] { return qobject_cast<LibraryPreview *>(stack.top()) && !stack.isAnimating(); }, 10000);
    waitFor([] { return false; }, 1000);
    road.end(previewed);
  }

  // Every step begun is printed, and the exit code is 0 even if later steps did not finish.
  road.print();
  return 0;
}
