#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include "scraper/activity_log_box.h"

namespace pellmoor::test_support {

// The child widget with this object name; a missing one ends the test run.
template <typename Widget>
Widget* child(const QWidget& parent, const char* name) {
  auto* widget = parent.findChild<Widget*>(QLatin1String(name));
  if (widget == nullptr) qFatal("no widget named %s", name);
  return widget;
}

// The activity log as the user sees it.
inline QString log_text(const QWidget& window) {
  return child<scraper::ActivityLogBox>(window, "log_box")->toPlainText();
}

// Writes a fixture file into `folder` and returns its path.
inline QString write_fixture(const QTemporaryDir& folder, const QString& name, const QByteArray& content) {
  const QString path = folder.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
    qFatal("cannot write fixture");
  return path;
}

}  // namespace pellmoor::test_support
