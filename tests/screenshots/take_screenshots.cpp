// Takes the README's pictures of the real window: a fixture creator list is
// run against profile pages that the local HTTPS test site serves, and the
// window is driven through the same hooks as the GUI tests.
//   pellmoor-screenshots CREATORS_CSV OUTPUT_FOLDER
// `./dev screenshots` runs it under Xvfb.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "discovery/profile_lookup.h"
#include "discovery/profile_pages.h"
#include "scraper/harlowgate_app.h"
#include "scraper/theme.h"
#include "support/test_site.h"

namespace {

using pellmoor::scraper::HarlowgateApp;
namespace pages = pellmoor::discovery::test_pages;

// What each creator of the fixture list has on the profile page; creators
// not named here have a bio without an address.
struct Profile {
  // Field order matters because the table fills these by position: {"", true} is a private account
  // with an empty bio, and {"", false, true} is a page that answers with a server error.
  std::string bio;
  bool private_account = false;
  bool server_error = false;
};

// The table is built on the first call and then shared, so the reference stays valid for the whole
// program.
const std::map<std::string, Profile>& profiles() {
  static const std::map<std::string, Profile> table{
      {"glowwithmira", {"Skincare that works. Collabs: mira.glow@example.net"}},
      {"chef.tomas", {"Home cooking in 60 seconds. Business: tomas@example.org"}},
      {"runwithjade", {"", true}},
      {"nailsbynoor", {"Nail art every day \u2022 noor.nails@example.net"}},
      {"techwithsam", {"", false, true}},
      {"thriftqueen.ava", {"Thrift hauls every Friday | ava.thrifts@example.org"}},
      {"bookswithbea", {"Reading 100 books a year. PR: bea.reads@example.net"}},
      {"momhacks.zoe", {"", true}},
      {"gamer.niko", {"Cozy games, late streams | niko.plays@example.org"}},
      {"petsofpaloma", {"Paloma & Pip. Hello: paloma@example.net"}},
  };
  return table;
}

// Turns a table entry into the response for that creator. A name missing from the table, such as
// plantdad.leo, gets a public profile with the bio "Just for fun".
pellmoor::test_support::SiteResponse profile_page(const std::string& name) {
  pellmoor::test_support::SiteResponse response;
  const auto found = profiles().find(name);
  const Profile profile = found == profiles().end() ? Profile{"Just for fun"} : found->second;
  // A server error wins over the other fields: the response is a bare status 500 without any
  // profile data.
  if (profile.server_error) {
    response.status = 500;
    response.body = "Internal Server Error";
    return response;
  }
  const std::string bio = "\"" + profile.bio + "\"";
  const std::string record =
      pages::user(name, bio, profile.private_account ? R"("privateAccount":true)" : "");
  response.body = pages::page("", pages::embedded_data(pages::scope(pages::user_detail(record))));
  return response;
}

// Runs the event loop until `done` holds; false after `limit`.
template <typename Predicate>
bool wait_for(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Waiting through Qt rather than sleeping keeps events flowing; a plain sleep would stall the
    // window whose change is awaited.
    QTest::qWait(20);
  }
  return true;
}

// Searches all descendants by object name. A missing widget ends the program through qFatal, so
// callers can use the result without a null check.
template <typename Widget>
Widget* child(const QWidget& parent, const char* name) {
  auto* widget = parent.findChild<Widget*>(QLatin1String(name));
  if (widget == nullptr) qFatal("no widget named %s", name);
  return widget;
}

void save(QWidget& widget, const QString& folder, const QString& name) {
  // Lets the queued drains and the layouts settle before the picture.
  QTest::qWait(400);
  const QString path = QDir(folder).filePath(name);
  // Quality 0 is the strongest PNG compression.
  if (!widget.grab().save(path, "PNG", 0)) qFatal("could not write %s", qPrintable(path));
  std::printf("%s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the argument count is checked, because QApplication removes the options it
  // handles itself, such as -platform, from argc and argv.
  QApplication application(argc, argv);
  if (argc != 3) {
    std::fputs("usage: pellmoor-screenshots CREATORS_CSV OUTPUT_FOLDER\n", stderr);
    return 2;
  }
  const QString fixture = QFile::decodeName(argv[1]);
  // Made absolute before the working directory changes below; otherwise a relative output folder
  // would be looked for inside the scratch folder.
  const QString output = QDir(QFile::decodeName(argv[2])).absolutePath();
  pellmoor::scraper::apply_dark_theme(application);

  // The list lives in a scratch folder, shown by a short relative path.
  QTemporaryDir scratch;
  // The order counts: the fixture path may be relative to the starting folder, so the copy has to
  // happen before setCurrent moves away from it.
  if (!scratch.isValid() || !QDir(scratch.path()).mkpath(QStringLiteral("Downloads")) ||
      !QFile::copy(fixture, scratch.filePath(QStringLiteral("Downloads/creators_tiktok.csv"))) ||
      !QDir::setCurrent(scratch.path()))
    qFatal("cannot prepare the scratch folder");

  pellmoor::test_support::TestSite site;
  for (const char* name :
       {"glowwithmira", "chef.tomas", "runwithjade", "plantdad.leo", "nailsbynoor", "techwithsam",
        "thriftqueen.ava", "dailyfit.kai", "bookswithbea", "momhacks.zoe", "gamer.niko", "petsofpaloma"})
    site.on(std::string("/@") + name, profile_page(name));

  // The run stops at this creator until the picture of a run in progress is taken.
  const std::string held_creator = "bookswithbea";
  // The lookup sets holding when it reaches the held creator, then waits for this thread to set
  // released. Both are atomic because the lookup blocks one thread while this one goes on driving
  // the window.
  std::atomic<bool> holding{false};
  std::atomic<bool> released{false};

  pellmoor::scraper::HarlowgateOptions options;
  options.app_version = PELLMOOR_RELEASE_VERSION;
  // Far longer than the program runs, so no update check shows up in a picture.
  options.update_check_delay = std::chrono::hours(24);
  options.update_check.manifest_url = site.url("/version.json");
  options.settings_file = scratch.filePath(QStringLiteral("preferences.ini"));
  options.run_lock_folder = scratch.filePath(QStringLiteral("locks")).toStdString();
  options.open_url = [](const QString&) {};
  options.choose_csv_file = [](QWidget*) { return QStringLiteral("Downloads/creators_tiktok.csv"); };
  options.choose_export_file = [](QWidget*) { return QString(); };
  options.scrape.http.ca_bundle = site.ca_bundle();
  pellmoor::discovery::LookupSettings lookup;
  lookup.profile_url_prefix = site.url("/@");
  lookup.retry_wait = std::chrono::milliseconds(300);
  // The profile link of the list, read from the local site instead.
  options.scrape.lookup = [&](std::string_view link, pellmoor::platform::HttpSession& session) {
    // Takes what follows the last "@": a link ending in "/@chef.tomas" gives "chef.tomas". Without
    // an "@", npos + 1 wraps to 0 and the whole link is used.
    const std::string name(link.substr(link.rfind('@') + 1));
    if (name == held_creator) {
      holding = true;
      while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pellmoor::discovery::look_up_profile(site.url("/@" + name), &session, lookup);
  };

  // Declared after everything the lookup captures by reference, so the window is destroyed first
  // and the lookup never outlives the site, the settings or the flags.
  HarlowgateApp window(std::move(options));
  window.resize(1100, 680);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) qFatal("the window never showed");
  save(window, output, QStringLiteral("window-empty.png"));

  QTest::mouseClick(child<QPushButton>(window, "bookmarklet_btn"), Qt::LeftButton);
  QWidget* dialog = nullptr;
  // The dialog is a top-level window of its own, so it is sought among the application's windows,
  // repeatedly until it is visible.
  if (!wait_for([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
          if (widget->objectName() == QLatin1String("bookmarklet_modal") && widget->isVisible())
            dialog = widget;
        return dialog != nullptr;
      }))
    qFatal("the bookmarklet dialog never opened");
  save(*dialog, output, QStringLiteral("bookmarklet-dialog.png"));
  dialog->close();

  QTest::mouseClick(child<QPushButton>(window, "choose_csv_btn"), Qt::LeftButton);
  QTest::mouseClick(child<QPushButton>(window, "results_tab"), Qt::LeftButton);
  save(window, output, QStringLiteral("file-loaded.png"));

  // The log is brought to the front before the start, so the picture taken during the run shows
  // it.
  QTest::mouseClick(child<QPushButton>(window, "log_tab"), Qt::LeftButton);
  QTest::mouseClick(child<QPushButton>(window, "start_btn"), Qt::LeftButton);
  if (!wait_for([&] { return holding.load(); })) qFatal("the run never reached %s", held_creator.c_str());
  save(window, output, QStringLiteral("during-run.png"));
  // Set only after the picture is saved; the held lookup notices within about 10 ms and the run
  // goes on.
  released = true;

  // Waits for the button as well as the run's end, so the picture shows a window that is ready for
  // another start.
  if (!wait_for([&] { return !window.is_running() && child<QPushButton>(window, "start_btn")->isEnabled(); }))
    qFatal("the run never finished");
  QTest::mouseClick(child<QPushButton>(window, "results_tab"), Qt::LeftButton);
  save(window, output, QStringLiteral("after-run.png"));

  QTest::mouseClick(child<QPushButton>(window, "chip_1"), Qt::LeftButton);
  save(window, output, QStringLiteral("after-run-emails.png"));
  return 0;
}
