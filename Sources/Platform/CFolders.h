#pragma once
// The platform's application-data folders, below which the settings stores
// keep their files: one for the current user and one shared by all users.
// On Windows the shell's roaming application-data and common application-data
// folders; elsewhere the XDG configuration folders ($XDG_CONFIG_HOME or
// ~/.config for the user, the first entry of $XDG_CONFIG_DIRS or /etc/xdg for
// all users).
namespace drl {

class CFolders {
public:
    // Room that callers give for a folder path, in UTF-16 units.
    static constexpr int pathCapacity = 1024;

    // Write the folder's path as UTF-16 units into buffer (capacity units,
    // no terminator, no trailing separator) and return the number of units;
    // 0 when the platform gives no such folder or its path does not fit.
    static int userDataFolder(char16_t* buffer, int capacity);
    static int commonDataFolder(char16_t* buffer, int capacity);
};

} // namespace drl
