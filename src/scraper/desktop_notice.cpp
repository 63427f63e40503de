#include "scraper/desktop_notice.h"

#include <QWidget>

#if defined(_WIN32) || defined(__APPLE__)
#include <QSystemTrayIcon>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#endif

namespace pellmoor::scraper {

#if defined(_WIN32) || defined(__APPLE__)

// The icon stays in the tray once shown: a message goes when its icon goes.
void show_desktop_notice(QWidget& window, const QString& text) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  auto* tray = window.findChild<QSystemTrayIcon*>();
  if (tray == nullptr) tray = new QSystemTrayIcon(window.windowIcon(), &window);
  tray->show();
  tray->showMessage(QStringLiteral("Pellmoor"), text);
}

#else

void show_desktop_notice([[maybe_unused]] QWidget& window, const QString& text) {
  const QString service = QStringLiteral("org.freedesktop.Notifications");
  QDBusMessage call = QDBusMessage::createMethodCall(
      service, QStringLiteral("/org/freedesktop/Notifications"), service, QStringLiteral("Notify"));
  // Application name, no notice to replace, no icon, summary, no body, no
  // actions, no hints, the server's own time-out.
  call << QStringLiteral("Pellmoor") << 0U << QString() << text << QString() << QStringList() << QVariantMap()
       << -1;
  // The notice's id is of no use: the reply is not waited for.
  QDBusConnection::sessionBus().send(call);
}

#endif

}  // namespace pellmoor::scraper
