/*
 * Checks how a picture stream is recognised by its first eight bytes and loaded into a TOleBITMAP.
 * GetPictureKind turns the head into a number, and LoadOlePicture goes on only for kinds it can
 * load, scales to the wanted resolution and chooses the pixel format. The streams are made here,
 * GIFs by hand and the others by Qt's encoders, so that header, palette and transparency are known
 * exactly. A refused stream must leave the bitmap empty.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/UnitOlePictures.h"

using namespace std::string_literals;

namespace {

// Takes ints because values above 0x7F would be narrowing errors in a list of char.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// A small GIF89a of palette indices (4 colours), index 0 transparent when asked.
std::string makeGif(int w, int h, const std::vector<int>& pixels, const std::vector<QColor>& palette,
                    bool transparent0) {
  std::string g = "GIF89a";
  // GIF stores its 16-bit numbers low byte first.
  auto le16 = [&g](int v) {
    g.push_back(char(v & 0xFF));
    g.push_back(char((v >> 8) & 0xFF));
  };
  le16(w);
  le16(h);
  g += bytes({0x91, 0, 0});  // global table of 4 colours
  // Reads exactly four colours, so the palette needs four entries even when the pixels use fewer.
  for (int i = 0; i < 4; ++i) {
    QColor c = palette[static_cast<size_t>(i)];
    g += bytes({c.red(), c.green(), c.blue()});
  }
  // Graphic control extension: the flag 0x01 switches transparency on, and the byte before the
  // terminator names index 0.
  if (transparent0) g += bytes({0x21, 0xF9, 0x04, 0x01, 0, 0, 0, 0});
  g += bytes({0x2C, 0, 0, 0, 0});
  le16(w);
  le16(h);
  g += bytes({0x00, 0x02});  // no local table; minimum code size 2
  // Codes of 3 bits: a clear code before every pixel keeps the code table from growing.
  std::string data;
  uint32_t acc = 0;
  int bits = 0;
  // Codes are packed from the lowest bit up. For the codes 4, 1, 4 the accumulator goes 4, 12,
  // 268; at nine bits the byte 0x0C is written and 1 remains as one bit.
  auto put = [&](int code) {
    acc |= static_cast<uint32_t>(code) << bits;
    bits += 3;
    while (bits >= 8) {
      data.push_back(char(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  for (int p : pixels) {
    // With a minimum code size of 2, codes 0 to 3 are the colours, 4 clears the table and 5 ends
    // the data. A pixel above 3 would therefore be read as a control code.
    put(4);
    put(p);
  }
  put(5);
  // The last bits seldom fill a byte; without this the end code could be lost.
  if (bits > 0) data.push_back(char(acc & 0xFF));
  // Image data comes in blocks of at most 255 bytes, each after its length byte. The zero written
  // after the loop ends them, and 0x3B ends the file.
  for (size_t i = 0; i < data.size(); i += 255) {
    std::string chunk = data.substr(i, 255);
    g.push_back(char(chunk.size()));
    g += chunk;
  }
  g += bytes({0x00, 0x3B});
  return g;
}

std::string encode(const QImage& img, const char* format) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  // EXPECT and not ASSERT, which only compiles in a function returning void.
  EXPECT_TRUE(img.save(&buf, format, 100));
  return out.toStdString();
}

QImage solid(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

// The same JPEG without its JFIF header segment: it then begins FF D8 FF DB.
std::string withoutJfif(const std::string& jpeg) {
  EXPECT_EQ(jpeg.substr(0, 4), bytes({0xFF, 0xD8, 0xFF, 0xE0}));
  // The segment length is stored high byte first and counts its own two bytes but not the marker.
  // With a length of 16 the rest begins at byte 20, and the two bytes FF D8 are put back in front.
  size_t len = (static_cast<uint8_t>(jpeg[4]) << 8) | static_cast<uint8_t>(jpeg[5]);
  return jpeg.substr(0, 2) + jpeg.substr(4 + len);
}

// JPEG is lossy, so each channel may differ a little from the colour that was encoded.
bool near(QColor a, QColor b, int tol = 12) {
  return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
         std::abs(a.blue() - b.blue()) <= tol;
}

const std::vector<QColor> kPalette{QColor(10, 20, 30), QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};

}  // namespace

// The s suffix matters for heads holding NUL bytes: a plain literal converted to std::string would
// end at the first one.
TEST(PictureKind, Table) {
  struct Case {
    std::string head;
    int kind;
  } cases[] = {
      {"GIF89a\x01\x00"s, 19},
      {"GIF87a"s, 19},
      {bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F'}), 17},
      {bytes({0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 'E', 'x'}), 18},
      {bytes({0xFF, 0xD8, 0xFF, 0xDB, 0, 0x43, 0, 0}), 0},  // another JPEG variant: not recognised
      {bytes({0xFF, 0xD8, 0xFF, 0xEE, 0, 0, 0, 0}), 0},
      {"BM\x36\x00\x00\x00\x00\x00"s, 33},
      {"BM"s, 33},
      {bytes({0x01, 0, 0, 0, 0x6C, 0, 0, 0}), 34},
      {bytes({0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0}), 35},
      {bytes({0, 0, 1, 0, 1, 0, 0x10, 0x10}), 36},
      {bytes({0, 0, 2, 0, 1, 0, 0x20, 0x20}), 37},
      {bytes({0, 0, 2, 0, 1, 0, 0x20, 0x10}), 49},  // cursor header without the 32 x 32 entry
      {bytes({0, 0, 2, 0, 2, 0, 0x20, 0x20}), 49},
      {bytes({0, 0, 2, 0}), 49},
      {"RIFF\x10\x00\x00\x00"s, 38},
      {bytes({0, 1, 1, 0, 0, 0, 0, 0}), 49},
      {bytes({0, 0, 3, 0, 0, 0, 0, 0}), 49},
      {"<svg xml"s, 50},
      {"<?xml ve"s, 0},
      {"FWS\x09\x00\x00\x00\x00"s, 51},
      {"CWS\x09\x00\x00\x00\x00"s, 0},
      {bytes({0x78, 0xDA, 0, 0, 0, 0, 0, 0}), 81},
      {bytes({0x78, 0x9C, 0, 0, 0, 0, 0, 0}), 0},
      {bytes({0, 0, 0, 0, 0, 0, 0, 0}), 0},
      {"\x89PNG\r\n\x1a\n"s, 0},
      {"B"s, 0},
      {""s, 0},
      {"GIF"s, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetPictureKind(c.head), c.kind) << QByteArray::fromStdString(c.head).toHex().toStdString();
  // Only the first eight bytes count.
  EXPECT_EQ(GetPictureKind(bytes({0, 0, 0, 0, 0, 0, 0, 0}) + "GIF8"), 0);
  // The eighth byte comes from the second string and completes the 32 x 32 entry; what follows it
  // changes nothing.
  EXPECT_EQ(GetPictureKind(bytes({0, 0, 2, 0, 1, 0, 0x20}) + "\x20 more"), 37);
}

// An inch has 2540 units, and both directions round to the nearest: 3 pixels at 96 dpi are 79.375,
// so 79, and back 2.99, so 3. A resolution of 0 gives 0 instead of a division by zero.
TEST(PictureExtent, HimetricConversions) {
  EXPECT_EQ(PixelsToHimetric(96, 96), 2540);
  EXPECT_EQ(PixelsToHimetric(3, 96), 79);
  EXPECT_EQ(HimetricToPixels(79, 96), 3);
  EXPECT_EQ(HimetricToPixels(2540, 96), 96);
  EXPECT_EQ(HimetricToPixels(2540, 120), 120);
  EXPECT_EQ(HimetricToPixels(159, 192), 12);
  EXPECT_EQ(HimetricToPixels(0, 96), 0);
  EXPECT_EQ(PixelsToHimetric(5, 0), 0);
}

TEST(OlePicture, RegisteredKinds) {
  const auto& f = TOleBITMAP::RegisteredFormats();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].extension, "gif");
  EXPECT_EQ(f[0].description, "compuserve graphic");
  EXPECT_EQ(f[1].extension, "jpg");
  EXPECT_EQ(f[1].description, "jpeg");
}

TEST(OlePicture, LoadsAJpeg) {
  std::string jpeg = encode(solid(6, 4, QColor(200, 30, 40)), "JPG");
  ASSERT_EQ(GetPictureKind(jpeg), 17);
  TOleBITMAP bmp;
  EXPECT_EQ(LoadOlePicture(bmp, jpeg), pictype::Bitmap);
  EXPECT_EQ(bmp.Width(), 6);
  EXPECT_EQ(bmp.Height(), 4);
  EXPECT_EQ(bmp.PixelFormat, TPixelFormat::Bit24);  // the device format becomes 24 bits
  EXPECT_EQ(bmp.Image.format(), QImage::Format_RGB888);
  EXPECT_FALSE(bmp.Transparent);
  EXPECT_TRUE(near(bmp.Image.pixelColor(2, 2), QColor(200, 30, 40)));

  TOleBITMAP large;
  large.PixelFormat = TPixelFormat::Bit32;
  // At 192 dpi the size doubles by way of these units: 6 pixels at 96 dpi become 159, which are 12
  // at 192, and 4 become 106, which are 8.
  EXPECT_EQ(LoadOlePicture(large, jpeg, 192), pictype::Bitmap);
  EXPECT_EQ(large.Width(), 12);
  EXPECT_EQ(large.Height(), 8);
  EXPECT_EQ(large.PixelFormat, TPixelFormat::Bit32);  // kept as it is
  EXPECT_EQ(large.Image.format(), QImage::Format_RGB32);
}

TEST(OlePicture, JpegWithoutJfifHeaderLoadsNothing) {
  std::string plain = withoutJfif(encode(solid(4, 4, Qt::blue), "JPG"));
  ASSERT_EQ(plain.substr(0, 4), bytes({0xFF, 0xD8, 0xFF, 0xDB}));
  // Qt can read these bytes, so the refusal below comes from the unrecognised head and not from
  // damaged data.
  ASSERT_FALSE(QImage::fromData(QByteArray::fromStdString(plain)).isNull());  // a readable picture all the same
  TOleBITMAP bmp;
  EXPECT_EQ(LoadOlePicture(bmp, plain), 0);
  EXPECT_TRUE(bmp.Image.isNull());
  EXPECT_FALSE(bmp.LoadFromStream(plain));
}

TEST(OlePicture, GifIsLaidOnItsTransparentColour) {
  // The rows are 0 1 2 3 and 3 2 1 0, so the transparent index lies at 0,0 and 3,1.
  std::string gif = makeGif(4, 2, {0, 1, 2, 3, 3, 2, 1, 0}, kPalette, true);
  ASSERT_EQ(GetPictureKind(gif), 19);
  TOleBITMAP bmp;
  EXPECT_EQ(LoadOlePicture(bmp, gif), pictype::Bitmap);
  ASSERT_EQ(bmp.Width(), 4);
  ASSERT_EQ(bmp.Height(), 2);
  EXPECT_TRUE(bmp.Transparent);
  EXPECT_EQ(bmp.Image.pixelColor(0, 0), kDefaultTransparentColor);
  EXPECT_EQ(bmp.Image.pixelColor(3, 1), kDefaultTransparentColor);
  EXPECT_EQ(bmp.Image.pixelColor(1, 0), QColor(255, 0, 0));
  EXPECT_EQ(bmp.Image.pixelColor(2, 0), QColor(0, 255, 0));
  EXPECT_EQ(bmp.Image.pixelColor(0, 1), QColor(0, 0, 255));
  EXPECT_EQ(kDefaultTransparentColor, QColor(0x7F, 0x01, 0xFD));

  TOleBITMAP own;
  // Must be set before loading, as the transparent pixels are filled with it while the picture is
  // laid down.
  own.TransparentColor = QColor(1, 2, 3);
  EXPECT_TRUE(own.LoadFromStream(gif));
  EXPECT_EQ(own.Image.pixelColor(0, 0), QColor(1, 2, 3));
}

TEST(OlePicture, OneBitBitmapStaysOneBit) {
  // All pixels have index 1, white; the other entries only fill the table of four.
  std::string gif = makeGif(2, 2, {1, 1, 1, 1}, {Qt::black, Qt::white, Qt::black, Qt::black}, false);
  TOleBITMAP bmp;
  bmp.PixelFormat = TPixelFormat::Bit1;
  EXPECT_EQ(LoadOlePicture(bmp, gif), pictype::Bitmap);
  EXPECT_EQ(bmp.PixelFormat, TPixelFormat::Bit1);
  EXPECT_EQ(bmp.Image.format(), QImage::Format_Mono);
  EXPECT_EQ(bmp.Image.pixelColor(1, 1), QColor(Qt::white));
}

TEST(OlePicture, BitmapKindsBecome24Bits) {
  std::string bmpBytes = encode(solid(3, 3, QColor(0, 128, 255)), "BMP");
  ASSERT_EQ(GetPictureKind(bmpBytes), 33);
  TOleBITMAP bmp;
  // A JPEG keeps a 32-bit format, as tested above; this kind goes to 24 bits all the same.
  bmp.PixelFormat = TPixelFormat::Bit32;
  EXPECT_EQ(LoadOlePicture(bmp, bmpBytes), pictype::Bitmap);
  EXPECT_EQ(bmp.PixelFormat, TPixelFormat::Bit24);
  EXPECT_EQ(bmp.Image.format(), QImage::Format_RGB888);
  EXPECT_EQ(bmp.Width(), 3);
  EXPECT_FALSE(bmp.Transparent);
  EXPECT_EQ(bmp.Image.pixelColor(1, 1), QColor(0, 128, 255));
}

TEST(OlePicture, RefusedStreamsLeaveTheBitmapAlone) {
  struct Case {
    std::string stream;
    const char* why;
  } cases[] = {
      {"GIF89a\x01"s, "shorter than 8 bytes"},
      {""s, "empty"},
      {"GIF89a\x01\x00\x01\x00garbage"s, "not readable"},
      {bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0, 0, 0}), "not readable"},
      {encode(solid(2, 2, Qt::red), "PNG"), "kind 0"},
      {"RIFF\x10\x00\x00\x00WEBPVP8 "s, "kind not loaded"},
      {"<svg xmlns='http://www.w3.org/2000/svg'/>"s, "kind not loaded"},
      {bytes({0x01, 0, 0, 0, 0x6C, 0, 0, 0, 0, 0}), "metafile the reader cannot draw"},
  };
  for (const auto& c : cases) {
    // A new bitmap for each stream, so that an image wrongly loaded by one case cannot show up in
    // the next.
    TOleBITMAP bmp;
    bmp.PixelFormat = TPixelFormat::Bit8;
    EXPECT_EQ(LoadOlePicture(bmp, c.stream), 0) << c.why;
    EXPECT_TRUE(bmp.Image.isNull()) << c.why;
    EXPECT_FALSE(bmp.Transparent) << c.why;
  }
}
