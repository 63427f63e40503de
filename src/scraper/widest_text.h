#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <array>
#include <string>
#include <string_view>

namespace pellmoor::scraper {

// The width of the widest of many texts in one font, at most a cap, as a
// column fitted to its longest value needs it. Every row of a long list is
// offered, so a text of ASCII characters is weighed by adding up its
// characters' advances from a table, and only the widest is laid out in full;
// any other text is laid out as it comes. Texts stop being weighed once one
// reaches the cap.
class WidestText {
 public:
  WidestText(const QFont& font, int cap);

  void add(std::string_view utf8);
  void add(const QString& text);
  // Whole pixels, at most the cap.
  int width() const;

 private:
  QFontMetricsF metrics_;
  double cap_;
  std::array<double, 128> ascii_advances_{};
  // The widest ASCII text by its advances, and the widest of the others.
  double ascii_widest_ = 0;
  std::string ascii_text_;
  double other_widest_ = 0;
};

}  // namespace pellmoor::scraper
