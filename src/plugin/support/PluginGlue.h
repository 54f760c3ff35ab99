#pragma once
// The exports' side of a plug-in: filling funcGetInfo's buffers, the folders
// a plug-in reads its settings from, and a message through the host.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// What one call of a lookup entry point found: the result lines, and a
// message for the user (UTF-8) when a service could not be asked or read.
struct LookupAnswer {
    std::vector<std::string> lines;
    std::string message;
};

// The frame of a lookup entry point: `lookup` gets the folder of the result
// file (the program's temp folder, which holds Setting.ini and is where
// pacing stamps go); its lines replace the result file and its message is
// told through the host. Nothing is thrown across the interface: a failure
// leaves an empty result file.
void AnswerLookup(const char *resultFile, const std::function<LookupAnswer(const std::string &folder)> &lookup);

} // namespace korvel_plugin
