#pragma once
#include <map>
#include <optional>
#include <string>

// Parts shared by the stand-in services (the file data link and the file betting library): the journal
// of their calls and the scripted answers of script.ini.
namespace twrt {

// Appends one line to a journal file: the date and time of the program's clock, a blank, the text.
// Never follows a link and never fails the call it records (a journal that cannot be written is skipped).
void appendJournal(const std::string& file, const std::string& text);

// Journal text safe for one line: control characters become "?".
std::string journalPrintable(const std::string& s);

// The keys of section `call` of a script file (names in lower case) when the script applies to the call's
// `n`th call: After=<k> leaves the first k calls alone, Times=<t> applies it to t calls after those.
// nullopt when the file or the section is missing, the script does not apply, or the file cannot be read.
std::optional<std::map<std::string, std::string>> scriptFor(const std::string& file, const std::string& call, int n);

}  // namespace twrt
