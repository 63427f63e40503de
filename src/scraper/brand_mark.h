#pragma once

#include <QWidget>
#include <array>

class QPainter;

namespace pellmoor::scraper {

// The brand mark, designed on a 512-unit square: a moor's ridge line and a
// low sun. The sidebar canvas and the icon files are both painted from it.
inline constexpr double BRAND_GRID = 512.0;
inline constexpr double LOGO_SCALE = 38.0 / BRAND_GRID;

struct BrandPoint {
  double x;
  double y;
};
inline constexpr std::array<BrandPoint, 6> BRAND_POLYGON{
    {{32, 448}, {184, 176}, {262, 300}, {328, 214}, {480, 448}, {256, 392}}};
// Bounding box of the sun: left, top, right, bottom.
inline constexpr std::array<double, 4> BRAND_CIRCLE{300, 48, 412, 160};

// Paints the mark with its top-left corner at the painter's origin, every
// design unit multiplied by `scale`.
void paint_brand_mark(QPainter& painter, double scale);

// The 38 x 38 sidebar canvas.
class BrandMarkCanvas : public QWidget {
 public:
  explicit BrandMarkCanvas(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace pellmoor::scraper
