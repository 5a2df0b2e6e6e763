#pragma once
#include <string>

// Where the program keeps its files.
namespace twrt::paths {

// The program folder: $TURFWRIGHT_HOME when set, else the folder of the executable; no trailing "/".
std::string appPath();
// Per-user settings folder: $XDG_CONFIG_HOME/turfwright (default ~/.config/turfwright); not created here.
std::string configDir();
// Joins two path parts with one "/".
std::string join(const std::string& a, const std::string& b);
// Creates a folder and its missing parents; true when it exists afterwards.
bool makeFolders(const std::string& path);
bool exists(const std::string& path);
bool isFolder(const std::string& path);

}  // namespace twrt::paths
