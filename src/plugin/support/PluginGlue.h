#pragma once
// The exports' side of a plug-in: filling funcGetInfo's buffers, the folders
// a plug-in reads its settings from, and a message through the host.
#include <cstdint>
#include <string>

namespace korvel_plugin {

// Copies text into a host buffer of `size` bytes, cut to size - 1 and
// zero-terminated; nothing for a null buffer.
void CopyOut(char *buffer, uint16_t size, const std::string &text);

// The folder part of a path, with its trailing "/" ("./" for none).
std::string FolderOf(const std::string &path);

// The folder the plug-in library was loaded from (its option file lives
// there).
std::string LoadedLibraryFolder();

// Shows a CP932 message through the host's DllMessageAmazonEnd, which
// during a bulk lookup also stops the run; nothing without that export.
void TellHost(const std::string &cp932);

} // namespace korvel_plugin
