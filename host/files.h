#pragma once
// Saving a game server's file on the member's PC: fetched in pieces through
// "gs.files.get" into a ".zdl-part" file beside its final name, with progress
// to the page, renamed once complete; and showing a saved file in the file
// manager, only inside the program's download folder.
#include <functional>
#include <string>
#include <string_view>

#include "json.h"
#include "result.h"

namespace zdl {

// Bytes per piece the service sends; a shorter piece ends the file.
inline constexpr long long kFilePiece = 524288;

// The folder downloads go to: "Zandrel" in the user's Downloads folder, or
// data/downloads of the base folder when there is no home folder.
std::string downloadRoot();

// The file name a remote path is saved under before numbering: its last part
// (backslashes count as "/"), control characters and < > : " / \ | ? * made
// "_", trailing dots and spaces removed, "datei" when nothing is left, and
// "_" before a name that Windows reserves for a device (CON, NUL, COM1, …).
std::string saveName(std::string_view remotePath);

// The first of name, "stem (2).ext" … "stem (999).ext" in `dir` that no file
// system object (a dangling link included) takes. Fails when all are taken.
Result<std::string> freeName(const std::string& dir, std::string_view remotePath);

// What a download needs from the rest of the program; fileHost() gives the
// real ones, tests their own.
struct FileHost {
  // One "gs.files.get"; answers the reply's data.
  std::function<Result<RawJson>(const std::string& op, const RawJson& args)> call;
  // The page's progress display for this path, a whole percentage.
  std::function<void(const std::string& path, int percent)> progress;
  // The download root (created when missing).
  std::string root;
};
FileHost fileHost(std::function<void(const std::string& path, int percent)> progress);

// Saves the server's file under the root's folder for the server; answers
// the saved file's full path. On any failure (a cancel included) no
// ".zdl-part" file is left and no file that was there before is touched.
Result<std::string> fileDownload(const FileHost& h, const std::string& server, const std::string& path);

// Cancels every download of this server's file under way: each stops before
// its next piece and fails with "cancelled", leaving neither a ".zdl-part"
// nor a file. True when one was under way.
bool cancelDownload(const std::string& server, const std::string& path);

// Shows the saved file in the file manager when `path`, cleaned, lies inside
// `root`; otherwise fails with "?" and starts nothing.
Status showFile(const std::string& root, const std::string& path);

// The path with "." and ".." parts and doubled separators resolved lexically.
std::string cleanPath(const std::string& path);

namespace filesdetail {
// The desktop call that shows a file; tests replace it to see what is started.
extern Status (*showFn)(const std::string& file);
}  // namespace filesdetail

}  // namespace zdl
