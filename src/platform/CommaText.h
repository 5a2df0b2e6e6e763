#pragma once
#include <string>
#include <string_view>
#include <vector>

// Comma text: items separated by ",". An item that holds a blank or control character (bytes up to 0x20,
// and 0x7F), a comma or a double quote is written in double quotes with each inner double quote doubled;
// an empty item is nothing between two commas. A full-width space is text like any other character.
namespace twrt::commatext {

// Items of a comma text. Blanks outside quotes separate items as a comma does ("a b,c" is three items), and
// blanks around a comma belong to it; an unquoted item runs to the next blank or comma; an empty item between two
// commas stays an item and a trailing comma adds one; an empty text has no items.
std::vector<std::string> split(std::string_view text);
// The comma text of items; a list of one empty item is written "" so that it reads back as one item.
std::string join(const std::vector<std::string>& items);
// One item in its written form.
std::string quote(std::string_view item);

}  // namespace twrt::commatext
