// The starter of the installed layout: it sits in the installation's folder
// and starts the application of the newest complete version below "App",
// with that folder as working folder and its own arguments passed on.
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "base.h"
#include "i18n.h"
#include "layout.h"
#include "platform/desktop.h"
#include "version.h"

namespace zdl::starter {
// A message the member sees: a dialog when there is a display, else standard
// error (message_gtk.cpp or message_stderr.cpp).
void showError(const std::string& title, const std::string& text);
}  // namespace zdl::starter

using namespace zdl;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  // The folder the starter lies in (links resolved), not ZDL_BASE: the
  // versions are found where the installation put them.
  const std::string exe = platform::executablePath();
  const std::string base = exe.empty() ? fs::current_path().string() : fs::path(exe).parent_path().string();
  setBase(base);
  loadSettings();

  const std::string appDir = (fs::path(base) / kAppDirName).string();
  const std::string version = newestVersion(appDir);
  if (version.empty()) {
    starter::showError(kProduct, L("Es ist keine Version von Zandrel installiert (keine vollständige Version in „",
                                   "No version of Zandrel is installed (no complete version in “") +
                                     appDir + L("“). Bitte Zandrel neu installieren.", "”). Please install Zandrel again."));
    return 1;
  }
  const std::string app = (fs::path(appDir) / version / kAppExeName).string();
  if (::chdir(base.c_str()) != 0) {
    starter::showError(kProduct, base + ": " + sysError(errno));
    return 1;
  }
  std::vector<char*> args{const_cast<char*>(app.c_str())};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(app.c_str(), args.data());
  starter::showError(kProduct, L("Zandrel kann nicht gestartet werden: ", "Zandrel cannot be started: ") + app + ": " +
                                   sysError(errno));
  return 1;
}
