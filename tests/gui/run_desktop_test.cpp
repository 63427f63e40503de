// The window keeps the computer awake during a run and says when the run has
// ended, against a private session bus and a fake desktop that records what
// it is asked.

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdlib>
#include <memory>
#include <string>

#include "discovery/profile_pages.h"
#include "scraper/harlowgate_app.h"
#include "support/lookup_gate.h"
#include "support/stored_outcome.h"
#include "window_fixtures.h"

using pellmoor::scraper::HarlowgateApp;
using pellmoor::scraper::HarlowgateOptions;
using pellmoor::test_support::child;

namespace {

// A dbus-daemon of the test's own, listening in a temporary folder and
// configured to start no services of the machine's; the session and the
// system bus both lead to it, so nothing reaches the user's desktop.
class PrivateBus {
 public:
  // Starts the daemon and returns only once its address is known and set in the environment, so a
  // connection made afterwards finds a bus that is already listening.
  PrivateBus() {
    // The policy lets any connection own any name, which FakeDesktop needs in order to appear
    // under the desktop's own service names.
    const QByteArray config =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:dir=" +
        QFile::encodeName(folder_.path()) +
        "</listen><auth>EXTERNAL</auth>"
        "<policy context=\"default\"><allow send_destination=\"*\"/><allow eavesdrop=\"true\"/>"
        "<allow own=\"*\"/></policy></busconfig>\n";
    const QString config_path = pellmoor::test_support::write_fixture(folder_, "bus.conf", config);
    // Carries the daemon's address back. Descriptors from pipe() stay open across exec, so the
    // daemon can write to the number it is given in its options.
    int address_pipe[2];
    if (pipe(address_pipe) != 0) qFatal("no pipe for dbus-daemon");
    // Both strings are built before the fork, which leaves the child little to do before exec.
    const std::string config_option = "--config-file=" + config_path.toStdString();
    const std::string print_option = "--print-address=" + std::to_string(address_pipe[1]);
    daemon_ = fork();
    if (daemon_ == 0) {
      // Ends with the suite, also when the suite is killed.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(address_pipe[0]);
      // With --nofork the daemon stays in this child process, so daemon_ is the process that the
      // destructor has to end.
      execl(PELLMOOR_DBUS_DAEMON, PELLMOOR_DBUS_DAEMON, "--nofork", "--nopidfile", config_option.c_str(),
            print_option.c_str(), static_cast<char*>(nullptr));
      // Reached only if exec fails. _exit skips the exit handlers and buffers copied from the
      // parent, which exit would run a second time.
      _exit(127);
    }
    // The parent has to give up its write end, or the loop below would never see the end of the
    // pipe if the daemon dies. As it is, a failed start yields an empty address and a clear
    // message.
    close(address_pipe[1]);
    std::string address;
    char c = 0;
    while (read(address_pipe[0], &c, 1) == 1 && c != '\n') address += c;
    close(address_pipe[0]);
    if (address.empty()) qFatal("dbus-daemon gave no address");
    // Replaces values inherited from the user's session, for both buses.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    address_ = QString::fromStdString(address);
  }
  // Waiting reaps the child, and it also keeps the temporary folder, which goes after this body,
  // in place until the daemon has ended.
  ~PrivateBus() {
    kill(daemon_, SIGTERM);
    waitpid(daemon_, nullptr, 0);
  }
  // A copy would signal and wait for the same process a second time.
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const QString& address() const { return address_; }

 private:
  QTemporaryDir folder_;
  pid_t daemon_ = -1;
  QString address_;
};

// Borrowed from main, which sets it before any test runs; FakeDesktop reads it to find the bus.
PrivateBus* private_bus = nullptr;

const QString SCREEN_SAVER = QStringLiteral("org.freedesktop.ScreenSaver");
const QString NOTIFICATIONS = QStringLiteral("org.freedesktop.Notifications");
const QString LOGIN = QStringLiteral("org.freedesktop.login1");
// Handed out as the answer to Inhibit, so that the tests can see the same number come back in
// UnInhibit.
constexpr uint COOKIE = 7;

// The desktop's services as the window calls them, each call written down as
// "Member(arguments that matter)". It answers on a thread of its own, because
// the window waits for the answer to Inhibit on the GUI thread.
class FakeDesktop : public QDBusVirtualObject {
 public:
  // Registers only the given services. One that is left out does not exist on the bus, which is
  // how a test makes the window fall back to another.
  explicit FakeDesktop(const QStringList& services)
      : connection_(
            QDBusConnection::connectToBus(private_bus->address(), QStringLiteral("fake%1").arg(++count))) {
    // Moved before anything is registered, so that calls are delivered on thread_ and the GUI
    // thread can block on an answer without a deadlock.
    moveToThread(&thread_);
    thread_.start();
    for (const QString& service : services) {
      connection_.registerService(service);
      // The object path follows from the name: org.freedesktop.login1 is served at
      // /org/freedesktop/login1.
      connection_.registerVirtualObject(
          QLatin1Char('/') + QString(service).replace(QLatin1Char('.'), QLatin1Char('/')), this);
    }
    if (pipe(login_descriptor_) != 0) qFatal("no pipe for the login descriptor");
  }
  ~FakeDesktop() override {
    // The paths are withdrawn and the connection is dropped before the thread stops, so that no
    // new call is directed at an object being destroyed.
    connection_.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    connection_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    connection_.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    QDBusConnection::disconnectFromBus(connection_.name());
    thread_.quit();
    // A QThread must have finished before it is destroyed; destroying a running one aborts the
    // program.
    thread_.wait();
    close(login_descriptor_[0]);
    if (login_descriptor_[1] >= 0) close(login_descriptor_[1]);
  }
  FakeDesktop(const FakeDesktop&) = delete;
  FakeDesktop& operator=(const FakeDesktop&) = delete;

  // Returns a copy made under the lock, since handleMessage appends on the other thread.
  QStringList calls() const {
    const QMutexLocker lock(&mutex_);
    return calls_;
  }

  // True while someone still holds the descriptor that logind handed out.
  bool login_inhibitor_held() const {
    // Nothing is ever written to the pipe, so poll reports the read end only when the last write
    // end has been closed. A result of 0 therefore means that it is still held. This says
    // something about the window only after an Inhibit call, because until then the write end is
    // this object's own.
    pollfd readable{login_descriptor_[0], POLLIN, 0};
    return poll(&readable, 1, 0) == 0;
  }

  QString introspect(const QString&) const override { return {}; }

  // Runs on thread_. Two services have a member called Inhibit, so the screen saver's is picked
  // out by its interface first and the last branch takes the login manager's. Other members are
  // recorded by name and get an empty reply.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QVariantList args = message.arguments();
    QVariant answer;
    QString call = message.member();
    if (message.member() == QLatin1String("Inhibit") && message.interface() == SCREEN_SAVER) {
      call += QStringLiteral("(%1)").arg(args.value(0).toString());
      answer = QVariant::fromValue(COOKIE);
    } else if (message.member() == QLatin1String("UnInhibit")) {
      call += QStringLiteral("(%1)").arg(args.value(0).toUInt());
    } else if (message.member() == QLatin1String("Notify")) {
      // Argument 3 of Notify is the summary line of the notice.
      call += QStringLiteral("(%1)").arg(args.value(3).toString());
      answer = QVariant::fromValue(1U);
    } else if (message.member() == QLatin1String("Inhibit")) {
      // Arguments 0 and 3 are what is inhibited and in which mode; the two between them name the
      // caller and its reason.
      call += QStringLiteral("(%1, %2)").arg(args.value(0).toString(), args.value(3).toString());
      // QDBusUnixFileDescriptor duplicates the descriptor, so closing the original next does not
      // affect the answer.
      answer = QVariant::fromValue(QDBusUnixFileDescriptor(login_descriptor_[1]));
      close(login_descriptor_[1]);  // the caller's copy is the only one left
      login_descriptor_[1] = -1;
    }
    {
      // Recorded before the reply goes out: a caller that has its answer can rely on the call
      // being in the list.
      const QMutexLocker lock(&mutex_);
      calls_ << call;
    }
    if (message.isReplyRequired()) {
      connection.send(answer.isValid() ? message.createReply(answer) : message.createReply());
    }
    // Tells Qt that the call was handled; with false it would answer with an error.
    return true;
  }

 private:
  // Numbers the connections, because connectToBus returns the existing connection when a name is
  // used again.
  static inline int count = 0;
  QThread thread_;
  QDBusConnection connection_;
  mutable QMutex mutex_;
  QStringList calls_;
  // The read end stays here to watch the write end, which the login manager's Inhibit gives away.
  // -1 marks an end that is closed, so the destructor does not close it twice.
  int login_descriptor_[2] = {-1, -1};
};

}  // namespace

class RunDesktopTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder_;
  pellmoor::test_support::LookupGate gate_;
  // An extra step within a lookup, run after the gate has let it pass. It has to be set before
  // Start, as the lookup reads it during the run.
  std::function<void()> on_lookup_;

  std::unique_ptr<HarlowgateApp> make_window(const QString& list) {
    HarlowgateOptions options;
    options.update_check_delay = std::chrono::hours(24);
    options.choose_csv_file = [list](QWidget*) { return list; };
    options.scrape.row_pause = std::chrono::milliseconds(1);
    options.run_lock_folder = folder_.filePath(QStringLiteral("locks")).toStdString();
    options.settings_file = folder_.filePath(QStringLiteral("settings.ini"));
    options.scrape.lookup = [this](std::string_view link, pellmoor::platform::HttpSession&) {
      gate_.pass();
      if (on_lookup_) on_lookup_();
      const std::string name(link.substr(link.rfind('@') + 1));
      return pellmoor::discovery::ProfileReading{
          pellmoor::test_support::outcome_stored_as(name.starts_with("mail") ? name + "@mail.co" : "-"),
          {},
          {}};
    };
    auto window = std::make_unique<HarlowgateApp>(std::move(options));
    window->import_creators_csv();
    return window;
  }

  // Names the rows mail1, mail2 and so on, so each lookup finds an address and the notice's e-mail
  // figure equals its row figure.
  QString write_list(const QString& name, int rows) {
    QByteArray content = "Username\n";
    for (int row = 1; row <= rows; ++row) content += "mail" + QByteArray::number(row) + "\n";
    return pellmoor::test_support::write_fixture(folder_, name, content);
  }

  static void start(HarlowgateApp& window) {
    QTest::mouseClick(child<QPushButton>(window, "start_btn"), Qt::LeftButton);
  }

  static bool ready(HarlowgateApp& window) {
    return child<QLabel>(window, "status_label")->text() == QLatin1String("READY");
  }

 private slots:
  // Qt Test calls this before each test, which keeps a closed gate or a leftover hook from
  // reaching the next one.
  void init() {
    gate_.reset();
    on_lookup_ = nullptr;
  }

  // Inhibit at Start, UnInhibit however the run ends, and a notice with the
  // run's figures while another window is the active one.
  void holdsTheComputerAwakeAndSaysHowTheRunEnded() {
    FakeDesktop desktop({SCREEN_SAVER, NOTIFICATIONS});
    // The notice is sent only while the run's window is not the active one, so another window
    // takes that place for the whole test.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    const QString inhibit = QStringLiteral("Inhibit(Pellmoor)");
    const QString uninhibit = QStringLiteral("UnInhibit(%1)").arg(COOKIE);

    auto finished = make_window(write_list("done.csv", 2));
    gate_.allow(0);
    start(*finished);
    QTRY_COMPARE(gate_.arrived(), 1);
    // Compared without waiting: a lookup has arrived, so the run is under way and the inhibitor
    // must already be in place.
    QCOMPARE(desktop.calls(), QStringList{inhibit});
    gate_.open();
    QTRY_VERIFY(ready(*finished));
    QTRY_COMPARE(
        desktop.calls(),
        (QStringList{inhibit, uninhibit, "Notify(Pellmoor: 2 rows done \u00B7 2 e-mails \u00B7 0 errors)"}));

    auto stopped = make_window(write_list("stop.csv", 3));
    // The previous run left the gate open and its arrival counted; without a reset this run would
    // not stop at its first lookup.
    gate_.reset();
    gate_.allow(0);
    start(*stopped);
    QTRY_COMPARE(gate_.arrived(), 1);
    // Stop is pressed while the first of three lookups is held. That row is still completed and
    // saved, hence "1 row" and "1 e-mail".
    QTest::mouseClick(child<QPushButton>(*stopped, "stop_btn"), Qt::LeftButton);
    gate_.open();
    QTRY_VERIFY(ready(*stopped));
    // Skips the three calls of the first run; the third run below skips six.
    QTRY_COMPARE(
        desktop.calls().mid(3),
        (QStringList{inhibit, uninhibit, "Notify(Pellmoor: 1 row stopped \u00B7 1 e-mail \u00B7 0 errors)"}));

    // The list's folder vanishes during the lookup, so its save fails.
    QTemporaryDir doomed;
    const QString doomed_list =
        pellmoor::test_support::write_fixture(doomed, "fail.csv", "Username\nmail1\n");
    auto failed = make_window(doomed_list);
    // Removes the folder between the lookup and the save. The address that was found is not
    // counted, since its row never reached the file.
    on_lookup_ = [&doomed] { doomed.remove(); };
    start(*failed);
    QTRY_VERIFY(ready(*failed));
    QTRY_COMPARE(desktop.calls().mid(6),
                 (QStringList{inhibit, uninhibit,
                              "Notify(Pellmoor: 0 rows failed \u00B7 0 e-mails \u00B7 0 errors)"}));
  }

  void noNoticeWhileTheWindowIsActive() {
    FakeDesktop desktop({SCREEN_SAVER, NOTIFICATIONS});
    auto window = make_window(write_list("active.csv", 1));
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    start(*window);
    QTRY_VERIFY(ready(*window));
    // Sent the window's way after the run has ended, it reaches the desktop
    // after anything the end of the run sent.
    QDBusConnection::sessionBus().send(
        QDBusMessage::createMethodCall(NOTIFICATIONS, QStringLiteral("/org/freedesktop/Notifications"),
                                       NOTIFICATIONS, QStringLiteral("GetServerInformation")));
    QTRY_VERIFY(desktop.calls().contains(QStringLiteral("GetServerInformation")));
    // The whole list is compared, so a notice at any position would fail the test.
    QCOMPARE(desktop.calls(), (QStringList{"Inhibit(Pellmoor)", QStringLiteral("UnInhibit(%1)").arg(COOKIE),
                                           "GetServerInformation"}));
  }

  // Without the screen saver service, logind's inhibitor is held by its
  // descriptor until the run ends.
  void fallsBackToTheLoginManager() {
    FakeDesktop desktop({LOGIN});
    auto window = make_window(write_list("login.csv", 2));
    gate_.allow(0);
    start(*window);
    QTRY_COMPARE(gate_.arrived(), 1);
    QCOMPARE(desktop.calls(), QStringList{"Inhibit(sleep:idle, block)"});
    // The fake closed its own end when it answered, so what is still open belongs to the window.
    QVERIFY(desktop.login_inhibitor_held());
    gate_.open();
    QTRY_VERIFY(ready(*window));
    // Dropping the descriptor is the whole release: logind has no counterpart to UnInhibit, so no
    // further call is expected.
    QTRY_VERIFY(!desktop.login_inhibitor_held());
  }
};

int main(int argc, char** argv) {
  // Before QApplication: Qt reads the bus addresses once.
  PrivateBus bus;
  private_bus = &bus;
  // Written out instead of using QTEST_MAIN, which would leave no place for the bus before the
  // application. Locals are destroyed in reverse order, so the bus outlasts the application and
  // the test object.
  QApplication app(argc, argv);
  RunDesktopTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "run_desktop_test.moc"
