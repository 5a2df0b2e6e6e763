/*
 * Recognises a picture by its first bytes, decodes it with Qt and stores it as pixels in the
 * caller's bitmap. LoadOlePicture lets only some of the kind numbers from GetPictureKind through,
 * then scales by way of hundredths of a millimetre and paints on a filled canvas before converting
 * to the bitmap's format. The kind number decides the pixel format, the background and the
 * returned type, while the decoder picks its own format from the content.
 */
#include "frame/UnitOlePictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <cmath>
#include <cstdint>

namespace {

// True when `bytes` begins with `pattern` (every byte of the pattern present).
bool startsWith(std::string_view bytes, std::string_view pattern) {
  return bytes.size() >= pattern.size() && bytes.substr(0, pattern.size()) == pattern;
}

using namespace std::string_view_literals;

// Resolution a picture is measured at when it carries none of its own.
constexpr int kPictureDpi = 96;

// Multiplies in double, so large factors do not overflow, rounds halves away from zero and clamps
// to the int range; a zero divisor gives 0.
int mulDivRound(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  double v = std::round(static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(c));
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

QImage::Format qtFormat(TPixelFormat f) {
  switch (f) {
    case TPixelFormat::Bit1: return QImage::Format_Mono;
    case TPixelFormat::Bit32: return QImage::Format_RGB32;
    default: return QImage::Format_RGB888;
  }
}

}  // namespace

int GetPictureKind(std::string_view b) {
  if (b.size() > 8) b = b.substr(0, 8);
  if (startsWith(b, "GIF8")) return 19;
  if (startsWith(b, "\xFF\xD8\xFF\xE0"sv)) return 17;
  if (startsWith(b, "\xFF\xD8\xFF\xE1"sv)) return 18;
  if (startsWith(b, "BM")) return 33;
  if (startsWith(b, "\x01\x00\x00\x00"sv)) return 34;
  if (startsWith(b, "\xD7\xCD\xC6\x9A"sv)) return 35;
  if (startsWith(b, "\x00\x00\x01\x00"sv)) return 36;
  // Must stand before the four-byte test for 49, which the same bytes would also meet. The sv
  // suffix keeps the zero bytes, where a plain literal would end at the first.
  if (startsWith(b, "\x00\x00\x02\x00\x01\x00\x20\x20"sv)) return 37;
  if (startsWith(b, "RIFF")) return 38;
  if (startsWith(b, "\x00\x01\x01\x00"sv) || startsWith(b, "\x00\x00\x03\x00"sv) || startsWith(b, "\x00\x00\x02\x00"sv))
    return 49;
  if (startsWith(b, "<svg")) return 50;
  if (startsWith(b, "FWS")) return 51;
  if (startsWith(b, "\x78\xDA"sv)) return 81;
  return 0;
}

int HimetricToPixels(int himetric, int ppi) { return mulDivRound(himetric, ppi, 2540); }
int PixelsToHimetric(int pixels, int ppi) { return mulDivRound(pixels, 2540, ppi); }

const std::vector<TOleBITMAP::Format>& TOleBITMAP::RegisteredFormats() {
  static const std::vector<Format> formats{{"gif", "compuserve graphic"}, {"jpg", "jpeg"}};
  return formats;
}

bool TOleBITMAP::LoadFromStream(std::string_view stream) { return LoadOlePicture(*this, stream) != 0; }

int LoadOlePicture(TOleBITMAP& bitmap, std::string_view stream, int screenPpi) {
  if (stream.size() < 8) return pictype::None;
  int kind = GetPictureKind(stream);
  if (kind >= 33 && kind <= 37) {
    // Kinds 33 to 37 force 24 bits; only GIF and JPEG keep a 1 or 32 bit format set by the caller.
    bitmap.PixelFormat = TPixelFormat::Bit24;
  } else if (kind < 17 || kind > 19) {
    return pictype::None;
  }
  if (bitmap.PixelFormat != TPixelFormat::Bit1 && bitmap.PixelFormat != TPixelFormat::Bit24 &&
      bitmap.PixelFormat != TPixelFormat::Bit32)
    bitmap.PixelFormat = TPixelFormat::Bit24;

  // The picture service: a reader on a copy of the whole stream.
  QByteArray block(stream.data(), static_cast<qsizetype>(stream.size()));
  QBuffer device(&block);
  device.open(QIODevice::ReadOnly);
  QImageReader reader(&device);
  reader.setDecideFormatFromContent(true);
  QImage picture = reader.read();
  if (picture.isNull()) return pictype::None;

  // At 120 ppi, 100 pixels become 2646 hundredths of a millimetre and then 125 pixels; at 96 ppi
  // they come back as 100.
  int width = HimetricToPixels(PixelsToHimetric(picture.width(), kPictureDpi), screenPpi);
  int height = HimetricToPixels(PixelsToHimetric(picture.height(), kPictureDpi), screenPpi);
  if (width <= 0 || height <= 0) return pictype::None;

  // Painted in 32 bits, then held in the bitmap's own format.
  QImage canvas(width, height, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  bool transparentKind = kind == 19 || (kind >= 34 && kind <= 37);
  if (transparentKind) {
    // This colour stays visible wherever the picture is see-through, so the fill must come before
    // the drawing.
    canvas.fill(bitmap.TransparentColor.value_or(kDefaultTransparentColor));
    bitmap.Transparent = true;
  }
  {
    // The inner block ends the painter before the canvas is converted.
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(0, 0, width, height), picture);
  }
  bitmap.Image = canvas.convertToFormat(qtFormat(bitmap.PixelFormat));
  return (kind == 36 || kind == 37) ? pictype::Icon : pictype::Bitmap;
}
