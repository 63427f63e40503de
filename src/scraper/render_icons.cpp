// Renders the icons from the brand mark:
//   pellmoor-render-icons OUTPUT_FOLDER
//     pellmoor.png and pellmoor.ico, the window's icons, checked in under src/assets;
//   pellmoor-render-icons --hicolor OUTPUT_FOLDER NAME SIZE...
//     OUTPUT_FOLDER/SIZExSIZE/apps/NAME.png for each SIZE, the desktop's icon theme layout.

#include <QBuffer>
#include <QDataStream>
#include <QDir>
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
  // A new QImage holds undefined pixels, and the corners outside the rounded tile must end up
  // transparent.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath tile;
  tile.addRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
  painter.fillPath(tile, pellmoor::scraper::to_color(pellmoor::scraper::UI_COLORS.sidebar));
  // The mark keeps a margin of 14 percent on each side: at size 256 the inset is 35.84, so 184.32
  // pixels are shared out over BRAND_GRID units.
  const double inset = size * 0.14;
  painter.translate(inset, inset);
  pellmoor::scraper::paint_brand_mark(painter, (size - 2 * inset) / BRAND_GRID);
  return image;
}

// Encodes in memory, since the bytes serve both as a file of their own and as an entry inside the
// ICO.
QByteArray png_bytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// An ICO file whose entries are PNG images, one per size (Windows Vista on).
QByteArray ico_bytes(const std::vector<int>& sizes) {
  // The images are encoded first, because each directory entry states its image's length and
  // position before any image data is written.
  std::vector<QByteArray> images;
  for (const int size : sizes) images.push_back(png_bytes(render_icon(size)));
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  // ICO numbers are little-endian, while QDataStream writes big-endian by default.
  out.setByteOrder(QDataStream::LittleEndian);
  out << quint16(0) << quint16(1) << quint16(sizes.size());
  // Image data starts after the 6-byte header and one 16-byte entry per size: for the seven sizes
  // main passes, at 6 + 112 = 118.
  quint32 offset = 6 + 16 * static_cast<quint32>(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // The size field is a single byte, so the format writes 256 as 0.
    const auto dimension = static_cast<quint8>(sizes[i] >= 256 ? 0 : sizes[i]);
    out << dimension << dimension << quint8(0) << quint8(0) << quint16(1) << quint16(32)
        << quint32(images[i].size()) << offset;
    offset += static_cast<quint32>(images[i].size());
  }
  // Same order as the entries, or the offsets would point at the wrong images. writeRawData adds
  // no length prefix, which would shift them too.
  for (const QByteArray& image : images) out.writeRawData(image.constData(), static_cast<int>(image.size()));
  return bytes;
}

bool write_file(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A short write counts as a failure, not just a file that cannot be opened.
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Stops at the first SIZE that is not a whole number of at least 1 or cannot be written; icons
// written before it stay.
bool write_hicolor_icons(const QString& folder, const QString& name, const QStringList& sizes) {
  for (const QString& text : sizes) {
    bool number = false;
    const int size = text.toInt(&number);
    if (!number || size < 1) return false;
    const QString apps = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
    if (!QDir().mkpath(apps) || !write_file(apps + "/" + name + ".png", png_bytes(render_icon(size)))) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before the application object picks its platform plugin; with it the tool runs
  // without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QStringList args = QGuiApplication::arguments().mid(1);
  if (args.size() >= 4 && args[0] == QLatin1String("--hicolor")) {
    if (!write_hicolor_icons(args[1], args[2], args.mid(3))) {
      std::fprintf(stderr, "pellmoor-render-icons: could not write the hicolor icons\n");
      return 1;
    }
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr,
                 "usage: pellmoor-render-icons OUTPUT_FOLDER\n"
                 "       pellmoor-render-icons --hicolor OUTPUT_FOLDER NAME SIZE...\n");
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
