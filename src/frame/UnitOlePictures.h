#pragma once
#include <QColor>
#include <QImage>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Picture loader for GIF and JPEG streams (and the other raster kinds the kind table lets through).

// Kind number of a picture from its first eight bytes (a pattern matches only when all of its bytes
// are there): "GIF8" 19; FF D8 FF E0 17; FF D8 FF E1 18; "BM" 33; 01 00 00 00 34; D7 CD C6 9A 35;
// 00 00 01 00 36; 00 00 02 00 followed by 01 00 20 20 37; "RIFF" 38; 00 01 01 00, 00 00 03 00 or
// 00 00 02 00 without those four bytes 49; "<svg" 50; "FWS" 51; 78 DA 81; anything else 0.
int GetPictureKind(std::string_view bytes);

// Types of a loaded picture; 0 means nothing was loaded.
namespace pictype {
constexpr int None = 0;
constexpr int Bitmap = 1;
constexpr int Icon = 3;
}  // namespace pictype

enum class TPixelFormat { Device, Bit1, Bit8, Bit24, Bit32 };

// The colour a picture is laid on when it is transparent and its bitmap names no colour of its own.
inline const QColor kDefaultTransparentColor{0x7F, 0x01, 0xFD};

// A bitmap that loads pictures from streams.
class TOleBITMAP {
 public:
  struct Format {
    std::string extension;
    std::string description;
  };
  // File kinds the class is registered for: "gif" ("compuserve graphic") and "jpg" ("jpeg").
  static const std::vector<Format>& RegisteredFormats();

  // Loads the picture of the stream; false when nothing was loaded.
  bool LoadFromStream(std::string_view stream);

  TPixelFormat PixelFormat = TPixelFormat::Device;
  std::optional<QColor> TransparentColor;  // none: kDefaultTransparentColor
  bool Transparent = false;
  QImage Image;  // the bitmap's pixels

  int Width() const { return Image.width(); }
  int Height() const { return Image.height(); }
};

// Size in pixels of `himetric` hundredths of a millimetre at `ppi` pixels per inch (rounded to nearest).
int HimetricToPixels(int himetric, int ppi);
// Hundredths of a millimetre of `pixels` at `ppi` pixels per inch (rounded to nearest).
int PixelsToHimetric(int pixels, int ppi);

// Loads the stream's picture into `bitmap`, sized for `screenPpi`; the picture's type, or 0 when the stream
// is shorter than 8 bytes, of a kind that is not loaded, or not readable.
int LoadOlePicture(TOleBITMAP& bitmap, std::string_view stream, int screenPpi = 96);
