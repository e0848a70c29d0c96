// The starter of the installed layout: it sits in the installation's folder
// and starts the application of the newest complete version below "App",
// with that folder as working folder and its own arguments passed on.
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "base.h"
#include "i18n.h"
#include "layout.h"
#include "platform/desktop.h"
#include "platform/os.h"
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
  const std::string base = exe.empty() ? os::utf8Of(fs::current_path()) : os::utf8Of(os::pathOf(exe).parent_path());
  setBase(base);
  loadSettings();

  const std::string appDir = os::utf8Of(os::pathOf(base) / kAppDirName);
  const std::string version = newestVersion(appDir);
  if (version.empty()) {
    starter::showError(kProduct, L("Es ist keine Version von Zandrel installiert (keine vollständige Version in „",
                                   "No version of Zandrel is installed (no complete version in “") +
                                     appDir + L("“). Bitte Zandrel neu installieren.", "”). Please install Zandrel again."));
    return 1;
  }
  const std::string app = os::utf8Of(os::pathOf(appDir) / os::pathOf(version) / kAppExeName);
  std::vector<std::string> args = os::arguments(argc, argv);
  int e = os::runInstead(app, args, base);
  starter::showError(kProduct, L("Zandrel kann nicht gestartet werden: ", "Zandrel cannot be started: ") + app + ": " +
                                   sysError(e));
  return 1;
}
