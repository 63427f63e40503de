/*
 * Keeps the computer from going to sleep on its own for as long as a KeepAwake object exists: the
 * constructor asks the platform for a hold and the destructor gives it back. One of three
 * implementations is compiled in, for Windows, macOS or D-Bus desktops, each with its own Hold
 * recording what must be undone. A refused request is not reported; the Hold stays empty and the
 * destructor then has nothing to release.
 */
#include "scraper/keep_awake.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(__APPLE__)
#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/pwr_mgt/IOPMLib.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <optional>
#endif

namespace pellmoor::scraper {

#if defined(_WIN32)

// The state belongs to the thread that sets it, which is why the hold is
// made and ended on the GUI thread.
struct KeepAwake::Hold {
  bool held = false;
};

KeepAwake::KeepAwake([[maybe_unused]] const QString& reason) : hold_(std::make_unique<Hold>()) {
  // The call returns the previous state, or 0 on failure. ES_CONTINUOUS makes the request last
  // until the destructor's call; without it, it would only reset the idle timer once. The display
  // may still turn off.
  hold_->held = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
}

KeepAwake::~KeepAwake() {
  if (hold_->held) SetThreadExecutionState(ES_CONTINUOUS);
}

#elif defined(__APPLE__)

struct KeepAwake::Hold {
  IOPMAssertionID assertion = 0;
  bool held = false;
};

KeepAwake::KeepAwake(const QString& reason) : hold_(std::make_unique<Hold>()) {
  const CFStringRef name = reason.toCFString();
  hold_->held =
      IOPMAssertionCreateWithName(kIOPMAssertionTypePreventUserIdleSystemSleep, kIOPMAssertionLevelOn, name,
                                  &hold_->assertion) == kIOReturnSuccess;
  // toCFString hands over a reference the caller owns, so it is released here whether or not the
  // assertion was made.
  CFRelease(name);
}

KeepAwake::~KeepAwake() {
  if (hold_->held) IOPMAssertionRelease(hold_->assertion);
}

#else

namespace {

const QString APP_NAME = QStringLiteral("Pellmoor");
const QString SCREEN_SAVER_SERVICE = QStringLiteral("org.freedesktop.ScreenSaver");
const QString SCREEN_SAVER_PATH = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString LOGIN_SERVICE = QStringLiteral("org.freedesktop.login1");
const QString LOGIN_PATH = QStringLiteral("/org/freedesktop/login1");
const QString LOGIN_MANAGER = QStringLiteral("org.freedesktop.login1.Manager");
// Both services answer at once when they are there; a hung one must not
// hold up Start for long.
constexpr int CALL_TIMEOUT_MS = 2000;

QDBusMessage call_service(const QDBusConnection& bus, const QDBusMessage& call) {
  // An empty message has the type InvalidMessage, so callers treat a missing bus like an error
  // reply or a timeout.
  if (!bus.isConnected()) return {};
  return bus.call(call, QDBus::Block, CALL_TIMEOUT_MS);
}

std::optional<uint> inhibit_screen_saver(const QString& reason) {
  QDBusMessage call = QDBusMessage::createMethodCall(SCREEN_SAVER_SERVICE, SCREEN_SAVER_PATH,
                                                     SCREEN_SAVER_SERVICE, QStringLiteral("Inhibit"));
  call << APP_NAME << reason;
  const QDBusMessage reply = call_service(QDBusConnection::sessionBus(), call);
  // The signature "u" means exactly one unsigned 32-bit value, which makes front() below valid.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("u"))
    return std::nullopt;
  return reply.arguments().front().toUInt();
}

// Desktops without the screen saver service: logind holds off idle and
// sleep until the descriptor it hands out is closed.
QDBusUnixFileDescriptor inhibit_login_manager(const QString& reason) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(LOGIN_SERVICE, LOGIN_PATH, LOGIN_MANAGER, QStringLiteral("Inhibit"));
  call << QStringLiteral("sleep:idle") << APP_NAME << reason << QStringLiteral("block");
  const QDBusMessage reply = call_service(QDBusConnection::systemBus(), call);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("h")) return {};
  return reply.arguments().front().value<QDBusUnixFileDescriptor>();
}

}  // namespace

struct KeepAwake::Hold {
  // Optional, because 0 could be a real cookie and must still be given back.
  std::optional<uint> screen_saver_cookie;
  QDBusUnixFileDescriptor login_inhibitor;
};

KeepAwake::KeepAwake(const QString& reason) : hold_(std::make_unique<Hold>()) {
  hold_->screen_saver_cookie = inhibit_screen_saver(reason);
  // Tried only after the first service fails, so at most one hold exists. If both hang, the
  // constructor blocks for 2000 + 2000 ms, about 4 seconds.
  if (!hold_->screen_saver_cookie) hold_->login_inhibitor = inhibit_login_manager(reason);
}

KeepAwake::~KeepAwake() {
  if (!hold_->screen_saver_cookie) return;  // logind's hold ends as its descriptor closes
  QDBusMessage call = QDBusMessage::createMethodCall(SCREEN_SAVER_SERVICE, SCREEN_SAVER_PATH,
                                                     SCREEN_SAVER_SERVICE, QStringLiteral("UnInhibit"));
  call << *hold_->screen_saver_cookie;
  // Sent without waiting for a reply, so destruction doesn't block on the service.
  QDBusConnection::sessionBus().send(call);
}

#endif

}  // namespace pellmoor::scraper
