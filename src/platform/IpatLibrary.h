#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

// The betting library of the JRA online betting service: the three calls the program makes of it.
// Vote lines are 72 ASCII digits each, joined without separators; texts are UTF-8.
namespace twrt {

// The library's own settings file in the program folder; the program deletes it whenever it hands
// the library the codes of another account.
inline constexpr char kIpatSettingFileName[] = "kpbetsetting.ini";

// The four codes of one account.
struct IpatCodes {
  std::string inetId;      // INET-ID, 8 characters
  std::string kanyushaNo;  // 加入者番号, 8 characters
  std::string anshoNo;     // 暗証番号, 4 characters
  std::string parsNo;      // P-ARS番号, 4 characters
};

// What a bet call reports besides its code.
struct IpatBetAnswer {
  int32_t amount = 0;       // yen bought by the call
  int32_t purchasable = 0;  // further tickets the account may buy
  int32_t fourth = 0;       // a value the library fills and the program does not read
  int32_t balance = 0;      // yen left in the account
  std::string marks;        // one character per line of the call; '0' = bought
};

// The library failed instead of answering (in place of a fault inside the closed library).
class IpatLibraryFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IpatLibrary {
 public:
  virtual ~IpatLibrary() = default;
  // Buys up to 50 lines for the account; `flag` is always 1. Returns 0 or the library's result code.
  virtual int32_t bet(const IpatCodes& codes, const std::string& joinedLines, int32_t flag, IpatBetAnswer& answer) = 0;
  // The display text of a result code.
  virtual std::string errorCaption(int32_t code) = 0;
  // Instant deposit into the account; 0 or the library's result code.
  virtual int32_t instantDeposit(const IpatCodes& codes) = 0;
};

// The library in use (the stand-in over the service folder of the settings unless one was installed).
IpatLibrary& ipatLibrary();
// Installs a library (nullptr restores the real one). The caller keeps ownership.
void setIpatLibrary(IpatLibrary* library);

}  // namespace twrt
