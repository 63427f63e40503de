// Renders pellmoor.png and pellmoor.ico from the brand mark:
//   pellmoor-render-icons OUTPUT_FOLDER

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <vector>

#include "scraper/brand_mark.h"
#include "scraper/palette.h"
#include "scraper/widgets.h"

namespace {

using pellmoor::scraper::BRAND_GRID;

// The mark on a rounded tile in the sidebar's colour, so it reads on light
// and dark desktops alike.
QImage render_icon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath tile;
  tile.addRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
  painter.fillPath(tile, pellmoor::scraper::to_color(pellmoor::scraper::UI_COLORS.sidebar));
  const double inset = size * 0.14;
  painter.translate(inset, inset);
  pellmoor::scraper::paint_brand_mark(painter, (size - 2 * inset) / BRAND_GRID);
  return image;
}

QByteArray png_bytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// An ICO file whose entries are PNG images, one per size (Windows Vista on).
QByteArray ico_bytes(const std::vector<int>& sizes) {
  std::vector<QByteArray> images;
  for (const int size : sizes) images.push_back(png_bytes(render_icon(size)));
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  out << quint16(0) << quint16(1) << quint16(sizes.size());
  quint32 offset = 6 + 16 * static_cast<quint32>(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const auto dimension = static_cast<quint8>(sizes[i] >= 256 ? 0 : sizes[i]);
    out << dimension << dimension << quint8(0) << quint8(0) << quint16(1) << quint16(32)
        << quint32(images[i].size()) << offset;
    offset += static_cast<quint32>(images[i].size());
  }
  for (const QByteArray& image : images) out.writeRawData(image.constData(), static_cast<int>(image.size()));
  return bytes;
}

bool write_file(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: pellmoor-render-icons OUTPUT_FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const bool written = write_file(folder + "/pellmoor.png", png_bytes(render_icon(256))) &&
                       write_file(folder + "/pellmoor.ico", ico_bytes({16, 24, 32, 48, 64, 128, 256}));
  if (!written) {
    std::fprintf(stderr, "pellmoor-render-icons: could not write the icons\n");
    return 1;
  }
  return 0;
}
