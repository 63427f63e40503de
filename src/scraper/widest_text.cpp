/*
 * Keeps two running maxima, the widest ASCII text and the widest of the rest, which width()
 * merges. The constructor fills the advance table first, so adding plain text costs only a sum.
 */
#include "scraper/widest_text.h"

#include <algorithm>
#include <cmath>

namespace pellmoor::scraper {

WidestText::WidestText(const QFont& font, int cap) : metrics_(font), cap_(cap) {
  for (std::size_t c = 0; c < ascii_advances_.size(); ++c)
    ascii_advances_[c] = metrics_.horizontalAdvance(QChar(static_cast<char16_t>(c)));
}

void WidestText::add(std::string_view utf8) {
  if (std::max(ascii_widest_, other_widest_) >= cap_) return;
  double advances = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    // One byte of 128 or more drops the partial sum and sends the whole text to the QString
    // overload.
    if (byte >= ascii_advances_.size()) {
      add(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
      return;
    }
    advances += ascii_advances_[byte];
  }
  if (advances > ascii_widest_) {
    ascii_widest_ = advances;
    ascii_text_.assign(utf8);
  }
}

void WidestText::add(const QString& text) {
  if (std::max(ascii_widest_, other_widest_) >= cap_) return;
  other_widest_ = std::max(other_widest_, metrics_.horizontalAdvance(text));
}

int WidestText::width() const {
  // Laid out, kerning makes a text a little narrower than its advances, and
  // rounding a little wider: the larger of the two is safe.
  const double ascii =
      std::max(ascii_widest_, metrics_.horizontalAdvance(QString::fromLatin1(
                                  ascii_text_.data(), static_cast<qsizetype>(ascii_text_.size()))));
  // The cap began as an int, so rounding up cannot pass it: 41.2 under a cap of 60 gives 42.
  return static_cast<int>(std::ceil(std::min(std::max(ascii, other_widest_), cap_)));
}

}  // namespace pellmoor::scraper
