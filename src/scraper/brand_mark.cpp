/*
 * Draws the brand mark from the shared design points, for the sidebar canvas or for a painter that
 * the caller supplies.
 */
#include "scraper/brand_mark.h"

#include <QPainter>
#include <QPolygonF>

#include "scraper/palette.h"
#include "scraper/widgets.h"

namespace pellmoor::scraper {

void paint_brand_mark(QPainter& painter, double scale) {
  const QColor green = to_color(UI_COLORS.green);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The points are multiplied one by one and the painter itself is not scaled, so the outline
  // keeps its width of 1 at each scale.
  painter.setPen(QPen(green, 1.0));
  painter.setBrush(green);
  QPolygonF polygon;
  for (const BrandPoint& point : BRAND_POLYGON) polygon << QPointF(point.x * scale, point.y * scale);
  painter.drawPolygon(polygon);
  // At LOGO_SCALE (38 / 512) the box 300, 48, 412, 160 becomes about 22.3, 3.6, 30.6, 11.9, inside
  // the 38 x 38 canvas.
  const auto [left, top, right, bottom] = BRAND_CIRCLE;
  painter.drawEllipse(QRectF(QPointF(left * scale, top * scale), QPointF(right * scale, bottom * scale)));
  painter.restore();
}

BrandMarkCanvas::BrandMarkCanvas(QWidget* parent) : QWidget(parent) {
  setFixedSize(38, 38);
  setFocusPolicy(Qt::NoFocus);
}

void BrandMarkCanvas::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), to_color(UI_COLORS.sidebar));
  paint_brand_mark(painter, LOGO_SCALE);
}

}  // namespace pellmoor::scraper
